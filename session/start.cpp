// The test start: the run takes the chosen test's questions in a random order and shows the
// first; the options file's switches set the limits and the verdict. A test cut short (a
// crash, a power cut, a killed program) goes on where it stopped instead, and a running
// sitting stays seen while its test runs, and an interrupted one while the person is asked
// whether to go on with it.
#include "session/session.h"

#include "catalogue/database.h"
#include "catalogue/failuretext.h"
#include "catalogue/roomoptions.h"
#include "catalogue/sittingstore.h"
#include "common/failure.h"
#include "options/optionsfile.h"

#include <QScopeGuard>
#include <QTimer>

namespace {

const QString testChangedText
    = QStringLiteral("Тест изменён после начала прерванного прохождения, продолжить его нельзя. "
                     "Прохождение закрыто, тест начнётся заново.");
const QString testTimeUp = QStringLiteral("Время, выделенное для решения теста вышло!");

QString resumeQuestion(const StoredSitting &sitting)
{
    return QStringLiteral("Продолжить прерванный тест? Отвечено вопросов: %1 из %2")
        .arg(sitting.answers.size())
        .arg(sitting.questions);
}

std::optional<double> limitOf(double value)
{
    return value > 0 ? std::optional<double>(value) : std::nullopt;
}

// A switch line and its number line. The number is converted only when the switch is on.
std::optional<double> readLimit(OptionLines &lines)
{
    const bool on = optionIsOn(lines.next());
    return optionLimit(on, lines.next());
}

} // namespace

// A server lost before the sitting began or was taken over makes the test wait for it, and
// the start goes again once it is back: the offer finds the same sitting, and what the person
// said to it stands. A begin lost waits by itself, and goes again with its key.
void Session::start()
{
    const auto decisionEnds = qScopeGuard([this] {
        if (m_outage.pendingStart != StartStep::Whole)
            m_resumeDecided.reset();
    });
    try {
        startChosen({ m_quiz.surname, m_quiz.firstname, m_quiz.subject, m_quiz.topic,
            m_quiz.testname, m_quiz.testid });
    } catch (const ConnectionLost &) {
        if (m_outage.pendingStart == StartStep::None) {
            m_outage.pendingStart = StartStep::Whole;
            emit viewShown(View::Test); // where the notice shows
        }
        throw;
    }
}

void Session::startChosen(const TestChoice &choice)
{
    if (resumeInterrupted(choice))
        return;
    emit viewShown(View::Test);
    m_run->start(choice);
    m_quiz.reccount = m_run->qtotal();
    emit countsShown();
    emit testBegun();
    takeOptionsAndBegin();
}

// The options, then the sitting's begin: a server lost while the options are read makes the test
// on screen wait for it, and both go again once it is back.
void Session::takeOptionsAndBegin()
{
    try {
        applyOptions();
    } catch (const ConnectionLost &) {
        m_outage.pendingStart = StartStep::Options;
        throw;
    } catch (const Failure &) {
        // The test can still be taken (after a finished one its buttons stay as they were).
        beginSitting();
        throw;
    }
    emit answerAwaited();
    beginSitting();
}

void Session::startTest(const TestChoice &choice)
{
    m_quiz.surname = choice.surname;
    m_quiz.firstname = choice.firstname;
    m_quiz.subject = choice.subject;
    m_quiz.topic = choice.topic;
    m_quiz.testname = choice.testname;
    m_quiz.testid = choice.testid;
    start();
}

void Session::answer(const QString &typed)
{
    m_run->answer(typed);
}

// The five lines of the options file: per-question limit, per-test limit, verdict display.
// The reader closes the file also when a line fails to convert; a limit read before the
// failing line is already in force. A grading room's options are its server's, which counts
// by them: the PC's own file does not count there.
void Session::applyOptions()
{
    OptionLines lines(m_database.get(), optionsPath());
    setLimit(TestRun::TimeLimit::Question, readLimit(lines));
    setLimit(TestRun::TimeLimit::Test, readLimit(lines));
    emit verdictShownInTest(optionIsOn(lines.next()));
}

// A limit that is on shows its countdown and starts its timer; one that is off is hidden and
// its timer stopped.
void Session::setLimit(TestRun::TimeLimit limit, std::optional<double> value)
{
    const bool question = limit == TestRun::TimeLimit::Question;
    if (question)
        m_run->setQuestionLimit(value);
    else
        m_run->setTestLimit(value);
    emit limitShown(limit, value.has_value());
    QTimer *timer = question ? m_time : m_time2;
    if (value)
        timer->start(question ? m_run->msToQuestionChange() : m_run->msToTestChange());
    else
        timer->stop();
}

// Kept from here on, with the limits as far as they were read: the step ends before the first
// question is painted. A server lost meanwhile makes the test wait for it, and the begin goes
// again once it is back; the store sends the same key, so that the server makes one sitting
// even when the first try reached it.
void Session::beginSitting()
{
    try {
        m_run->beginSitting();
    } catch (const ConnectionLost &) {
        m_outage.pendingStart = StartStep::Begin;
        throw;
    } catch (const Failure &) {
        leaveUnkeptTest();
        throw;
    }
    // The server's mode is known from here on.
    emit rightCountChanged();
    if (m_run->runsSitting())
        m_heartbeat->start();
}

// A test that its sitting cannot keep is not taken: the choice of the test shows again, as
// before "Готово", and the error box says why.
void Session::leaveUnkeptTest()
{
    endOutage();
    m_time->stop();
    m_time2->stop();
    emit viewShown(View::Choice);
}

