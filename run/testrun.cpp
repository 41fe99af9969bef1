#include "run/testrun.h"

#include "catalogue/query.h"
#include "catalogue/statements.h"
#include "options/intparse.h"
#include "run/gradetext.h"
#include "run/random.h"
#include "run/shuffle.h"

namespace {

constexpr qint64 secondMs = 1000;
constexpr qint64 minuteMs = 60 * secondMs;

// The step of a countdown in which `elapsed` lies: 0 for the first step, and so on.
qint64 stepsDone(qint64 elapsed, qint64 step)
{
    return elapsed < 0 ? 0 : elapsed / step;
}

int msToNextStep(qint64 elapsed, qint64 step)
{
    return static_cast<int>(elapsed < 0 ? step : step - elapsed % step);
}

QString answersStatement(const QString &answerKey)
{
    // The design's statement for a question's answers, with the key of each answer row.
    return QStringLiteral("select %1 as answerkey, * from otvet where Id_v=:numb").arg(answerKey);
}

} // namespace

TestRun::TestRun(Query &query, QString answerKey, QObject *parent)
    : QObject(parent)
    , m_query(query)
    , m_answerKey(std::move(answerKey))
    , m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
}

void TestRun::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

qint64 TestRun::now() const
{
    return m_clock().toMSecsSinceEpoch();
}

void TestRun::start(const TestChoice &choice)
{
    // Nothing of the previous test guards this one against a time-out or a completion.
    m_finished = false;
    m_timedOut = false;
    m_testTimeOutTaken = false;
    m_extraMinutes = 0;
    m_choice = choice;
    rng::reseed();

    m_query.setSql(sql::questionNumbers);
    m_query.setInteger(QStringLiteral("id"), choice.testid);
    m_order.assign(1, 0);
    m_query.appendIntegers(QStringLiteral("number"), m_order);
    const auto n = static_cast<qint32>(m_order.size() - 1);
    shuffleOrder(m_order, n);
    // Every question's arrangement is drawn now, so that the run is whole from its start.
    m_arrangements.assign(m_order.size(), Arrangement {});
    for (qint32 position = 2; position <= n; ++position)
        m_arrangements[position] = drawArrangement();

    m_qcurrent = 1;
    m_rightcount = 0;
    m_startedAt = now();
    m_questionShownAt = m_startedAt;
    loadQuestion(n > 0 ? m_order[1] : 0);
    loadAnswers();
    emit answersPlaced(m_answers);
    m_firstdone = 0;
    // The questions were just counted in reading their numbers.
    m_qtotal = n;
}

void TestRun::setQuestionLimit(std::optional<double> seconds)
{
    m_questionLimitOn = seconds.has_value();
    if (!seconds)
        return;
    m_questionSeconds = *seconds;
    emit questionCountdown(QString::number(questionSecondsLeft()));
}

void TestRun::setTestLimit(std::optional<double> minutes)
{
    m_testLimitOn = minutes.has_value();
    if (!minutes)
        return;
    m_testMinutes = *minutes;
    emit testCountdown(QString::number(testMinutesLeft()));
}

void TestRun::loadQuestion(qint32 number)
{
    m_query.setSql(sql::oneQuestion);
    m_query.setInteger(QStringLiteral("id"), m_choice.testid);
    m_query.setInteger(QStringLiteral("numb"), number);
    m_query.open();
    emit questionShown(m_qcurrent, m_query.asText(QStringLiteral("name")));
    m_qid = m_query.asInteger(QStringLiteral("id"));
    m_wrightstored = m_query.asInteger(QStringLiteral("wright"));
}

// The first three answer rows of the question on screen; past the last row the last one
// repeats.
void TestRun::loadAnswers()
{
    m_query.setSql(answersStatement(m_answerKey));
    m_query.setInteger(QStringLiteral("numb"), m_qid);
    m_query.open();
    for (int k = 0; k < 3; ++k) {
        if (k > 0)
            m_query.next();
        m_answers[k] = m_query.asText(QStringLiteral("name"));
        m_answerKeys[k] = m_query.asInteger(QStringLiteral("answerkey"));
    }
}

