#include "catalogue/database.h"
#include "catalogue/dialect.h"
#include "catalogue/serveradvice.h"
#include "common/failure.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

const QString fieldsSql = QStringLiteral(
    "select column_name from information_schema.columns where table_schema = current_schema() "
    "and table_name = ? order by ordinal_position");
// Every index of a table, a row per column in the index's order; a column that is an
// expression has no name, and so matches no wanted column.
const QString indexColumnsSql = QStringLiteral(
    "select c.relname, coalesce(a.attname, '') from pg_index i "
    "join pg_class t on t.oid = i.indrelid join pg_class c on c.oid = i.indexrelid "
    "cross join lateral unnest(i.indkey::int2[]) with ordinality as k(attnum, ord) "
    "left join pg_attribute a on a.attrelid = t.oid and a.attnum = k.attnum "
    "where t.relname = ? and t.relnamespace = current_schema()::regnamespace "
    "order by c.relname, k.ord");
// Null when the schema holds no such table or view; else whether the role has the right.
const QString tableRightSql
    = QStringLiteral("select case when to_regclass(quote_ident(?)) is null then null "
                     "else has_table_privilege(quote_ident(?), ?) end");
// The connecting role and the role that owns the table: a room's tables belong to its own
// teacher's role.
const QString roleAndOwnerSql
    = QStringLiteral("select current_user, pg_get_userbyid(relowner) from pg_class where oid = "
                     "to_regclass(quote_ident(?))");
const QString nowSelectSql = QStringLiteral("select now()");

// Every write of a sitting or of one of its answers, whoever makes it, tells the teacher's
// console which sitting changed, so that the console never reads the tables over and over to
// find out.
const QStringList sittingNotifySql = {
    QStringLiteral(
        "create or replace function tester_sitting_notify() returns trigger language plpgsql "
        "as $$ begin perform pg_notify('tester_sitting', to_jsonb(new) ->> tg_argv[0]); "
        "return null; end $$"),
    QStringLiteral("create or replace trigger sitting_notify after insert or update on "
                   "sitting for each row execute function tester_sitting_notify('uuid')"),
    QStringLiteral("create or replace trigger sitting_answer_notify after insert or update on "
                   "sitting_answer for each row execute function "
                   "tester_sitting_notify('sitting')"),
};

// The count of res follows every statement that adds or removes rows, COPY included. The
// function runs with its owner's rights (the teacher's role), so that a student who may only
// append results can neither change the count nor trip over it.
QStringList resultCountStatements()
{
    const QString count = QString::fromLatin1(schema::serverResultCount);
    return {
        QStringLiteral("create table %1 (rows bigint not null)").arg(count),
        QStringLiteral("insert into %1 (rows) select count(*) from res").arg(count),
        QStringLiteral(
            "create function %1_follow() returns trigger language plpgsql security definer "
            "set search_path from current as $$ begin "
            "if tg_op = 'INSERT' then update %1 set rows = rows + (select count(*) from added); "
            "elsif tg_op = 'DELETE' then update %1 set rows = rows - (select count(*) from gone); "
            "else update %1 set rows = 0; end if; return null; end $$")
            .arg(count),
        QStringLiteral("create trigger %1_added after insert on res referencing new table as "
                       "added for each statement execute function %1_follow()")
            .arg(count),
        QStringLiteral("create trigger %1_gone after delete on res referencing old table as gone "
                       "for each statement execute function %1_follow()")
            .arg(count),
        QStringLiteral("create trigger %1_emptied after truncate on res for each statement "
                       "execute function %1_follow()")
            .arg(count),
    };
}

QString fieldNames(const schema::Table &table)
{
    QStringList names;
    for (const schema::Field &field : table.fields)
        names << field.name;
    return names.join(QStringLiteral(", "));
}

using Rerun = Database::Rerun;

// The tables of a data directory on the PostgreSQL server that its server.conf names.
class ServerDialect : public Dialect
{
public:
    ServerDialect()
        : Dialect({ .commitsKeysInOrder = false,
            .readsPacked = true,
            .locksOnConnection = true,
            .waitsForLocksItself = true,
            .reconnects = true,
            .setsDiskWaits = false,
            .keepsPagesWhole = true,
            .holdsRooms = true,
            .announcesChanges = true })
    {
    }

    // Every table has an identity key that orders its rows as they were stored; res keys a
    // row by its token too. A table read in stored order is a view, ordered by that key, over
    // a table of its rows, since the server promises no order of its own.
    QStringList createSql(const schema::Table &table) const override
    {
        const QString stored = schema::serverObjects(table).last();
        QStringList sql
            = { schema::createTableSql(stored, columnsOf(table) + keyColumnsOf(table)) };
        for (const schema::Index &index : table.indexes)
            sql << schema::createIndexSql(index.name, stored,
                table.readInStoredOrder ? index.columns + QStringList { rowKey() } : index.columns);
        if (table.readInStoredOrder)
            sql << storedOrderViewSql(table);
        if (table.writtenByProgram)
            sql << resultCountSql();
        return sql;
    }

    QStringList sittingSql() const override { return sittingTablesSql() + sittingNotifySql; }

    QStringList resultCountSql() const override { return resultCountStatements(); }

    QString beginSql() const override { return QStringLiteral("begin"); }
    // A transaction on the server locks nothing by itself. This lock lets readers on, the
    // program among them, but holds off a second import until the first one ends; on the
    // view otvet it locks the table behind it.
    QString lockCatalogueSql() const override
    {
        return QStringLiteral(
            "lock table predmet, tema, nazvanie, vopros, otvet in share row exclusive mode");
    }

