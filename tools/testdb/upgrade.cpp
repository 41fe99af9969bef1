#include "testdb/upgrade.h"

#include "catalogue/database.h"
#include "catalogue/roomoptions.h"
#include "catalogue/schema.h"
#include "testdb/errors.h"
#include "testdb/roomrights.h"
#include "testdb/roomversion.h"
#include "testdb/serverinit.h"

#include <QFileInfo>

namespace {

// The table that only a grading room has.
const QString roomSeatTable = QStringLiteral("sitting_seat");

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
    if (Database::addResSittings(dataDir))
        return { QStringLiteral("added res_sitting, the sittings whose rows it holds, to %1")
                     .arg(schema::filePath(dataDir, QStringLiteral("res"))),
            {} };
    return { QStringLiteral("%1 has the sitting tables already: nothing changed").arg(dataDir),
        {} };
}

// A grading room: what the version table says it lacks, in one transaction, then its rights
// where they changed.
Upgrade upgradeRoom(Database &server, const QString &dataDir)
{
    const RoomRoles roles = roomversion::rolesOf(server);
    QStringList done;
    {
        TransactionGuard transaction(server);
        done = roomversion::bringUpToDate(server, roles);
        if (!roomoptions::given(server)) {
            roomoptions::store(server, optionLinesOf(dataDir));
            done << QStringLiteral("the options of %1").arg(dataDir);
        }
        transaction.commit();
    }
    QStringList left;
    const QStringList wrong = roomrights::describe(roomrights::wrongRights(server, roles));
    if (!wrong.isEmpty() || !roomversion::rightsStand(server)) {
        left = giveRoom(server, roles);
        if (left.isEmpty())
            roomversion::recordRights(server);
        done << (wrong.isEmpty()
                ? QStringLiteral("rights")
                : QStringLiteral("rights (%1)").arg(wrong.join(QStringLiteral("; "))));
    }
    if (done.isEmpty())
        return { QStringLiteral("the room %1 on the server of %2 is up to date: nothing changed")
                     .arg(roles.room, dataDir),
            {}, roles.teacher(), roles.student() };
    return { QStringLiteral("upgraded the room %1 on the server of %2: %3")
                 .arg(roles.room, dataDir, done.join(QStringLiteral(", "))),
        left, roles.teacher(), roles.student() };
}

Upgrade upgradeServer(const QString &dataDir)
{
    Database server(dataDir, schema::tableNames(), Database::Access::Write);
    if (server.reaches(roomSeatTable))
        return upgradeRoom(server, dataDir);
    const QStringList missing = missingSittingTables(server);
    const bool addsSittings = !missing.isEmpty();
    if (addsSittings && missing.size() != schema::sittingTableNames().size())
        throw DataDirError(QStringLiteral("the server of %1 lacks the table %2 but has the "
                                          "others: nothing changed")
                               .arg(dataDir, missing.join(QStringLiteral(", "))));
    // A server made before res_count counts res at every opening of the results.
    const QString count = QString::fromLatin1(schema::serverResultCount);
    const bool addsCount = server.fieldsOf(count).isEmpty();
    if (!addsSittings && !addsCount)
        return { QStringLiteral("the server of %1 has %2 and the sitting tables already: "
                                "nothing changed")
                     .arg(dataDir, count),
            {} };
    QStringList statements;
    QStringList done;
    QStringList rights;
    if (addsSittings) {
        statements << server.dialect().sittingSql();
        done << QStringLiteral("added the sitting tables to the server of %1").arg(dataDir);
        rights << sittingRightsSql();
    }
    if (addsCount) {
        // res stays locked against inserts from its count until the commit, when the
        // triggers that follow it are in place: no result stored meanwhile is left out.
        statements << QStringLiteral("lock table res in share row exclusive mode")
                   << server.dialect().resultCountSql();
        done << QStringLiteral("added %1, the count of res, to the server of %2")
                    .arg(count, dataDir);
        rights << QStringLiteral("alter table %1 owner to %2").arg(count, sharedTeacherRole)
               << QStringLiteral("alter function %1_follow() owner to %2")
                      .arg(count, sharedTeacherRole)
               << QStringLiteral("grant select on %1 to %2").arg(count, sharedStudentRole);
    }
    {
        TransactionGuard transaction(server);
        for (const QString &sql : statements)
            server.execute(sql);
        transaction.commit();
    }
    return { done.join(QLatin1Char('\n')), createRolesAndGive(server, rights) };
}

} // namespace

Upgrade upgradeDataDir(const QString &dataDir)
{
    if (!QFileInfo(dataDir).isDir())
        throw DataDirError(QStringLiteral("%1: no such folder").arg(dataDir));
    return Database::namesServer(dataDir) ? upgradeServer(dataDir) : upgradeFiles(dataDir);
}
