#include "support/roomserver.h"

#include "catalogue/gradingserver.h"
#include "common/failure.h"
#include "testdb/upgrade.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>

namespace {

// ALTER ROLE takes no parameters; the password is this constant.
const QString teacherPassword = QStringLiteral("teacher-secret");

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw PgError(path + QStringLiteral(": ") + file.errorString());
}

} // namespace

RoomServer::RoomServer(const QStringList &pcs, Release release)
try : m_previousPassFile(qgetenv("PGPASSFILE")) {
    const PgConnection admin(m_db.connectionString());
    if (release == Release::Previous) {
        makeAsThePreviousRelease();
    } else {
        const ServerDataDir made = createServerDataDir(dataDir(), m_db.connectionString());
        if (!made.left.isEmpty())
            throw PgError(QStringLiteral("init left statements: ") + made.left.join(u'\n'));
        m_roles = made.roles;
    }
    admin.exec(
        QStringLiteral("alter role %1 password '%2'").arg(m_roles.teacher(), teacherPassword));
    for (const PcRole &pc : createPcRoles(dataDir(), pcs, {}).pcs)
        m_pcs.insert(pc.name, pc);
    writePasswordFile();
} catch (const Failure &failure) {
    throw PgError(failure.text());
}

RoomServer::~RoomServer()
{
    qputenv("PGPASSFILE", m_previousPassFile);
}

void RoomServer::makeAsThePreviousRelease()
{
    QFile fixture(QStringLiteral(PREVIOUS_ROOM_SQL));
    if (!fixture.open(QIODevice::ReadOnly))
        throw PgError(fixture.fileName() + QStringLiteral(": ") + fixture.errorString());
    m_roles = roomRolesOf({}, m_db.name());
    const QString sql = QString::fromUtf8(fixture.readAll())
                            .replace(QStringLiteral("{room}"), m_roles.room)
                            .replace(QStringLiteral("{database}"), u'"' + m_db.name() + u'"');
    PgConnection(m_db.connectionString()).execAll(grading::statementsOf(sql));
    QDir().mkpath(dataDir());
    writeFile(dataDir() + QStringLiteral("/server.conf"), m_db.connectionString().toUtf8());
    m_upgraded = upgradeDataDir(dataDir()).done;
}

void RoomServer::writePasswordFile() const
{
    const QString path = m_dir.filePath(QStringLiteral("pgpass"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw PgError(path + QStringLiteral(": ") + file.errorString());
    file.write(QStringLiteral("*:*:*:%1:%2\n").arg(m_roles.teacher(), teacherPassword).toUtf8());
    for (const PcRole &pc : m_pcs)
        file.write(pc.passLine.toUtf8() + '\n');
    file.close();
    // libpq ignores a password file that others may read.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    qputenv("PGPASSFILE", path.toLocal8Bit());
}

PcDataDir::PcDataDir(const RoomServer &room, const QString &pc, const QString &socketDir)
    : m_previousPassFile(qgetenv("PGPASSFILE"))
{
    QDir().mkpath(data());
    writeFile(data() + QStringLiteral("/server.conf"),
        pgcluster::connectionString(socketDir, room.database().name(), room.pcRole(pc)).toUtf8());
    QFile roomFile(QString::fromLocal8Bit(m_previousPassFile));
    if (!roomFile.open(QIODevice::ReadOnly))
        throw PgError(roomFile.fileName() + QStringLiteral(": ") + roomFile.errorString());
    const QString passFile = m_dir.filePath(QStringLiteral("pgpass"));
    writeFile(passFile,
        roomFile.readAll()
            + QStringLiteral("*:*:*:%1:%2\n").arg(room.pcRole(pc), room.pcPassword(pc)).toUtf8());
    QFile::setPermissions(passFile, QFile::ReadOwner | QFile::WriteOwner);
    qputenv("PGPASSFILE", passFile.toLocal8Bit());
}

PcDataDir::~PcDataDir()
{
    qputenv("PGPASSFILE", m_previousPassFile);
}

StalledQueue::StalledQueue(const RoomServer &room, const QString &pc)
    : m_admin(room.admin())
    , m_listener(pgcluster::connectionString(
          pgcluster::socketDir(), QStringLiteral("postgres"), pgcluster::adminRole))
{
    // About 21 pages of the queue's million.
    m_admin.exec(QStringLiteral("update room_notice set queue_limit = 0.00002"));
    m_listener.exec(QStringLiteral("listen ") + QString::fromLatin1(grading::notifyChannel));
    if (!m_listener.db().transaction())
        throw PgError(QStringLiteral("the listener cannot begin a transaction"));
    m_listener.exec(QStringLiteral("select 1"));
    const PgConnection flooder(room.pc(pc));
    // Twice the share: the server moves the queue's tail, which the usage counts from, only
    // every few pages, so a usage read just past the share can fall back below it while the
    // listener still holds everything.
    for (int batch = 0; batch < 40 && !pastTheShare(2); ++batch)
        flooder.exec(QStringLiteral("select count(pg_notify('%1', 'flood ' || n || repeat('x', "
                                    "1000))) from generate_series(1, 100) n")
                         .arg(QString::fromLatin1(grading::notifyChannel)));
    if (!pastTheShare(2))
        throw PgError(QStringLiteral("the flood did not pass twice the room's share of the queue"));
}

void StalledQueue::release() const
{
    if (!m_listener.db().rollback())
        throw PgError(QStringLiteral("the listener cannot end its transaction"));
}

bool StalledQueue::pastTheShare(int times) const
{
    QSqlQuery query = m_admin.exec(
        QStringLiteral("select pg_notification_queue_usage() >= %1 * queue_limit from room_notice")
            .arg(times));
    if (!query.next())
        throw PgError(QStringLiteral("the room keeps no share of the queue"));
    return query.value(0).toBool();
}