bool Session::resumeInterrupted(const TestChoice &choice)
{
    if (!m_sittings->kept())
        return false;
    const auto interrupted = findInterrupted(choice);
    if (!interrupted)
        return false;
    if (!m_run->testUnchangedSince(choice, *interrupted)) {
        // Its answers stay with the sitting; the test starts afresh.
        m_sittings->abandon(interrupted->uuid);
        emit message(testChangedText);
        return false;
    }
    if (!askToResume(*interrupted)) {
        m_sittings->abandon(interrupted->uuid);
        return false;
    }
    emit viewShown(View::Test);
    emit testBegun();
    m_run->resume(choice, *interrupted);
    m_quiz.reccount = m_run->qtotal();
    emit questionCountShown();
    if (m_run->isFinished())
        return true; // every answer was kept: the completion has just been shown
    m_heartbeat->start();
    emit countsShown();
    // The limits the sitting began with, whatever the options file says now or fails to say:
    // its per-test deadline stays where it was.
    const auto sittingLimits = [this, &interrupted] {
        setLimit(TestRun::TimeLimit::Question, limitOf(interrupted->questionSeconds));
        setLimit(TestRun::TimeLimit::Test, limitOf(interrupted->testMinutes));
    };
    try {
        applyOptions();
    } catch (const Failure &) {
        sittingLimits();
        throw;
    }
    sittingLimits();
    emit answerAwaited();
    if (const auto verdict = m_run->lastVerdict())
        emit previousVerdict(*verdict);
    return true;
}

// The sitting to offer. One that the person chose to go on with before the server was lost
// is still held for the lost connection until the server lets it go, at the latest once it has
// not been seen for a while: the start waits for it meanwhile rather than begin a second one.
std::optional<StoredSitting> Session::findInterrupted(const TestChoice &choice)
{
    auto interrupted = m_sittings->findInterrupted(choice.surname, choice.firstname, choice.testid);
    if (!interrupted && m_resumeDecided && m_resumeDecided->resume
        && !m_resumeDecided->released.hasExpired())
        throw ConnectionLost(QStringLiteral("the sitting %1 is still held for a lost connection")
                                 .arg(m_resumeDecided->uuid));
    return interrupted;
}

bool Session::askToResume(const StoredSitting &interrupted)
{
    if (m_resumeDecided && m_resumeDecided->uuid == interrupted.uuid)
        return m_resumeDecided->resume;
    m_sittingOnOffer = interrupted.uuid;
    m_heartbeat->start();
    const auto offerEnds = qScopeGuard([this] {
        m_sittingOnOffer.clear();
        m_heartbeat->stop();
    });
    m_resumeDecided = ResumeDecision { interrupted.uuid,
        ask(resumeQuestion(interrupted), QStringLiteral("Да"), QStringLiteral("Нет")),
        QDeadlineTimer(std::chrono::seconds(SittingStore::interruptedAfterSeconds + 5)) };
    return m_resumeDecided->resume;
}

void Session::heartbeatTick()
{
    m_heartbeat->stop();
    const auto keepsSittingSeen
        = [this] { return m_run->runsSitting() || !m_sittingOnOffer.isEmpty(); };
    if (!keepsSittingSeen())
        return;
    // One box for a failed beat, and no second beat while it is open; the beats go on once it
    // is closed, so that no other copy takes the sitting for an interrupted one.
    const auto beatAgain = qScopeGuard([this, keepsSittingSeen] {
        if (keepsSittingSeen())
            m_heartbeat->start();
    });
    try {
        if (m_run->runsSitting())
            m_run->heartbeat();
        else
            m_sittings->heartbeat(m_sittingOnOffer);
    } catch (const ConnectionLost &) {
        // The test waits for the server; an offer stays open, and what the person decides
        // meets the loss and waits for it then.
        if (m_run->runsSitting())
            throw;
    } catch (const Failure &failure) {
        emit failed(failuretext::said(failure));
    }
}

// The next tick comes when the text is next to change, so that a deadline is never missed by
// a tick that came a little early.
void Session::timeTimer()
{
    m_run->tickQuestion();
    if (m_time->isActive())
        m_time->setInterval(m_run->msToQuestionChange());
}

void Session::time2Timer()
{
    m_run->tickTest();
    if (m_time2->isActive())
        m_time2->setInterval(m_run->msToTestChange());
}

// Each question's countdown counts from the moment it shows.
void Session::questionShownAt(int position)
{
    if (position > 1 && m_time->isActive())
        m_time->start(m_run->msToQuestionChange());
}

// A countdown ran out: the question on screen is judged as wrong (after the message, for the
// whole test's time).
void Session::timeRanOut(TestRun::TimeLimit limit)
{
    if (limit == TestRun::TimeLimit::Test) {
        // The per-question countdown goes on while the message is open and may complete the
        // test meanwhile.
        emit message(testTimeUp);
        if (!m_run->endAtTestTimeOut())
            return;
    }
    emit answerDue();
}

void Session::connectRun()
{
    connect(m_run, &TestRun::questionShown, this,
        [this](int position, const QString &) { questionShownAt(position); });
    connect(
        m_run, &TestRun::timedOut, this, [this](TestRun::TimeLimit limit) { timeRanOut(limit); });
    // A failure to store the row is said here: no exception leaves a slot.
    connect(m_run, &TestRun::finished, this,
        [this](const ResultRow &row) { sayFailure([this, &row] { complete(row); }); });
}
