#include "testdb/serverinit.h"

#include "catalogue/database.h"
#include "catalogue/gradingserver.h"
#include "catalogue/roomoptions.h"
#include "catalogue/schema.h"
#include "catalogue/serverconf.h"
#include "common/failure.h"
#include "options/optionsfile.h"
#include "testdb/errors.h"
#include "testdb/roomrights.h"
#include "testdb/roomversion.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSqlError>

namespace {

// The role of the connection and the schema of the tables, written as identifiers of a
// statement.
const QString sessionRoleSql = QStringLiteral("select quote_ident(session_user)");
const QString schemaSql = QStringLiteral("select quote_ident(current_schema())");
// Whether the connection's role is a member of the teacher's role already (a superuser counts
// as one): the server answers a second grant with a notice on standard error.
const QString memberSql = QStringLiteral(
    "select exists (select 1 from pg_roles where rolname = ? and pg_has_role(session_user, oid, "
    "'MEMBER'))");
// The server's code for "permission denied".
const QString insufficientPrivilege = QStringLiteral("42501");
const QString databaseNameSql = QStringLiteral("select current_database()");

// Role names go into statements that take no parameters: only these names are accepted.
const QRegularExpression roomName(QStringLiteral("^[a-z][a-z0-9_]{0,39}$"));
const QRegularExpression pcName(QStringLiteral("^[a-z0-9][a-z0-9_]{0,19}$"));
const QStringList reservedPcNames = { QStringLiteral("teacher"), QStringLiteral("student") };

// Letters and digits only, so that the password needs no quoting in ~/.pgpass.
QString newPassword()
{
    static const QString alphabet
        = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789");
    QString password;
    for (int i = 0; i < 24; ++i)
        password += alphabet.at(QRandomGenerator::system()->bounded(int(alphabet.size())));
    return password;
}

QByteArray hmac(const QByteArray &key, const QByteArray &message)
{
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256);
}

// What the server keeps of a password (SCRAM-SHA-256, RFC 5802 and 7677), made here, so that
// the password itself never travels in a statement that the server might log.
QString scramVerifier(const QString &password)
{
    constexpr int iterations = 4096;
    QByteArray salt(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), 4);
    // PBKDF2-HMAC-SHA-256 with one block.
    QByteArray block = hmac(password.toUtf8(), salt + QByteArray::fromHex("00000001"));
    QByteArray salted = block;
    for (int i = 1; i < iterations; ++i) {
        block = hmac(password.toUtf8(), block);
        for (qsizetype j = 0; j < salted.size(); ++j)
            salted[j] = char(salted[j] ^ block[j]);
    }
    const QByteArray storedKey
        = QCryptographicHash::hash(hmac(salted, "Client Key"), QCryptographicHash::Sha256);
    const QByteArray serverKey = hmac(salted, "Server Key");
    return QStringLiteral("SCRAM-SHA-256$%1:%2$%3:%4")
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(storedKey.toBase64()),
            QString::fromLatin1(serverKey.toBase64()));
}

// Two inits at once on one server may race for a role: the loser finds it made.
QString createRoleSql(const QString &role, const QString &login)
{
    return QStringLiteral("do $$ begin create role %1 %2; exception when duplicate_object or "
                          "unique_violation then null; end $$")
        .arg(role, login);
}

// The one value of a statement's one row, as text.
QString textValue(const Database &server, const QString &sql)
{
    QSqlQuery query = server.prepare(sql);
    Database::run(query);
    const QString value = query.next() ? query.value(0).toString() : QString();
    server.finishRead(query);
    return value;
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
    for (const QString &table : schema::sittingTableNames())
        if (!server.fieldsOf(table).isEmpty())
            present << QStringLiteral("table %1 on the server").arg(table);
    if (!present.isEmpty())
        throw DataDirError(QStringLiteral("%1 exists already: init makes a new data directory "
                                          "and overwrites nothing")
                               .arg(present.join(QStringLiteral(", "))));
}

// The role that runs init or upgrade becomes a member of the teacher's role: it may hand the
// tables over (a role that may create roles may do so without being a superuser), and goes
// on using them afterwards with the same server.conf. A table's new owner must be able to
// create in its schema, as it must anyway to add a table later.
QStringList handOverSql(const Database &server, const QString &teacherRole)
{
    QStringList sql;
    QSqlQuery member = server.runBound(memberSql, { teacherRole }, Database::Rerun::Allowed);
    const bool isMember = member.next() && member.value(0).toBool();
    server.finishRead(member);
    const QString connecting = textValue(server, sessionRoleSql);
    if (!isMember && connecting != teacherRole) // a role cannot be a member of itself
        sql << QStringLiteral("grant %1 to %2").arg(teacherRole, connecting);
    sql << QStringLiteral("grant usage, create on schema %1 to %2")
               .arg(textValue(server, schemaSql), teacherRole);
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
            throw DatabaseError(QStringLiteral("%1: %2").arg(statements.at(i), engineText(error)));
        return statements.mid(i);
    }
    return {};
}

