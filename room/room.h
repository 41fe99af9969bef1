#pragma once

#include "catalogue/database.h"
#include "catalogue/roomstore.h"
#include "catalogue/roomwatch.h"
#include "room/actionlog.h"
#include "room/roommodel.h"

#include <QDate>
#include <QObject>
#include <QTimer>
#include <memory>

// The teacher's console without its window: the sittings of one day of a data directory,
// kept up to date one sitting at a time as the PCs write them, and what the teacher does to
// them (extra time, a finish, an export), each kept in the log.
class Room : public QObject
{
    Q_OBJECT
public:
    // How often the clock's cells move, and a running sitting that looks interrupted is
    // read again in case its refresh was not heard.
    static constexpr int tickMs = 1000;
    static constexpr int recheckSeconds = 10;
    // In a grading room a look reads each sitting of the day seen since the last look but
    // this much: a call's time is its transaction's start, and it shows at its commit.
    static constexpr int lookSlackSeconds = 5;

    // Throws DatabaseError when the directory keeps no sittings or cannot be opened.
    explicit Room(const QString &dataDir, RoomModel::Clock clock = {}, QObject *parent = nullptr);
    ~Room() override;

    RoomModel &sittings() { return m_model; }
    ActionLog &log() { return m_log; }
    const QDate &day() const { return m_day; }
    // What the console says while the sittings cannot be read and it tries again.
    QString retryingText() const { return m_db->dialect().retryingText(); }
    // Whether the room's server grades: its seats and its options are then the console's too.
    bool gradingRoom() const { return m_store.gradingRoom(); }
    bool connected() const { return m_watch->connected(); }
    // Who acts, as the log names them: the user and the computer.
    static QString who();

    void setDay(const QDate &day);
    // Each throws Failure with the reason when the sitting cannot take it.
    void grantExtraTime(const QString &uuid, int minutes);
    void finish(const QString &uuid);
    // One more sitting today of the sitting's test for its person, where attempts are limited.
    void allowAnotherAttempt(const QString &uuid);
    // Moves an interrupted sitting to a seat (grading::anySeat for any), where its person may
    // resume it.
    void move(const QString &uuid, const QString &seat);
    QStringList seats() const { return m_store.seats(); }
    roomoptions::Options options() const { return m_store.options(); }
    void setOptions(const roomoptions::Options &options);
    // Notes in the log that the table was written to a file.
    void noteExport(const QString &path, int rows);
    TestPicture picture(qint32 testid);

signals:
    void connectionChanged(bool connected, const QString &text);

private:
    void reload();
    void refresh(const QStringList &uuids);
    // The sittings of the day seen since the last look whose row is not the one shown.
    QStringList seenSinceTheLastLook() const;
    void recheckQuiet();
    void reloadLog();
    void catchUp();
    const RoomSitting &known(const QString &uuid) const;

    std::unique_ptr<Database> m_db;
    RoomStore m_store;
    RoomModel::Clock m_clock;
    qint64 m_engineAheadMs = 0; // how far the engine's clock is ahead of this one
    RoomModel m_model;
    ActionLog m_log;
    std::unique_ptr<RoomWatch> m_watch;
    QDate m_day;
    QTimer m_tick;
    bool m_missed = false; // the connection was down: the day must be read again
    QStringList m_unread; // changed, but the read failed
    QDateTime m_lastLook; // by the engine's clock, in a grading room
    QHash<QString, QDateTime> m_rechecked; // when a quiet sitting was last read again
    QHash<qint32, QHash<qint32, int>> m_numbers; // question numbers by test
};
