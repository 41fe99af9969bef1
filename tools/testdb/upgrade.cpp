#include "testdb/upgrade.h"

#include "catalogue/database.h"
#include "catalogue/schema.h"
#include "testdb/errors.h"
#include "testdb/serverinit.h"

#include <QFileInfo>

namespace {

Upgrade upgradeFiles(const QString &dataDir)
{
    for (const QString &table : schema::tableNames())
        if (!QFileInfo::exists(schema::filePath(dataDir, table)))
            throw DataDirError(QStringLiteral("%1 is no data directory: %2 is missing")
                                   .arg(dataDir, schema::fileName(table)));
    const QString file = QString::fromLatin1(schema::sittingFile);
    const QString path = schema::filePath(dataDir, file);
    if (!QFileInfo::exists(path)) {
        Database::createSittingFile(dataDir);
        return { QStringLiteral("added %1 to %2").arg(schema::fileName(file), dataDir), {} };
    }
    const Database sittings(dataDir, { file }, Database::Access::Read);
    QStringList missing;
    for (const QString &table : schema::sittingTableNames())
        if (sittings.fieldsOf(table).isEmpty())
            missing << table;
    if (!missing.isEmpty())
        throw DataDirError(QStringLiteral("%1 lacks the table %2: nothing changed")
                               .arg(path, missing.join(QStringLiteral(", "))));
    return { QStringLiteral("%1 has the sitting tables already: nothing changed").arg(dataDir),
        {} };
}

Upgrade upgradeServer(const QString &dataDir)
{
    Database server(dataDir, schema::tableNames(), Database::Access::Write);
    const QStringList missing = missingSittingTables(server);
    if (missing.isEmpty())
        return { QStringLiteral("the server of %1 has the sitting tables already: nothing "
                                "changed")
                     .arg(dataDir),
            {} };
    if (missing.size() != schema::sittingTableNames().size())
        throw DataDirError(QStringLiteral("the server of %1 lacks the table %2 but has the "
                                          "others: nothing changed")
                               .arg(dataDir, missing.join(QStringLiteral(", "))));
    {
        TransactionGuard transaction(server);
        for (const QString &sql : schema::sittingSql(schema::Engine::Server))
            server.execute(sql);
        transaction.commit();
    }
    return { QStringLiteral("added the sitting tables to the server of %1").arg(dataDir),
        createRolesAndGive(server, sittingRightsSql()) };
}

} // namespace

Upgrade upgradeDataDir(const QString &dataDir)
{
    if (!QFileInfo(dataDir).isDir())
        throw DataDirError(QStringLiteral("%1: no such folder").arg(dataDir));
    return Database::namesServer(dataDir) ? upgradeServer(dataDir) : upgradeFiles(dataDir);
}