    QStringList fieldsOf(const Database &db, const QString &table) const override
    {
        QSqlQuery query = db.prepare(fieldsSql);
        query.addBindValue(table.toLower());
        if (!query.exec())
            throw DatabaseError(
                QStringLiteral("%1: %2").arg(db.place(), engineText(query.lastError())));
        QStringList fields;
        while (query.next())
            fields << query.value(0).toString();
        db.finishRead(query);
        return fields;
    }

    bool reaches(const Database &db, const QString &table) const override
    {
        return !fieldsOf(db, table).isEmpty();
    }

    // A table read in stored order is a view, and its indexes are those of the table behind
    // it.
    QList<QStringList> indexesOf(const Database &db, const schema::Table &table) const override
    {
        QList<QStringList> indexes;
        QSqlQuery query
            = db.readCatalogue(indexColumnsSql, { schema::serverObjects(table).last() });
        QString index;
        while (query.next()) {
            if (indexes.isEmpty() || query.value(0).toString() != index) {
                index = query.value(0).toString();
                indexes.append(QStringList());
            }
            indexes.last() << query.value(1).toString().toLower();
        }
        db.finishRead(query);
        return indexes;
    }

    QStringList damageOf(const Database &, const QString &) const override { return {}; }

    // Whether the table is there tells a missing right from a missing table.
    void requireTable(const Database &db, const QString &table, bool writing) const override
    {
        QSqlQuery query = db.runBound(tableRightSql,
            { table.toLower(), table.toLower(),
                writing ? QStringLiteral("insert") : QStringLiteral("select") },
            Rerun::Allowed);
        if (!query.next() || query.value(0).isNull())
            throw DatabaseError(QStringLiteral("%1 holds no table %2").arg(db.place(), table));
        const bool permitted = query.value(0).toBool();
        db.finishRead(query);
        if (!permitted) {
            QSqlQuery roles = db.runBound(roleAndOwnerSql, { table.toLower() }, Rerun::Allowed);
            const bool found = roles.next();
            const QString role = found ? roles.value(0).toString() : QString();
            const QString owner = found ? roles.value(1).toString() : QString();
            throw MissingRight(QStringLiteral("%1: %2").arg(
                db.place(), advice::missingRight(role, table, writing, owner)));
        }
        if (fieldsOf(db, table).isEmpty())
            throw DatabaseError(QStringLiteral("%1 holds no table %2").arg(db.place(), table));
    }

    // Kept to the millisecond, as on files.
    QString nowSql() const override { return QStringLiteral("date_trunc('milliseconds', now())"); }
    QString agoSql(int seconds) const override
    {
        return QStringLiteral("now() - interval '%1 seconds'").arg(seconds);
    }
    QVariant timeValue(const QDateTime &time) const override { return time.toUTC(); }
    QDateTime now(const Database &db) const override
    {
        QSqlQuery query = db.runBound(nowSelectSql, {}, Rerun::Allowed);
        if (!query.next())
            throw DatabaseError(QStringLiteral("%1: no row").arg(nowSelectSql));
        const QDateTime time = timeOf(query.value(0));
        db.finishRead(query);
        return time;
    }

    QString rowKey() const override { return QString::fromLatin1(schema::serverRowKey); }
    QString resultToken() const override { return QString::fromLatin1(schema::serverSpoolToken); }
    QString retryingText() const override
    {
        return QStringLiteral("Нет связи с сервером. Подключаюсь снова…");
    }
    std::unique_ptr<Database> sittingsWithResults(const Database &) const override
    {
        return nullptr;
    }

protected:
    QString typeOf(schema::FieldKind kind) const override
    {
        switch (kind) {
        case schema::FieldKind::Integer:
            return QStringLiteral("integer");
        case schema::FieldKind::Date:
            return QStringLiteral("date");
        case schema::FieldKind::Uuid:
            return QStringLiteral("uuid");
        case schema::FieldKind::Key:
            return QStringLiteral("bigint");
        case schema::FieldKind::Real:
            return QStringLiteral("double precision");
        case schema::FieldKind::Time:
            return QStringLiteral("timestamptz");
        case schema::FieldKind::Text:
            break;
        }
        // "C": equality and order byte by byte, as on files, whatever the server's own locale.
        return QStringLiteral("text collate \"C\"");
    }

private:
    // The token that keys a row of res, and the identity key of every table.
    QStringList keyColumnsOf(const schema::Table &table) const
    {
        QStringList columns;
        if (table.writtenByProgram)
            columns << resultToken() + QLatin1Char(' ') + typeOf(schema::FieldKind::Uuid)
                    + QStringLiteral(" unique");
        columns << rowKey() + QLatin1Char(' ') + typeOf(schema::FieldKind::Key)
                + QStringLiteral(" generated always as identity")
                + (table.writtenByProgram ? QStringLiteral(" primary key") : QString());
        return columns;
    }

    QString storedOrderViewSql(const schema::Table &table) const
    {
        const QString key = rowKey();
        const QStringList order = table.indexes.value(0).columns + QStringList { key };
        return QStringLiteral("create view %1 as select %2, %3 from %4 order by %5")
            .arg(table.name, fieldNames(table), key, schema::serverObjects(table).last(),
                order.join(QStringLiteral(", ")));
    }
};

} // namespace

std::unique_ptr<const Dialect> Dialect::ofServer()
{
    return std::make_unique<ServerDialect>();
}
