#include "testdb/migrate.h"

#include "catalogue/database.h"
#include "catalogue/schema.h"
#include "catalogue/serverconf.h"
#include "catalogue/servercopy.h"
#include "testdb/errors.h"

#include <QVariant>

namespace {

const QString countSql = QStringLiteral("select count(*) from %1");

QStringList fieldNames(const schema::Table &table)
{
    QStringList names;
    for (const schema::Field &field : table.fields)
        names << field.name;
    return names;
}

// Rows in the order they were stored, so that answers keep their order and results their
// sequence on the server.
QString selectAllSql(const schema::Table &table, const QString &rowKey)
{
    return QStringLiteral("select %1 from %2 order by %3")
        .arg(fieldNames(table).join(QStringLiteral(", ")), table.name, rowKey);
}

// The rows stream to the server with COPY, in their stored order, into the table that holds
// them (behind the view of a table read in stored order).
qint64 copyTable(const Database &files, const Database &server, const schema::Table &table)
{
    QSqlQuery rows = files.prepare(selectAllSql(table, files.rowKey()));
    Database::run(rows);
    ServerCopy copy(server, schema::serverObjects(table).last(), fieldNames(table));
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
    return copied;
}

} // namespace

QList<QPair<QString, qint64>> migrateToServer(
    const QString &dataDir, const QString &connectionString)
{
    const QList<serverconf::Setting> settings
        = serverconf::parse(connectionString, QStringLiteral("--server"));
    const Database files(dataDir, schema::tableNames(), Database::Access::Read);
    if (files.onServer())
        throw DataDirError(
            QStringLiteral("%1 is on a server already: migrate copies table files").arg(dataDir));
    Database server(settings, schema::tableNames(), Database::Access::Write);
    for (const schema::Table &table : schema::all())
        if (server.scalar(countSql.arg(table.name)) != 0)
            throw DataDirError(QStringLiteral("the server's table %1 holds rows already: migrate "
                                              "fills the empty tables of \"testdb init --server\"")
                                   .arg(table.name));

    QList<QPair<QString, qint64>> copied;
    TransactionGuard transaction(server);
    for (const schema::Table &table : schema::all()) {
        const qint64 rows = copyTable(files, server, table);
        const qint64 stored = server.scalar(countSql.arg(table.name));
        const qint64 inFile = files.scalar(countSql.arg(table.name));
        if (stored != rows || stored != inFile)
            throw DataDirError(QStringLiteral("%1: %2 rows in the file, %3 copied, %4 on the "
                                              "server: nothing was copied")
                                   .arg(table.name)
                                   .arg(inFile)
                                   .arg(rows)
                                   .arg(stored));
        copied.append({ table.name, rows });
    }
    transaction.commit();
    return copied;
}
