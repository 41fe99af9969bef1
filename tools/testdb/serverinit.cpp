#include "testdb/serverinit.h"

#include "catalogue/database.h"
#include "catalogue/schema.h"
#include "catalogue/serverconf.h"
#include "common/failure.h"
#include "testdb/errors.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlError>

namespace {

// The server's code for "permission denied".
const QString insufficientPrivilege = QStringLiteral("42501");

// Two inits at once on one server may race for a role: the loser finds it made.
QString createRoleSql(const QString &role)
{
    return QStringLiteral("do $$ begin create role %1 login; exception when duplicate_object or "
                          "unique_violation then null; end $$")
        .arg(role);
}

QStringList rightsSql()
{
    QStringList sql;
    QStringList readable;
    for (const schema::Table &table : schema::all()) {
        for (const QString &object : schema::serverObjects(table))
            sql << QStringLiteral("alter table %1 owner to %2").arg(object, teacherRole);
        readable << table.name;
    }
    sql << QStringLiteral("grant select on %1 to %2")
               .arg(readable.join(QStringLiteral(", ")), studentRole);
    sql << resultCountRightsSql();
    sql << sittingRightsSql();
    // Only the seven fields and the token of a row moved from the spool, which the program
    // writes with it: a result cannot choose its own key.
    QStringList resFields;
    for (const schema::Field &field : schema::table(QStringLiteral("res")).fields)
        resFields << field.name;
    resFields << QString::fromLatin1(schema::serverSpoolToken);
    sql << QStringLiteral("grant insert (%1) on res to %2")
               .arg(resFields.join(QStringLiteral(", ")), studentRole);
    return sql;
}

// Runs each statement on its own; from the first one refused for want of the right on, the
// rest are returned for an administrator to run.
QStringList runWhilePermitted(Database &server, const QStringList &statements)
{
    for (qsizetype i = 0; i < statements.size(); ++i) {
        const QSqlError error = server.tryExecute(statements.at(i));
        if (!error.isValid())
            continue;
        if (error.nativeErrorCode() != insufficientPrivilege)
            server.execute(statements.at(i)); // throws with the server's text
        return statements.mid(i);
    }
    return {};
}

} // namespace

QStringList resultCountRightsSql()
{
    const QString count = QString::fromLatin1(schema::serverResultCount);
    return { QStringLiteral("alter function %1_follow() owner to %2").arg(count, teacherRole),
        QStringLiteral("grant select on %1 to %2").arg(count, studentRole) };
}

QStringList sittingRightsSql()
{
    QStringList sql;
    for (const QString &table : schema::sittingTableNames())
        sql << QStringLiteral("alter table %1 owner to %2").arg(table, teacherRole);
    // A PC starts a sitting, keeps it seen and ends it, and adds its answers; it cannot give
    // itself extra time, move its start, or change or remove an answer. The console's log is
    // the teacher's.
    sql << QStringLiteral("grant select on sitting, sitting_answer to %1").arg(studentRole)
        << QStringLiteral("grant insert (uuid, surname, firstname, subject, topic, testname, "
                          "testid, host, questions, plan, question_seconds, test_minutes, "
                          "started, seen, state) on sitting to %1")
               .arg(studentRole)
        << QStringLiteral("grant update (seen, state, finished, grade, in_res) on sitting to %1")
               .arg(studentRole)
        << QStringLiteral("grant insert on sitting_answer to %1").arg(studentRole);
    return sql;
}

QStringList missingSittingTables(const Database &server)
{
    QStringList missing;
    for (const QString &table : schema::sittingTableNames())
        if (server.fieldsOf(table).isEmpty())
            missing << table;
    return missing;
}

QStringList createRolesAndGive(Database &server, const QStringList &rights)
{
    const QStringList left
        = runWhilePermitted(server, { createRoleSql(teacherRole), createRoleSql(studentRole) });
    return left + (left.isEmpty() ? runWhilePermitted(server, rights) : rights);
}

namespace {

void refuseWhatExists(const QString &dataDir, const Database &server)
{
    const QString conf = QDir(dataDir).filePath(QString::fromLatin1(serverconf::fileName));
    QStringList present;
    if (QFileInfo::exists(conf))
        present << conf;
    for (const schema::Table &table : schema::all()) {
        if (QFileInfo::exists(schema::filePath(dataDir, table.name)))
            present << schema::filePath(dataDir, table.name);
        for (const QString &object : schema::serverObjects(table))
            if (!server.fieldsOf(object).isEmpty())
                present << QStringLiteral("table %1 on the server").arg(object);
    }
    const QStringList missing = missingSittingTables(server);
    for (const QString &table : schema::sittingTableNames())
        if (!missing.contains(table))
            present << QStringLiteral("table %1 on the server").arg(table);
    if (!present.isEmpty())
        throw DataDirError(QStringLiteral("%1 exists already: init makes a new data directory "
                                          "and overwrites nothing")
                               .arg(present.join(QStringLiteral(", "))));
}

void writeServerConf(const QString &dataDir, const QList<serverconf::Setting> &settings)
{
    if (!QDir().mkpath(dataDir))
        throw FileError(QStringLiteral("%1: cannot create the folder").arg(dataDir));
    QSaveFile file(QDir(dataDir).filePath(QString::fromLatin1(serverconf::fileName)));
    const QByteArray line = serverconf::join(settings).toUtf8() + '\n';
    if (!file.open(QIODevice::WriteOnly) || file.write(line) != line.size() || !file.commit())
        throw FileError(QStringLiteral("%1: %2").arg(file.fileName(), file.errorString()));
}

} // namespace

QStringList createServerDataDir(const QString &dataDir, const QString &connectionString)
{
    const QList<serverconf::Setting> settings
        = serverconf::parse(connectionString, QStringLiteral("--server"));
    Database server(settings, {}, Database::Access::Write);
    refuseWhatExists(dataDir, server);

    {
        TransactionGuard transaction(server);
        for (const schema::Table &table : schema::all())
            for (const QString &sql : schema::createSql(table, schema::Engine::Server))
                server.execute(sql);
        for (const QString &sql : schema::sittingSql(schema::Engine::Server))
            server.execute(sql);
        transaction.commit();
    }
    const QStringList left = createRolesAndGive(server, rightsSql());
    writeServerConf(dataDir, settings);
    return left;
}
