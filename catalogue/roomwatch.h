#pragma once

#include "catalogue/database.h"

#include <QDate>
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
    static constexpr int checkMs = 2000;
    // Changes on files come in bursts (a transaction writes the file and its journal): one
    // check after the burst.
    static constexpr int settleMs = 30;
    // Notifications that come together are read together.
    static constexpr int gatherMs = 20;

    RoomWatch(Database &db, RoomStore &store, QObject *parent = nullptr);

    // The day whose sittings the file check compares; its first check marks where to start.
    void setDay(const QDate &day);
    bool connected() const { return m_connected; }

signals:
    void sittingsChanged(const QStringList &uuids);
    void connectionLost(const QString &text);
    // The server answers again: read afresh whatever may have changed.
    void reconnected();

private:
    void listen();
    void onNotification(
        const QString &name, QSqlDriver::NotificationSource, const QVariant &payload);
    void checkServer();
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
    QStringList m_heard; // sittings notified, not read yet
};
