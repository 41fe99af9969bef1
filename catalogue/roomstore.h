#pragma once

#include "catalogue/database.h"
#include "catalogue/resultrow.h"
#include "catalogue/roomoptions.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// One answer of a sitting as the console counts it.
struct AnsweredQuestion
{
    int position = 0; // its place in the sitting's order: answers come in this order
    qint32 question = 0; // vopros.id
    bool correct = false;
    bool operator==(const AnsweredQuestion &) const = default;
};

// A sitting as the teacher's console shows it: its row of `sitting` and its answers so far.
struct RoomSitting
{
    QString uuid;
    QString surname, firstname, subject, topic, testname;
    QString host; // the host name that the PC gave
    QString seat; // the PC's role that runs it in a grading room (or grading::anySeat)
    qint32 testid = 0;
    int questions = 0;
    double testMinutes = 0;
    int extraMinutes = 0;
    double lostSeconds = 0; // cut off from the server: the deadline moves by it
    QDateTime started, seen, finished; // UTC; finished is null while running
    QString state; // as stored: running, finished or abandoned
    QString grade; // the grade text of res, once finished
    QList<AnsweredQuestion> answers;

    int rightAnswers() const;
    bool operator==(const RoomSitting &) const = default;
};

// One line of the console's log.
struct RoomAction
{
    QDateTime at;
    QString who, action, sitting, detail;
};

// The console's statements on the sitting tables of a data directory, on files
// (data/sitting.db, with res attached for a finish) or on the room's server. Every time is
// UTC; each engine keeps it its own way (ISO text on files, timestamptz on the server).
class RoomStore
{
public:
    // The room's connection: sitting.db as the main database and res attached, or the server.
    // Throws DatabaseError when the data directory keeps no sittings.
    static std::unique_ptr<Database> open(const QString &dataDir);

    explicit RoomStore(Database &db);

    // Whether the room's server grades, keeping each sitting's seat and the room's options.
    bool gradingRoom() const { return m_gradingRoom; }
    // What the names of a grading room's PC roles begin with: its teacher's role's name
    // without "teacher" ("ROOM_"); empty elsewhere.
    QString seatPrefix() const;

    // The clock by which the PCs write their times: the server's, or this computer's on files
    // (where each PC writes by its own).
    QDateTime engineNow() const;

    // The sittings started on a local calendar day, with their answers: two statements.
    QList<RoomSitting> day(const QDate &day) const;
    // The sittings named, read afresh, a few statements for however many (those that no
    // longer exist are left out). Of their answers only those past the place given in
    // `answeredUpTo` come, all of them for a sitting not named there.
    QList<RoomSitting> sittings(
        const QStringList &uuids, const QHash<QString, int> &answeredUpTo = {}) const;

    // On files only, for the watcher's cheap check: the sittings of the day whose row or
    // answers changed since the last call (the first call marks where to start). Reads the
    // new answer rows and the day's sitting rows, never the day's answers.
    QStringList changedOnFiles(const QDate &day);

    // Adds minutes to a running sitting's per-test limit and logs it, in one transaction;
    // returns the sitting's extra minutes now. Throws when the sitting is not running.
    int grantExtraTime(const QString &uuid, int minutes, const QString &who);
    // Moves a running sitting of a grading room to another seat (a PC's role), or to any
    // (grading::anySeat), which may then resume it, and logs it, in one transaction. Throws
    // when the sitting is not running or the room keeps no seats.
    void moveSitting(const QString &uuid, const QString &seat, const QString &who);
    // Lets a person begin one more sitting of a test today in a grading room whose attempts
    // are limited, and logs it, in one transaction.
    void allowAnotherAttempt(
        const QString &surname, const QString &firstname, qint32 testid, const QString &who);
    // The seats of a grading room: the PCs' login roles, which testdb pc grants to the
    // teacher's role, by name.
    QStringList seats() const;
    roomoptions::Options options() const;
    // Replaces a grading room's options and logs them, in one transaction.
    void setOptions(const roomoptions::Options &options, const QString &who);
    // The grade text of so many right answers of so many questions.
    using GradeText = std::function<QString(int right, int questions)>;
    // Finishes a sitting that was interrupted (running, not seen since before `lastSeen`):
    // graded on the answers it has, the unanswered counting wrong; its res row stored with
    // the sitting's finish and the log line, in one transaction. Throws when the sitting is
    // not interrupted or finished already. Returns the stored row.
    ResultRow finishInterrupted(const QString &uuid, const QDateTime &lastSeen,
        const QDateTime &now, const QString &who, const GradeText &gradeText);
    void log(const QString &who, const QString &action, const QString &uuid, const QString &detail);
    QList<RoomAction> actions(const QDate &day) const;

    // The numbers of a test's questions in the test, by vopros.id (empty when the catalogue
    // cannot be read on this connection).
    QHash<qint32, int> questionNumbers(qint32 testid) const;

private:
    // Throws when the room's server does not grade: seats and attempts are a grading room's.
    void requireGradingRoom() const;
    // The columns of a sitting as read, the seat last.
    QString columns() const;
    QVariant timeValue(const QDateTime &utc) const;
    QVariantList dayBounds(const QDate &day) const;
    QList<RoomSitting> read(const QString &sittingsSql, const QVariantList &sittingValues,
        const QString &answersSql, const QVariantList &answerValues) const;
    void logInTransaction(
        const QString &who, const QString &action, const QString &uuid, const QString &detail);

    Database &m_db;
    bool m_gradingRoom = false;
    // The watcher's marks on files: the last answer row read, and each sitting row's
    // columns as last read.
    std::optional<qint64> m_lastAnswerRow;
    QHash<QString, QString> m_rowMarks;
    QDate m_markedDay;
};
