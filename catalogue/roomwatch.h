#pragma once

#include "catalogue/database.h"

#include <QDate>
#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QObject>
#include <QSqlDriver>
#include <QStringList>
#include <QTimer>

class RoomStore;

// Says which sittings changed as soon as they do, without reading the tables over and over.
// On the server it listens to the notifications that every write of a sitting sends on
// channel tester_sitting with the sitting's uuid; it checks the connection every few seconds
// and, once the server is back, says so, since what happened meanwhile was not heard. On
// files it watches data/sitting.db and asks the store what changed.
class RoomWatch : public QObject
{
    Q_OBJECT
public:
    static inline const QString channel = QStringLiteral("tester_sitting");
    static constexpr int checkMs = 1000;
    // Changes on files come in bursts (a transaction writes the file and its journal): one
    // check after the burst.
    static constexpr int settleMs = 30;
    // Notifications that come together are read together.
    static constexpr int gatherMs = 20;
    // A grading room notifies at most this often (its step 009-notice-clock), naming one of
    // the sittings that changed: whatever it heard of, the console reads every sitting seen
    // since it last looked, and looks once more a moment later for what came meanwhile.
    static constexpr int noticeEveryMs = 250;
    static constexpr int lookAgainMs = noticeEveryMs + 500;
    // A listener that never reads fills the server's queue of notifications, and the room's
    // functions stop notifying past the room's share of it (half the queue where the server
    // keeps none): from half of that share on, the day is read afresh this often.
    static constexpr int stalledPerMilleOfLimit = 500;
    static constexpr int afreshMs = 5000;

    RoomWatch(Database &db, RoomStore &store, QObject *parent = nullptr);

    // The day whose sittings the file check compares; its first check marks where to start.
    void setDay(const QDate &day);
    bool connected() const { return m_connected; }

signals:
    // The sittings named changed; in a grading room, any other may have changed too.
    void sittingsChanged(const QStringList &uuids);
    void connectionLost(const QString &text);
    // The server answers again: read afresh whatever may have changed.
    void reconnected();
    // Notifications may be lost: read afresh whatever may have changed.
    void stalled();

private:
    void listen();
    void onNotification(
        const QString &name, QSqlDriver::NotificationSource, const QVariant &payload);
    void checkServer();
    void readAfreshWhileStalled();
    void lookWhereTheClockMoved();
    void checkFiles();
    void watchFiles();

    Database &m_db;
    RoomStore &m_store;
    QDate m_day;
    bool m_connected = true;
    QFileSystemWatcher m_files;
    QTimer m_settle;
    QTimer m_serverCheck;
    QTimer m_gather;
    QTimer m_lookAgain;
    qint64 m_noticeClock = -1; // the grading room's clock at the last check
    QStringList m_heard; // sittings notified, not read yet
    bool m_skippedPayload = false; // said once
    QElapsedTimer m_sinceAfresh;
};