// All of them in one transaction, or none: a refusal for want of the right leaves every one
// for an administrator to run; any other failure throws with the server's text.
QStringList runAllOrLeave(Database &server, const QStringList &statements)
{
    TransactionGuard transaction(server);
    for (const QString &sql : statements) {
        const QSqlError error = server.tryExecute(sql);
        if (!error.isValid())
            continue;
        if (error.nativeErrorCode() == insufficientPrivilege)
            return statements;
        throw DatabaseError(QStringLiteral("%1: %2").arg(sql, error.databaseText()));
    }
    transaction.commit();
    return {};
}

} // namespace

QStringList sittingRightsSql()
{
    QStringList sql;
    for (const QString &table : schema::sittingTableNames())
        sql << QStringLiteral("alter table %1 owner to %2").arg(table, sharedTeacherRole);
    // A PC starts a sitting, keeps it seen and ends it, and adds its answers; it cannot give
    // itself extra time, move its start, or change or remove an answer. The console's log is
    // the teacher's.
    sql << QStringLiteral("grant select on sitting, sitting_answer to %1").arg(sharedStudentRole)
        << QStringLiteral("grant insert (uuid, surname, firstname, subject, topic, testname, "
                          "testid, host, questions, plan, question_seconds, test_minutes, "
                          "started, seen, state) on sitting to %1")
               .arg(sharedStudentRole)
        << QStringLiteral("grant update (seen, state, finished, grade, in_res) on sitting to %1")
               .arg(sharedStudentRole)
        << QStringLiteral("grant insert on sitting_answer to %1").arg(sharedStudentRole);
    return sql;
}

QStringList createRolesAndGive(Database &server, const QStringList &rights)
{
    const QString login = QStringLiteral("login");
    const QStringList left = runWhilePermitted(server,
        { createRoleSql(sharedTeacherRole, login), createRoleSql(sharedStudentRole, login) });
    const QStringList all = handOverSql(server, sharedTeacherRole) + rights;
    return left + (left.isEmpty() ? runWhilePermitted(server, all) : all);
}

QStringList missingSittingTables(const Database &server)
{
    QStringList missing;
    for (const QString &table : schema::sittingTableNames())
        if (server.fieldsOf(table).isEmpty())
            missing << table;
    return missing;
}

QStringList giveRoom(Database &server, const RoomRoles &roles)
{
    const QStringList left = runWhilePermitted(server,
        { createRoleSql(roles.teacher(), QStringLiteral("login")),
            createRoleSql(roles.student(), QStringLiteral("nologin")) });
    const QStringList all
        = handOverSql(server, roles.teacher()) + roomversion::rightsSql(server, roles);
    if (!left.isEmpty())
        return left + all;
    const QStringList refused = runWhilePermitted(server, all);
    if (!refused.isEmpty())
        return refused;
    // The server runs some statements without the right and only warns: revoking a right
    // that the connecting role did not grant revokes nothing.
    return roomrights::statementsOf(roomrights::wrongRights(server, roles));
}