void TestRun::answer(const QString &typed)
{
    // The first question stands in stored order, so its right answer is where it is stored.
    if (m_firstdone == 0) {
        m_rightpos = m_wrightstored;
        m_firstdone = 1;
    }
    const qint32 given = toInteger(typed);
    const bool right = !m_timedOut && given == m_rightpos;
    m_timedOut = false;
    if (right)
        ++m_rightcount;
    emit judged(right);
    if (m_qcurrent == m_qtotal) {
        complete();
        return;
    }
    showNextQuestion();
}

void TestRun::showNextQuestion()
{
    ++m_qcurrent;
    m_questionShownAt = now();
    // The per-question countdown starts again from the full allowance, also while off.
    emit questionCountdown(numberText(m_questionSeconds));

    // Past the positions the start filled there is no question number (the engine then
    // finds no question).
    const bool filled = static_cast<std::size_t>(m_qcurrent) < m_order.size();
    loadQuestion(filled ? m_order[m_qcurrent] : 0);
    loadAnswers();
    const Arrangement drawn = filled ? m_arrangements[m_qcurrent] : drawArrangement();
    m_rightpos = drawn.rightpos;
    m_swapflag = drawn.swapflag;
    if (const auto shown = placeAnswers(
            m_rightpos, m_wrightstored, m_swapflag, m_answers[0], m_answers[1], m_answers[2]))
        emit answersPlaced({ (*shown)[0], (*shown)[1], (*shown)[2] });
}

void TestRun::complete()
{
    // Marked first, so that neither a time-out under way nor a failure of the window's
    // storing can lead to a second completion of this test.
    m_finished = true;
    m_grade = gradeOf(m_rightcount, m_qcurrent);
    m_row = { m_choice.surname, m_choice.firstname, numberText(m_grade), m_choice.subject,
        m_choice.topic, m_choice.testname, m_clock().toLocalTime().date() };
    emit finished(m_row);
}

qint64 TestRun::questionElapsed() const
{
    return now() - m_questionShownAt;
}

qint64 TestRun::testElapsed() const
{
    return now() - m_startedAt;
}

// The design's countdown shows N, N-1, ..., 0 for one second each and ends the question on
// the next tick: so the deadline lies N+1 seconds after the question was shown. A negative
// allowance runs on below zero and never ends a question.
qint64 TestRun::questionSecondsLeft() const
{
    const auto allowance = static_cast<qint64>(m_questionSeconds);
    const qint64 left = allowance - stepsDone(questionElapsed(), secondMs);
    return allowance >= 0 ? std::max<qint64>(left, 0) : left;
}

// M minutes show M, ..., 1 for one minute each; the test ends M minutes after its start.
// An allowance below one minute never ends the test.
qint64 TestRun::testMinutesLeft() const
{
    const qint64 allowance = static_cast<qint64>(m_testMinutes) + m_extraMinutes;
    const qint64 left = allowance - stepsDone(testElapsed(), minuteMs);
    return m_testMinutes >= 1 ? std::max<qint64>(left, 0) : left;
}

void TestRun::tickQuestion()
{
    if (m_finished || !m_questionLimitOn)
        return;
    emit questionCountdown(QString::number(questionSecondsLeft()));
    const bool ends = m_questionSeconds >= 0
        && questionElapsed() >= (static_cast<qint64>(m_questionSeconds) + 1) * secondMs;
    if (!ends || m_timedOut)
        return;
    m_rightpos = 0;
    m_firstdone = 1;
    m_timedOut = true;
    emit timedOut(TimeLimit::Question);
}

void TestRun::tickTest()
{
    if (m_finished || !m_testLimitOn || m_testTimeOutTaken)
        return;
    emit testCountdown(QString::number(testMinutesLeft()));
    const bool ends = m_testMinutes >= 1
        && testElapsed() >= (static_cast<qint64>(m_testMinutes) + m_extraMinutes) * minuteMs;
    if (!ends)
        return;
    m_testTimeOutTaken = true;
    emit timedOut(TimeLimit::Test);
}

bool TestRun::endAtTestTimeOut()
{
    if (m_finished)
        return false;
    m_qcurrent = m_qtotal;
    m_rightpos = 0;
    m_firstdone = 1;
    m_timedOut = true;
    return true;
}

int TestRun::msToQuestionChange() const
{
    return msToNextStep(questionElapsed(), secondMs);
}

int TestRun::msToTestChange() const
{
    return msToNextStep(testElapsed(), minuteMs);
}
