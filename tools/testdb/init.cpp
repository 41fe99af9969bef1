#include "testdb/init.h"

#include "testdb/errors.h"
#include "testdb/tables.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace {

void runOn(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery query(db);
    if (!query.exec(sql))
        throw DatabaseError(
            QStringLiteral("%1: %2").arg(db.databaseName(), query.lastError().text()));
}

void createTableFile(const QString &path, const tables::Table &table)
{
    const QString connection = QStringLiteral("testdb-init-") + table.name;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        if (!db.open())
            throw DatabaseError(QStringLiteral("%1: %2").arg(path, db.lastError().text()));
        runOn(db, table.createSql);
        if (!table.indexSql.isEmpty())
            runOn(db, table.indexSql);
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
}

} // namespace

void createDataDir(const QString &dataDir)
{
    for (const tables::Table &table : tables::all()) {
        const QString path = tables::filePath(dataDir, table.name);
        if (QFileInfo::exists(path))
            throw DataDirError(QStringLiteral("%1 exists already: init makes a new data "
                                              "directory and overwrites no table")
                                   .arg(path));
    }
    if (!QDir().mkpath(dataDir))
        throw FileError(QStringLiteral("%1: cannot create the folder").arg(dataDir));
    for (const tables::Table &table : tables::all())
        createTableFile(tables::filePath(dataDir, table.name), table);
}
