#include "catalogue/roomwatch.h"

#include "catalogue/roomstore.h"
#include "common/failure.h"

#include <QFileInfo>
#include <QSqlError>
#include <QUuid>

namespace {

const QString liveSql = QStringLiteral("select 1");
const QString closedText = QStringLiteral("the server closed the connection");
// When the grading room last had something to tell, notified or not.
const QString noticeClockSql = QStringLiteral("select last_value from room_notice_clock");
// How full the server's queue of notifications is, in thousandths of the share past which the
// room's functions stop notifying: the grading room's own, or half the queue.
QString queueUseSql(bool gradingRoom)
{
    return gradingRoom
        ? QStringLiteral("select floor(pg_notification_queue_usage() * 1000 / "
                         "queue_limit)::integer from room_notice")
        : QStringLiteral("select floor(pg_notification_queue_usage() * 2000)::integer");
}

} // namespace

RoomWatch::RoomWatch(Database &db, RoomStore &store, QObject *parent)
    : QObject(parent)
    , m_db(db)
    , m_store(store)
{
    if (m_db.dialect().announcesChanges()) {
        m_gather.setSingleShot(true);
        m_gather.setInterval(gatherMs);
        connect(&m_gather, &QTimer::timeout, this, [this] {
            const QStringList heard = std::exchange(m_heard, {});
            emit sittingsChanged(heard);
            if (m_store.gradingRoom() && !m_lookAgain.isActive())
                m_lookAgain.start();
        });
        m_lookAgain.setSingleShot(true);
        m_lookAgain.setInterval(lookAgainMs);
        connect(&m_lookAgain, &QTimer::timeout, this, [this] { emit sittingsChanged({}); });
        listen();
        m_serverCheck.setInterval(checkMs);
        connect(&m_serverCheck, &QTimer::timeout, this, &RoomWatch::checkServer);
        m_serverCheck.start();
        return;
    }
    m_settle.setSingleShot(true);
    m_settle.setInterval(settleMs);
    connect(&m_settle, &QTimer::timeout, this, &RoomWatch::checkFiles);
    const auto changed = [this] {
        watchFiles();
        if (!m_settle.isActive())
            m_settle.start();
    };
    connect(&m_files, &QFileSystemWatcher::fileChanged, this, changed);
    connect(&m_files, &QFileSystemWatcher::directoryChanged, this, changed);
    watchFiles();
}

void RoomWatch::setDay(const QDate &day)
{
    m_day = day;
    if (!m_db.dialect().announcesChanges())
        m_store.changedOnFiles(m_day);
}

void RoomWatch::listen()
{
    QSqlDriver *driver = m_db.connection().driver();
    if (!driver->subscribedToNotifications().contains(channel)
        && !driver->subscribeToNotification(channel))
        throw DatabaseError(QStringLiteral("Cannot listen on %1: %2")
                                .arg(channel, engineText(driver->lastError())));
    connect(
        driver, &QSqlDriver::notification, this, &RoomWatch::onNotification, Qt::UniqueConnection);
}

void RoomWatch::onNotification(
    const QString &name, QSqlDriver::NotificationSource, const QVariant &payload)
{
    const QString uuid = payload.toString();
    if (name != channel || m_heard.contains(uuid))
        return;
    // Anyone who may connect may notify the channel: what names no sitting is skipped.
    if (QUuid::fromString(uuid).isNull()) {
        if (!std::exchange(m_skippedPayload, true))
            qWarning("%s: skipped a notification that names no sitting: \"%s\"",
                qPrintable(channel), qPrintable(uuid.left(64)));
        return;
    }
    m_heard << uuid;
    if (!m_gather.isActive())
        m_gather.start();
}

void RoomWatch::checkServer()
{
    if (m_connected) {
        // The driver closes a connection whose socket it found broken; a statement on it
        // then fails without an error of its own.
        const bool open = m_db.connection().isOpen();
        const QSqlError error = open ? m_db.tryExecute(liveSql) : QSqlError();
        if (open && !error.isValid()) {
            lookWhereTheClockMoved();
            readAfreshWhileStalled();
            return;
        }
        m_connected = false;
        emit connectionLost(open ? engineText(error) : closedText);
    }
    QSqlDatabase db = m_db.connection();
    db.close();
    if (!db.open())
        return; // the next check tries again
    try {
        listen();
    } catch (const DatabaseError &) {
        db.close();
        return;
    }
    m_connected = true;
    emit reconnected();
}

// A notification that a grading room sent can be held up or lost (a PC that holds its
// transaction open holds its notification too): where the room's clock moved since the last
// check, the console looks.
void RoomWatch::lookWhereTheClockMoved()
{
    if (!m_store.gradingRoom())
        return;
    qint64 clock = 0;
    try {
        clock = m_db.scalar(noticeClockSql);
    } catch (const DatabaseError &) {
        return; // the connection is lost: the next check says so
    }
    if (std::exchange(m_noticeClock, clock) == clock)
        return;
    emit sittingsChanged({});
    if (!m_lookAgain.isActive())
        m_lookAgain.start();
}

void RoomWatch::readAfreshWhileStalled()
{
    try {
        if (m_db.scalar(queueUseSql(m_store.gradingRoom())) < stalledPerMilleOfLimit)
            return;
    } catch (const DatabaseError &) {
        return; // the connection is lost: the next check says so
    }
    if (m_sinceAfresh.isValid() && m_sinceAfresh.elapsed() < afreshMs)
        return;
    m_sinceAfresh.start();
    emit stalled();
}

void RoomWatch::watchFiles()
{
    const QString file = schema::filePath(m_db.dataDir(), QStringLiteral("sitting"));
    // A journal written beside the file shows in its directory; the file itself may be
    // replaced, which ends its watch. A commit into the file's write-ahead log changes the log
    // alone.
    for (const QString &path : { file, file + QStringLiteral("-wal"), m_db.dataDir() })
        if (!m_files.files().contains(path) && !m_files.directories().contains(path)
            && QFileInfo::exists(path))
            m_files.addPath(path);
}

void RoomWatch::checkFiles()
{
    if (!m_day.isValid())
        return;
    QStringList changed;
    try {
        changed = m_store.changedOnFiles(m_day);
    } catch (const Failure &failure) {
        m_settle.start(checkMs); // the file is back when a check succeeds
        if (m_connected) {
            m_connected = false;
            emit connectionLost(failure.text());
        }
        return;
    }
    m_settle.setInterval(settleMs);
    if (!m_connected) {
        m_connected = true;
        emit reconnected();
    }
    if (!changed.isEmpty())
        emit sittingsChanged(changed);
}
