#include "catalogue/sittinglocks.h"

#include "catalogue/database.h"
#include "catalogue/gradingserver.h"
#include "common/failure.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QSqlQuery>
#include <QSysInfo>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The lock of a sitting on the server: taken unless this very connection holds it, which is
// a sitting that it runs.
const QString takeOnServerSql = QStringLiteral(
    "select case when exists (select 1 from pg_locks where locktype = 'advisory' and pid = "
    "pg_backend_pid() and classid::bigint = ? and objid::bigint = hashtext(?) & 2147483647 and "
    "objsubid = 2) then false else pg_try_advisory_lock(?, hashtext(?) & 2147483647) end");
const QString releaseOnServerSql
    = QStringLiteral("select pg_advisory_unlock(?, hashtext(?) & 2147483647)");

// Whether the descriptor's file is the one that the path names now: a lock file that its
// holder removed in letting it go may still be open here.
bool stillNamed(int fd, const QByteArray &path)
{
    struct stat opened = {};
    struct stat named = {};
    return ::fstat(fd, &opened) == 0 && ::stat(path.constData(), &named) == 0
        && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// For whoever looks into the data directory: who holds the sitting.
void writeHolder(int fd)
{
    const QByteArray holder = QByteArray::number(QCoreApplication::applicationPid()) + '\n'
        + QSysInfo::machineHostName().toUtf8() + '\n';
    if (::ftruncate(fd, 0) == 0 && ::write(fd, holder.constData(), holder.size()) == holder.size())
        return;
    // The lock holds without its text.
}

[[noreturn]] void cannotMake(const QString &path, const QString &dataDir, int error)
{
    throw FileError(
        QStringLiteral("Не удаётся записать файл %1 рядом с файлом сохранённых тестов "
                       "(%2): разрешите запись в папку %3.")
            .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(error)),
                QDir::toNativeSeparators(QDir(dataDir).absolutePath())));
}

// A sweep holds a free lock file for a moment only, while it removes it: a take that meets
// its lock tries again this many times, a millisecond apart, before it takes the holder for a
// live program.
constexpr int sweepWaits = 20;

const QString lockFilePrefix = QStringLiteral("sitting-");
const QString lockFileSuffix = QStringLiteral(".lock");
const QString runningSittingsSql
    = QStringLiteral("select uuid from sitting where state = 'running'");

// Removes the lock file unless a live program holds it; locked while it goes, as release()
// removes its own, so that no one takes the file being removed.
void removeIfFree(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return; // gone already
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && stillNamed(fd, name))
        ::unlink(name.constData());
    ::close(fd);
}

// The sitting that a lock file's name holds: sitting-UUID.HOST.lock, where a PC's name may
// hold dots and a uuid none.
QString sittingOf(const QString &fileName)
{
    return fileName.mid(lockFilePrefix.size()).section(QLatin1Char('.'), 0, 0);
}

} // namespace

SittingLocks::SittingLocks(const Database &db)
    : m_db(db)
    , m_dataDir(db.dataDir())
{
    if (!m_db.dialect().locksOnConnection() && m_db.reaches(QStringLiteral("sitting")))
        removeEndedOnes();
}

QStringList SittingLocks::lockFiles(const QString &uuid) const
{
    return QDir(m_dataDir).entryList(
        { lockFilePrefix + uuid + QStringLiteral(".*") + lockFileSuffix },
        QDir::Files | QDir::Hidden);
}

void SittingLocks::removeEndedOnes() const
{
    const QStringList files = lockFiles(QStringLiteral("*"));
    if (files.isEmpty())
        return;
    QSet<QString> running;
    try {
        QSqlQuery query = m_db.runBound(runningSittingsSql, {}, Database::Rerun::Allowed);
        while (query.next())
            running.insert(query.value(0).toString());
        m_db.finishRead(query);
    } catch (const DatabaseError &) {
        return; // the sittings unread, their lock files wait for the next start
    }
    for (const QString &file : files)
        if (!running.contains(sittingOf(file)))
            removeIfFree(QDir(m_dataDir).filePath(file));
}

SittingLocks::~SittingLocks()
{
    while (!m_held.empty())
        release(m_held.begin()->first);
}

QString SittingLocks::pathOf(const QString &uuid) const
{
    return QDir(m_dataDir).filePath(
        QStringLiteral("sitting-%1.%2.lock").arg(uuid, QSysInfo::machineHostName()));
}

bool SittingLocks::takeOnServer(const QString &uuid) const
{
    QSqlQuery query = m_db.runBound(takeOnServerSql,
        { grading::seatLockClass, uuid, grading::seatLockClass, uuid }, Database::Rerun::Allowed);
    const bool taken = query.next() && query.value(0).toBool();
    m_db.finishRead(query);
    return taken;
}

bool SittingLocks::take(const QString &uuid)
{
    if (m_db.dialect().locksOnConnection())
        return takeOnServer(uuid);
    if (m_held.count(uuid) > 0)
        return false; // this very program runs it
    const QByteArray path = QFile::encodeName(pathOf(uuid));
    for (int waits = 0;;) {
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            cannotMake(pathOf(uuid), m_dataDir, errno);
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            if (error != EWOULDBLOCK)
                cannotMake(pathOf(uuid), m_dataDir, error);
            if (++waits > sweepWaits)
                return false;
            QThread::msleep(1);
            continue;
        }
        if (stillNamed(fd, path)) {
            writeHolder(fd);
            m_held.emplace(uuid, fd);
            return true;
        }
        ::close(fd); // gone meanwhile: the file there now is the one to lock
    }
}

void SittingLocks::release(const QString &uuid)
{
    if (m_db.dialect().locksOnConnection()) {
        try {
            m_db.runBound(
                releaseOnServerSql, { grading::seatLockClass, uuid }, Database::Rerun::Allowed);
        } catch (const DatabaseError &) {
            // The sitting has ended already; its lock goes with the connection.
        }
        return;
    }
    const auto held = m_held.find(uuid);
    if (held == m_held.end())
        return;
    // Removed while still locked, so that no one locks the old file once it is let go.
    ::unlink(QFile::encodeName(pathOf(uuid)).constData());
    ::close(held->second);
    m_held.erase(held);
    // Those that the sitting left on other PCs that ran it before, and that no one holds.
    for (const QString &file : lockFiles(uuid))
        removeIfFree(QDir(m_dataDir).filePath(file));
}
