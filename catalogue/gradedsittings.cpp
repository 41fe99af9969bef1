#include "catalogue/gradedsittings.h"

#include "catalogue/database.h"
#include "catalogue/gradingserver.h"
#include "catalogue/optionalvalue.h"
#include "catalogue/tablesittings.h"
#include "common/failure.h"

#include <QSqlQuery>
#include <QSysInfo>

namespace {

using Rerun = Database::Rerun;

const QString finishedState = QStringLiteral("finished");
const QString storedMarkSql = QStringLiteral("select mark from res where token = ?::uuid");

QVariant single(const Database &db, const QString &call, const QVariantList &values)
{
    QSqlQuery query = db.runBound(call, values, Rerun::Allowed);
    const QVariant value = query.next() ? query.value(0) : QVariant();
    db.finishRead(query);
    return value;
}

bool sameAnswer(const SittingAnswer &a, const SittingAnswer &b)
{
    return a.position == b.position && a.question == b.question && a.answer == b.answer
        && a.typed == b.typed;
}

} // namespace

bool GradedSittings::runBy(const Database &db)
{
    return db.dialect().holdsRooms() && db.scalar(grading::presentSql) > 0;
}

QString GradedSittings::begin(const SittingStart &start)
{
    // The uuid is ours from the first try, so that a begin made again finds its sitting.
    const QString uuid = m_beginKey.of(start);
    QSqlQuery query = m_db.runBound(grading::beginCall,
        { uuid, start.surname, start.firstname, start.subject, start.topic, start.testname,
            start.testid, QSysInfo::machineHostName(), start.questions, start.plan,
            start.questionSeconds, start.testMinutes },
        Rerun::Allowed);
    const bool exam = query.next() && query.value(1).toBool();
    m_db.finishRead(query);
    m_beginKey.answered();
    if (exam)
        m_exam.insert(uuid);
    return uuid;
}

bool GradedSittings::recordAnswer(const QString &uuid, const SittingAnswer &answer)
{
    try {
        return single(m_db, grading::answerCall,
            { uuid, answer.question, optionalValue(answer.answer), optionalValue(answer.typed) })
            .toBool();
    } catch (const DatabaseError &) {
        // Refused as answered: by this very call, whose reply was lost, or by another one.
        for (const SittingAnswer &stored : answersOf(uuid))
            if (sameAnswer(stored, answer))
                return stored.correct;
        throw;
    }
}

int GradedSittings::heartbeat(const QString &uuid)
{
    return single(m_db, grading::heartbeatCall, { uuid }).toInt();
}

std::optional<ServerGrade> GradedSittings::finish(const QString &uuid, const ResultRow &row)
{
    const std::optional<ServerGrade> graded = finishGraded(uuid, row.mark);
    return graded ? graded : storedGrade(uuid);
}

std::optional<ServerGrade> GradedSittings::finishGraded(const QString &uuid, const QString &mark)
{
    try {
        QSqlQuery query = m_db.runBound(grading::finishCall, { uuid, mark }, Rerun::Allowed);
        ServerGrade graded;
        if (query.next())
            graded = { query.value(0).toInt(), query.value(1).toString() };
        m_db.finishRead(query);
        return graded;
    } catch (const DatabaseError &) {
        // Refused as finished: by this very call, whose reply was lost, by the console, or by
        // the move of a kept row.
        if (single(m_db, grading::stateCall, { uuid }).toString() != finishedState)
            throw;
        return std::nullopt;
    }
}

ServerGrade GradedSittings::storedGrade(const QString &uuid) const
{
    ServerGrade stored { 0, single(m_db, storedMarkSql, { uuid }).toString() };
    for (const SittingAnswer &answer : answersOf(uuid))
        stored.right += answer.correct ? 1 : 0;
    return stored;
}

bool GradedSittings::storeResult(const QString &uuid, const ResultRow &row)
{
    return TableSittings::storeResultOn(m_db, uuid, row);
}

QList<UnstoredResult> GradedSittings::unstoredResults() const
{
    return TableSittings::unstoredResultsOn(m_db);
}

void GradedSittings::abandon(const QString &uuid)
{
    single(m_db, grading::abandonCall, { uuid });
}

std::optional<StoredSitting> GradedSittings::findInterrupted(
    const QString &surname, const QString &firstname, qint32 testid)
{
    StoredSitting sitting;
    {
        // Made again after a lost reply, it finds none: the first call claimed it. The
        // sitting is then offered again once it has not been seen for a while.
        QSqlQuery query
            = m_db.runBound(grading::interruptedCall, { surname, firstname, testid }, Rerun::Never);
        if (!query.next()) {
            m_db.finishRead(query);
            return std::nullopt;
        }
        sitting.uuid = query.value(0).toString();
        sitting.plan = query.value(1).toString();
        sitting.started = query.value(2).toDateTime().toUTC();
        sitting.extraMinutes = query.value(3).toInt();
        sitting.questionSeconds = query.value(4).toDouble();
        sitting.testMinutes = query.value(5).toDouble();
        sitting.questions = query.value(6).toInt();
        sitting.exam = query.value(7).toBool();
        m_db.finishRead(query);
    }
    if (sitting.exam)
        m_exam.insert(sitting.uuid);
    sitting.answers = answersOf(sitting.uuid);
    return sitting;
}

QList<SittingAnswer> GradedSittings::answersOf(const QString &uuid) const
{
    QSqlQuery query = m_db.runBound(grading::answersCall, { uuid }, Rerun::Allowed);
    QList<SittingAnswer> answers;
    while (query.next())
        answers << SittingAnswer { query.value(0).toInt(), query.value(1).value<qint32>(),
            optionalOf<qint64>(query.value(2)), optionalOf<int>(query.value(3)),
            query.value(4).toInt() != 0 };
    m_db.finishRead(query);
    return answers;
}
