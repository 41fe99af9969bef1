#include "testdb/migrate.h"

#include "catalogue/database.h"
#include "catalogue/schema.h"
#include "catalogue/serverconf.h"
#include "catalogue/servercopy.h"
#include "testdb/errors.h"

#include <QFileInfo>
#include <QVariant>

namespace {

const QString countSql = QStringLiteral("select count(*) from %1");
const QString sittingFile = QString::fromLatin1(schema::sittingFile);

QStringList fieldNames(const schema::Table &table)
{
    QStringList names;
    for (const schema::Field &field : table.fields)
        names << field.name;
    return names;
}

// One table's rows, read from the files in the order they were stored and sent to the table
// of the server that holds them.
struct TableCopy
{
    QString name;
    QString select; // its fields in the order of fields
    QVariantList values; // bound to select
    QString target;
    QStringList fields;
};

// Rows in the order they were stored, so that answers keep their order and results their
// sequence on the server.
TableCopy catalogueCopy(const schema::Table &table, const QString &rowKey)
{
    const QStringList fields = fieldNames(table);
    return { table.name,
        QStringLiteral("select %1 from %2 order by %3")
            .arg(fields.join(QStringLiteral(", ")), table.name, rowKey),
        {}, schema::serverObjects(table).last(), fields };
}

// A sitting's answer names the row of otvet chosen, by its key: SQLite's row id on files and
// the identity key on the server, which numbers the rows anew as they are copied in their
// order. The key is carried over as the same row's new key, so that the answer still names
// the answer that was chosen; a key whose row is gone stays none rather than name another.
const QString answerKeyColumn = QStringLiteral("answer");
const QString answerKeysSql = QStringLiteral(
    "left join (select rowid as old, row_number() over (order by rowid) as place from otvet) "
    "keys on keys.old = source.answer");

TableCopy sittingCopy(const Database &files, const QString &table, qint64 firstAnswerKey)
{
    const QStringList fields = files.fieldsOf(table);
    const bool answers = table == QLatin1String("sitting_answer");
    QStringList columns;
    for (const QString &field : fields)
        columns << (answers && field == answerKeyColumn ? QStringLiteral("keys.place + ?")
                                                        : QStringLiteral("source.") + field);
    return { table,
        QStringLiteral("select %1 from %2 source %3 order by source.rowid")
            .arg(columns.join(QStringLiteral(", ")), table, answers ? answerKeysSql : QString()),
        answers ? QVariantList { firstAnswerKey - 1 } : QVariantList {}, table, fields };
}

// The rows stream to the server with COPY, in their stored order.
qint64 copyTable(const Database &files, const Database &server, const TableCopy &table)
{
    QSqlQuery rows = files.prepare(table.select);
    for (const QVariant &value : table.values)
        rows.addBindValue(value);
    Database::run(rows);
    ServerCopy copy(server, table.target, table.fields);
    const int fields = int(table.fields.size());
    QVariantList row(fields);
    qint64 copied = 0;
    while (rows.next()) {
        for (int i = 0; i < fields; ++i)
            row[i] = rows.value(i);
        copy.add(row);
        ++copied;
    }
    files.finishRead(rows);
    const qint64 stored = copy.finish();
    if (stored != copied)
        throw DataDirError(QStringLiteral("%1: %2 rows sent, %3 stored by the server")
                               .arg(table.name)
                               .arg(copied)
                               .arg(stored));
    const qint64 onServer = server.scalar(countSql.arg(table.name));
    const qint64 inFile = files.scalar(countSql.arg(table.name));
    if (onServer != copied || onServer != inFile)
        throw DataDirError(QStringLiteral("%1: %2 rows in the file, %3 copied, %4 on the "
                                          "server: nothing was copied")
                               .arg(table.name)
                               .arg(inFile)
                               .arg(copied)
                               .arg(onServer));
    return copied;
}

// The key that the server gave the first row of otvet; the others follow it one by one, or
// the answers of the sittings could not name their rows.
qint64 firstAnswerKey(const Database &server)
{
    const QString key = QString::fromLatin1(schema::serverRowKey);
    const qint64 first
        = server.scalar(QStringLiteral("select coalesce(min(%1), 1) from otvet").arg(key));
    const qint64 last
        = server.scalar(QStringLiteral("select coalesce(max(%1), 0) from otvet").arg(key));
    const qint64 rows = server.scalar(countSql.arg(QStringLiteral("otvet")));
    if (last - first + 1 != rows)
        throw DataDirError(QStringLiteral("otvet: the server numbered its %1 rows from %2 to %3 "
                                          "with gaps: nothing was copied")
                               .arg(rows)
                               .arg(first)
                               .arg(last));
    return first;
}

// A sitting file that the server has no tables for would be left behind, and with it every
// kept sitting: its statistics and the resume of an interrupted test.
void requireSittingTables(const Database &server)
{
    for (const QString &table : schema::sittingTableNames())
        if (!server.reaches(table))
            throw DataDirError(QStringLiteral(
                "the server holds no table %1 for the sittings of sitting.db: \"testdb upgrade\" "
                "of a data directory whose server.conf names the server adds the sitting tables")
                                   .arg(table));
}

} // namespace

QList<QPair<QString, qint64>> migrateToServer(
    const QString &dataDir, const QString &connectionString)
{
    const QList<serverconf::Setting> settings
        = serverconf::parse(connectionString, QStringLiteral("--server"));
    const bool sittings = QFileInfo::exists(schema::filePath(dataDir, sittingFile));
    QStringList sourceFiles = schema::tableNames();
    if (sittings)
        sourceFiles << sittingFile;
    if (Database::namesServer(dataDir))
        throw DataDirError(
            QStringLiteral("%1 is on a server already: migrate copies table files").arg(dataDir));
    const Database files(dataDir, sourceFiles, Database::Access::Read);
    Database server(settings, schema::tableNames(), Database::Access::Write);
    QStringList targets = schema::tableNames();
    if (sittings) {
        requireSittingTables(server);
        targets << schema::sittingTableNames();
    }
    for (const QString &table : targets)
        if (server.scalar(countSql.arg(table)) != 0)
            throw DataDirError(QStringLiteral("the server's table %1 holds rows already: migrate "
                                              "fills the empty tables of \"testdb init --server\"")
                                   .arg(table));

    QList<QPair<QString, qint64>> copied;
    TransactionGuard transaction(server);
    for (const schema::Table &table : schema::all())
        copied.append(
            { table.name, copyTable(files, server, catalogueCopy(table, files.rowKey())) });
    if (sittings) {
        const qint64 firstKey = firstAnswerKey(server);
        // In the order of the tables: a sitting comes before the answers that refer to it.
        for (const QString &table : schema::sittingTableNames())
            copied.append({ table, copyTable(files, server, sittingCopy(files, table, firstKey)) });
    }
    transaction.commit();
    return copied;
}
