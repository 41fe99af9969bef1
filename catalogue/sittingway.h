#pragma once

#include "catalogue/resultrow.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <memory>
#include <optional>

class Database;

// What a run knows when it starts.
struct SittingStart
{
    QString surname, firstname, subject, topic, testname;
    qint32 testid = 0;
    int questions = 0;
    QString plan; // the run model's own text for its order and arrangements
    double questionSeconds = 0, testMinutes = 0; // 0: no limit

    bool operator==(const SittingStart &) const = default;
};

// The key that a sitting's begin sends, the same for every try of one start until a try is
// answered: a begin made again after a lost connection, whether or not the first try reached
// the server, then makes one sitting of both. A try that was refused made no sitting, so its
// key may go again too.
class BeginKey
{
public:
    // The key of the unanswered begin of this very start, or a new one.
    QString of(const SittingStart &start);
    // A try was answered: the next start gets a key of its own.
    void answered() { m_start.reset(); }

private:
    std::optional<SittingStart> m_start;
    QString m_key;
};

// One answer given, or one time-out.
struct SittingAnswer
{
    int position = 0; // 1..questions: the place in the run's order
    qint32 question = 0; // vopros.id
    std::optional<qint64> answer; // the chosen answer's row key; none for a time-out
    std::optional<int> typed; // the number typed; none for a time-out
    bool correct = false;

    bool operator==(const SittingAnswer &) const = default;
};

// An interrupted sitting, to resume.
struct StoredSitting
{
    QString uuid;
    QString plan;
    QDateTime started; // UTC
    int extraMinutes = 0;
    double questionSeconds = 0, testMinutes = 0;
    int questions = 0;
    QList<SittingAnswer> answers; // in position order
    bool exam = false; // begun in the room's exam mode: the answers carry no verdict
};

// What a server that grades stored at a finish: the count of right answers and the grade
// text of the res row.
struct ServerGrade
{
    int right = 0;
    QString mark;
};

// A finished sitting whose row res lacks: res refused it, and the spool that was to keep it
// may have lost it too.
struct UnstoredResult
{
    QString uuid;
    ResultRow row; // rebuilt from the sitting, dated by the local day of its finish
    QDateTime finished; // UTC
};

// How a data directory keeps its sittings: not at all, in plain tables (on files or a server),
// or through the functions of a room's server that grades. SittingStore runs the one that
// `of` picks for its database; the calls are SittingStore's, for a sitting that exists.
class SittingWay
{
public:
    virtual ~SittingWay() = default;
    static std::unique_ptr<SittingWay> of(Database &db);

    virtual bool kept() const = 0;
    virtual QString begin(const SittingStart &start) = 0;
    virtual bool recordAnswer(const QString &uuid, const SittingAnswer &answer) = 0;
    virtual int heartbeat(const QString &uuid) = 0;
    virtual std::optional<ServerGrade> finish(const QString &uuid, const ResultRow &row) = 0;
    virtual bool runsExam(const QString &uuid) const = 0;
    virtual bool storeResult(const QString &uuid, const ResultRow &row) = 0;
    virtual QList<UnstoredResult> unstoredResults() const = 0;
    virtual void abandon(const QString &uuid) = 0;
    virtual std::optional<StoredSitting> findInterrupted(
        const QString &surname, const QString &firstname, qint32 testid)
        = 0;
};

// No sitting tables: nothing is kept and nothing is said. A begin gives an empty uuid, and a
// finish stores the res row alone.
class NoSittings : public SittingWay
{
public:
    explicit NoSittings(Database &db)
        : m_db(db)
    {
    }

    bool kept() const override { return false; }
    QString begin(const SittingStart &) override { return {}; }
    bool recordAnswer(const QString &, const SittingAnswer &answer) override
    {
        return answer.correct;
    }
    int heartbeat(const QString &) override { return 0; }
    std::optional<ServerGrade> finish(const QString &uuid, const ResultRow &row) override;
    bool runsExam(const QString &) const override { return false; }
    bool storeResult(const QString &uuid, const ResultRow &row) override;
    QList<UnstoredResult> unstoredResults() const override { return {}; }
    void abandon(const QString &) override { }
    std::optional<StoredSitting> findInterrupted(const QString &, const QString &, qint32) override
    {
        return std::nullopt;
    }

private:
    Database &m_db;
};