namespace {

void writeServerConf(const QString &dataDir, const QList<serverconf::Setting> &settings)
{
    if (!QDir().mkpath(dataDir))
        throw FileError(QStringLiteral("%1: cannot create the folder").arg(dataDir));
    QSaveFile file(QDir(dataDir).filePath(QString::fromLatin1(serverconf::fileName)));
    const QByteArray line = serverconf::join(settings).toUtf8() + '\n';
    if (!file.open(QIODevice::WriteOnly) || file.write(line) != line.size() || !file.commit())
        throw FileError(QStringLiteral("%1: %2").arg(file.fileName(), file.errorString()));
}

QString settingValue(const QList<serverconf::Setting> &server, const QString &key)
{
    for (const serverconf::Setting &setting : server)
        if (setting.first == key)
            return setting.second;
    return {};
}

// A field of ~/.pgpass: a colon and a backslash are escaped; an empty one matches anything.
QString passField(QString value)
{
    if (value.isEmpty())
        return QStringLiteral("*");
    value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    value.replace(QLatin1Char(':'), QStringLiteral("\\:"));
    return value;
}

QString passLine(const QList<serverconf::Setting> &server, const QString &database,
    const QString &role, const QString &password)
{
    QString host = settingValue(server, QStringLiteral("host"));
    if (host.isEmpty())
        host = QStringLiteral("localhost"); // libpq's name for the default socket
    return QStringList { passField(host), passField(settingValue(server, QStringLiteral("port"))),
        passField(database), passField(role), password }
        .join(QLatin1Char(':'));
}

void requirePcName(const QString &name)
{
    if (!pcName.match(name).hasMatch() || reservedPcNames.contains(name))
        throw UsageError(QStringLiteral("\"%1\" is no PC name: lower-case Latin letters, digits "
                                        "and _, at most 20, neither teacher nor student")
                             .arg(name));
}

// The role of one PC with a new password, and the statements that make or renew it.
PcRole pcRole(const QList<serverconf::Setting> &settings, const RoomRoles &roles,
    const QString &name, const QString &database, QStringList &sql)
{
    const QString role = roles.pc(name);
    const QString password = newPassword();
    sql << createRoleSql(role, QStringLiteral("login"))
        << QStringLiteral("grant %1 to %2").arg(roles.student(), role)
        << QStringLiteral("alter role %1 login connection limit %2 password '%3'")
               .arg(role)
               .arg(pcConnectionLimit)
               .arg(scramVerifier(password))
        // The room's functions end the PC's sessions left idle inside a transaction.
        << QStringLiteral("grant %1 to %2").arg(role, roles.teacher())
        << QStringLiteral("alter role %1 set idle_in_transaction_session_timeout = '%2s'")
               .arg(role)
               .arg(grading::idleInTransactionSeconds)
        // The catalogue through the student's views, which hold no answer key.
        << QStringLiteral("alter role %1 set search_path = %2, public")
               .arg(role, QString::fromLatin1(grading::studentSchema));
    return { name, role, pcServerConf(settings, role),
        passLine(settings, database, role, password) };
}

} // namespace

QStringList optionLinesOf(const QString &dataDir)
{
    const QString path = QDir(dataDir).filePath(QStringLiteral("option.txt"));
    if (!QFileInfo::exists(path))
        return roomoptions::defaultLines();
    return readOptionLines(path);
}

RoomRoles roomRolesOf(const QList<serverconf::Setting> &server, const QString &room)
{
    QString name = room;
    if (name.isEmpty()) {
        const Database connection(server, {}, Database::Access::Read);
        name = textValue(connection, databaseNameSql);
    }
    if (!roomName.match(name).hasMatch())
        throw UsageError(QStringLiteral("\"%1\" cannot name the room's roles: give --room NAME, "
                                        "of lower-case Latin letters, digits and _, at most 40")
                             .arg(name));
    return { name };
}

QString pcServerConf(const QList<serverconf::Setting> &server, const QString &role)
{
    QList<serverconf::Setting> settings;
    for (const serverconf::Setting &setting : server)
        if (setting.first != QLatin1String("user"))
            settings << setting;
    settings << serverconf::Setting { QStringLiteral("user"), role };
    return serverconf::join(settings);
}

ServerDataDir createServerDataDir(
    const QString &dataDir, const QString &connectionString, const QString &room)
{
    const QList<serverconf::Setting> settings
        = serverconf::parse(connectionString, QStringLiteral("--server"));
    const RoomRoles roles = roomRolesOf(settings, room);
    Database server(settings, {}, Database::Access::Write);
    refuseWhatExists(dataDir, server);

    {
        TransactionGuard transaction(server);
        for (const schema::Table &table : schema::all())
            for (const QString &sql : server.dialect().createSql(table))
                server.execute(sql);
        // The server's functions keep every sitting in its tables.
        for (const QString &sql : server.dialect().sittingSql())
            server.execute(sql);
        roomversion::createAll(server);
        roomoptions::store(server, optionLinesOf(dataDir));
        transaction.commit();
    }
    const QStringList left = giveRoom(server, roles);
    // Left for an administrator, the rights are given by the next upgrade too.
    if (left.isEmpty())
        roomversion::recordRights(server);
    writeServerConf(dataDir, settings);
    return { roles, left };
}

PcRoles createPcRoles(const QString &dataDir, const QStringList &names, const QString &room)
{
    if (!Database::namesServer(dataDir))
        throw DataDirError(QStringLiteral("%1 holds no %2: PC roles are for a room's server")
                               .arg(dataDir, QString::fromLatin1(serverconf::fileName)));
    for (const QString &name : names)
        requirePcName(name);
    const QList<serverconf::Setting> settings = serverconf::readIn(dataDir);
    PcRoles made { roomRolesOf(settings, room), {}, {} };
    Database server(dataDir, {}, Database::Access::Write);
    const QString database = textValue(server, databaseNameSql);
    QStringList sql;
    for (const QString &name : names)
        made.pcs << pcRole(settings, made.roles, name, database, sql);
    // A role of a room whose roles are missing would be a login role of no room.
    made.left = runAllOrLeave(server, sql);
    return made;
}
