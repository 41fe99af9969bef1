#include "catalogue/database.h"
#include "catalogue/dialect.h"
#include "common/failure.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

const QString fieldsSql = QStringLiteral("select name from pragma_table_info(?, ?)");
const QString indexListSql = QStringLiteral("select name from pragma_index_list(?, ?)");
const QString indexColumnsSql
    = QStringLiteral("select name from pragma_index_info(?, ?) order by seqno");
// A file's own check of its pages; ten findings say enough.
const QString integritySql = QStringLiteral("pragma %1.integrity_check(10)");

QStringList readColumn(const Database &db, const QString &sql, const QVariantList &values)
{
    QSqlQuery query = db.readCatalogue(sql, values);
    QStringList column;
    while (query.next())
        column << query.value(0).toString().toLower();
    db.finishRead(query);
    return column;
}

// The table files of a data directory, attached to one SQLite connection.
class SqliteDialect : public Dialect
{
public:
    SqliteDialect()
        : Dialect({ .commitsKeysInOrder = true,
            .readsPacked = false,
            .locksOnConnection = false,
            .waitsForLocksItself = false,
            .reconnects = false,
            .setsDiskWaits = true,
            .keepsPagesWhole = false,
            .holdsRooms = false,
            .announcesChanges = false })
    {
    }

    // A table read in stored order needs nothing of its own: SQLite's row id orders it.
    QStringList createSql(const schema::Table &table) const override
    {
        QStringList sql = { schema::createTableSql(table.name, columnsOf(table)) };
        for (const schema::Index &index : table.indexes)
            sql << schema::createIndexSql(index.name, table.name, index.columns);
        return sql;
    }
    QStringList sittingSql() const override { return sittingTablesSql(); }
    // The program counts res by reading it.
    QStringList resultCountSql() const override { return {}; }

    QString beginSql() const override { return QStringLiteral("begin immediate"); }
    QString lockCatalogueSql() const override { return {}; }

    QStringList fieldsOf(const Database &db, const QString &table) const override
    {
        QSqlQuery query = db.prepare(fieldsSql);
        query.addBindValue(table);
        query.addBindValue(db.schemaOf(table));
        if (!query.exec())
            throw DatabaseError(
                QStringLiteral("%1: %2").arg(schema::filePath(db.dataDir(), schema::fileOf(table)),
                    engineText(query.lastError())));
        QStringList fields;
        while (query.next())
            fields << query.value(0).toString();
        db.finishRead(query);
        return fields;
    }

    bool reaches(const Database &db, const QString &table) const override
    {
        return db.attaches(schema::fileOf(table));
    }

    QList<QStringList> indexesOf(const Database &db, const schema::Table &table) const override
    {
        QList<QStringList> indexes;
        for (const QString &index : readColumn(db, indexListSql, { table.name, table.name }))
            indexes << readColumn(db, indexColumnsSql, { index, table.name });
        return indexes;
    }

    QStringList damageOf(const Database &db, const QString &file) const override
    {
        const QStringList findings = readColumn(db, integritySql.arg(file), {});
        return findings == QStringList { QStringLiteral("ok") } ? QStringList() : findings;
    }

    void requireTable(const Database &db, const QString &table, bool) const override
    {
        if (fieldsOf(db, table).isEmpty())
            throw DatabaseError(
                QStringLiteral("%1: the file holds no table %2")
                    .arg(schema::filePath(db.dataDir(), schema::fileOf(table)), table));
    }

    QString nowSql() const override
    {
        return QStringLiteral("strftime('%Y-%m-%dT%H:%M:%fZ', 'now')");
    }
    QString agoSql(int seconds) const override
    {
        return QStringLiteral("strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-%1 seconds')").arg(seconds);
    }
    QVariant timeValue(const QDateTime &time) const override
    {
        return time.toUTC().toString(Qt::ISODateWithMs);
    }
    // Each PC writes by its own clock.
    QDateTime now(const Database &) const override { return QDateTime::currentDateTimeUtc(); }

    QString rowKey() const override { return QStringLiteral("rowid"); }
    QString resultToken() const override { return {}; }
    QString retryingText() const override
    {
        return QStringLiteral("Файл сеансов не читается. Пробую снова…");
    }

    std::unique_ptr<Database> sittingsWithResults(const Database &db) const override
    {
        return std::make_unique<Database>(db.dataDir(),
            QStringList { QString::fromLatin1(schema::sittingFile), QStringLiteral("res") },
            Database::Access::Write);
    }

protected:
    // Times are UTC text, "yyyy-MM-ddTHH:mm:ss.zzzZ", which sorts as the times do.
    QString typeOf(schema::FieldKind kind) const override
    {
        switch (kind) {
        case schema::FieldKind::Integer:
        case schema::FieldKind::Key:
            return QStringLiteral("integer");
        case schema::FieldKind::Date:
            return QStringLiteral("date");
        case schema::FieldKind::Real:
            return QStringLiteral("real");
        case schema::FieldKind::Text:
        case schema::FieldKind::Uuid:
        case schema::FieldKind::Time:
            break;
        }
        return QStringLiteral("text");
    }
};

} // namespace

std::unique_ptr<const Dialect> Dialect::ofFiles()
{
    return std::make_unique<SqliteDialect>();
}
