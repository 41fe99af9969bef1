#pragma once

#include "catalogue/sittingway.h"

#include <QSet>
#include <QString>
#include <optional>

class Database;

// The sittings of a room's server that runs them itself (catalogue/gradingserver.h): every
// call goes through the server's functions, which judge each answer and store the result.
// A call whose reply a lost connection took is made again once; the server then refuses what
// it has done already, and what it holds tells whether that was this very call.
class GradedSittings : public SittingWay
{
public:
    explicit GradedSittings(Database &db)
        : m_db(db)
    {
    }

    // Whether the server that db connects to runs its sittings itself.
    static bool runBy(const Database &db);

    bool kept() const override { return true; }
    QString begin(const SittingStart &start) override;
    // The server's verdict; the model's own is not asked. False in exam mode, where the server
    // tells none.
    bool recordAnswer(const QString &uuid, const SittingAnswer &answer) override;
    int heartbeat(const QString &uuid) override;
    // As finishGraded; a sitting finished already, when a lost reply took the grade, gives
    // what its row in res holds.
    std::optional<ServerGrade> finish(const QString &uuid, const ResultRow &row) override;
    // The server stores the res row with its own date; only the row's grade text is sent,
    // which in exam mode the server does not take. Returns what it stored; none when the
    // sitting was finished already (its row is in res).
    std::optional<ServerGrade> finishGraded(const QString &uuid, const QString &mark);
    // Whether a sitting that this program began or resumed runs in exam mode.
    bool runsExam(const QString &uuid) const override { return m_exam.contains(uuid); }
    // The teacher's role (testdb recover) reaches the sitting tables themselves.
    bool storeResult(const QString &uuid, const ResultRow &row) override;
    QList<UnstoredResult> unstoredResults() const override;
    void abandon(const QString &uuid) override;
    std::optional<StoredSitting> findInterrupted(
        const QString &surname, const QString &firstname, qint32 testid) override;

private:
    // What the res row of a finished sitting holds, its answers' verdicts known by then.
    ServerGrade storedGrade(const QString &uuid) const;
    QList<SittingAnswer> answersOf(const QString &uuid) const;

    Database &m_db;
    BeginKey m_beginKey;
    QSet<QString> m_exam;
};
