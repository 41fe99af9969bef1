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
    if (!present.isEmpty())
        throw DataDirError(QStringLiteral("%1 exists already: init makes a new data directory "
                                          "and overwrites nothing")
                               .arg(present.join(QStringLiteral(", "))));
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

    QStringList left
        = runWhilePermitted(server, { createRoleSql(teacherRole), createRoleSql(studentRole) });
    {
        TransactionGuard transaction(server);
        for (const schema::Table &table : schema::all())
            for (const QString &sql : schema::createSql(table, schema::Engine::Server))
                server.execute(sql);
        transaction.commit();
    }
    left << (left.isEmpty() ? runWhilePermitted(server, rightsSql()) : rightsSql());
    writeServerConf(dataDir, settings);
    return left;
}
