#include "session/session.h"

#include "catalogue/database.h"
#include "catalogue/failuretext.h"
#include "catalogue/query.h"
#include "catalogue/resultspool.h"
#include "catalogue/resultstable.h"
#include "catalogue/sittingstore.h"
#include "catalogue/statements.h"
#include "common/failure.h"
#include "options/optionsfile.h"

#include <QDir>
#include <QSqlDriver>
#include <QThread>
#include <QTimer>

Session::Session(QString dataDir, QObject *parent)
    : QObject(parent)
    , m_dataDir(std::move(dataDir))
{
    createTimers();
}

Session::~Session() = default;

std::function<std::unique_ptr<Database>()> Session::openDatabase(const QString &dataDir)
{
    QThread *user = QThread::currentThread();
    return [dataDir, user] {
        auto database = std::make_unique<Database>(dataDir);
        SittingStore::requireWholeFile(*database);
        database->connection().driver()->moveToThread(user);
        return database;
    };
}

void Session::open(std::unique_ptr<Database> database)
{
    m_database = std::move(database);
    m_query = std::make_unique<Query>(*m_database);
    m_query->setSql(sql::allSubjects);
    m_query->open();
    m_run = new TestRun(*m_query, m_database->rowKey(), this);
    connectRun();
    m_sittings = std::make_unique<SittingStore>(*m_database);
    if (m_sittings->kept())
        m_run->keepSittingsIn(m_sittings.get());
    m_spool = std::make_unique<ResultSpool>(m_dataDir);
    m_spool->whenSetAside([this](const QString &keptAs) {
        // Told once the step that found the damage is over, not inside it.
        QTimer::singleShot(0, this, [this, keptAs] {
            emit message(
                QStringLiteral("Файл отложенных результатов повреждён, и результаты из него не "
                               "записаны. Он сохранён как %1; для новых результатов создан "
                               "новый файл.")
                    .arg(QDir::toNativeSeparators(keptAs)));
        });
    });
    m_results = new ResultsTable(*m_database, this);
    m_results->open();
    connect(
        m_results, &ResultsTable::readFailed, this,
        [this](const QString &text) { emit failed(text); }, Qt::QueuedConnection);
    removeLeftoverTemporaries(optionsPath());
}

QString Session::optionsPath() const
{
    return m_dataDir + QStringLiteral("/option.txt");
}

void Session::createTimers()
{
    const auto make = [this](const char *name, int intervalMs, void (Session::*handler)()) {
        auto *timer = new QTimer(this);
        timer->setObjectName(QLatin1String(name));
        timer->setInterval(intervalMs);
        connect(timer, &QTimer::timeout, this,
            [this, handler] { act([this, handler] { (this->*handler)(); }); });
        return timer;
    };
    m_time = make("time", 1000, &Session::timeTimer);
    m_time2 = make("time2", 60000, &Session::time2Timer);
    // A coarse timer of 20 s or more is only accurate to the second.
    for (QTimer *t : { m_time, m_time2 })
        t->setTimerType(Qt::PreciseTimer);
    m_retryTimer = make("retryTimer", retryIntervalMs, &Session::retryTick);
    m_noticeTimer = make("noticeTimer", noticeMs, &Session::noticeTick);
    m_heartbeat = make("heartbeat", heartbeatMs, &Session::heartbeatTick);
    m_reconnectTimer = make("reconnectTimer", reconnectMs, &Session::reconnectTick);
}

QTimer *Session::timer(const char *name) const
{
    return findChild<QTimer *>(QLatin1String(name), Qt::FindDirectChildrenOnly);
}

void Session::act(const std::function<void()> &step, Step what)
{
    sayFailure([this, &step, what] {
        try {
            step();
        } catch (const ConnectionLost &) {
            if (!waitForServer(what == Step::Answer))
                throw;
        }
    });
}

void Session::sayFailure(const std::function<void()> &step)
{
    try {
        step();
    } catch (const Failure &failure) {
        emit failed(failuretext::said(failure));
    } catch (const std::exception &e) {
        emit failed(QString::fromLocal8Bit(e.what()));
    }
}

bool Session::ask(const QString &text, const QString &yes, const QString &no)
{
    return m_asker && m_asker(text, yes, no);
}

void Session::takeCaptions(const QStringList &captions)
{
    m_quiz.capquestions = captions.value(0);
    m_quiz.capanswered = captions.value(1);
    m_quiz.capright = captions.value(2);
    m_quiz.capcurrent = captions.value(3);
}

void Session::showNames()
{
    emit viewShown(View::Names);
}

void Session::showResults()
{
    emit viewShown(View::Results);
}

void Session::leaveTest()
{
    // A start that failed at the options file may have started a countdown while "Готово"
    // was still enabled by the previous test: leaving must not let it finish a test out of
    // sight.
    m_time->stop();
    m_time2->stop();
    emit testLeft();
    emit viewShown(View::Names);
}

void Session::leave()
{
    // A test left this way is given up: its sitting is never offered to go on.
    sayFailure([this] { m_run->abandon(); });
    act([this] { storeKeptBeforeExit(); });
}

// The server could not be reached while a sitting runs: the notice shows, the countdowns stop
// and the session tries the server again every few seconds; an answer given goes once it is
// back. False when no sitting runs or begins: the error is then said as any other.
bool Session::waitForServer(bool answerPending)
{
    if (!m_run || !(m_run->runsSitting() || m_outage.pendingStart != StartStep::None))
        return false;
    m_outage.answerPending = m_outage.answerPending || answerPending;
    if (m_outage.on)
        return true;
    m_outage.on = true;
    m_outage.questionClock = m_time->isActive();
    m_outage.testClock = m_time2->isActive();
    m_run->standStill();
    for (QTimer *clock : { m_time, m_time2, m_heartbeat })
        clock->stop();
    emit answeringPaused(true);
    emit outageShown(Awaiting::Answer);
    m_reconnectTimer->start();
    return true;
}

// The test goes on where it stood, having lost neither an answer nor any time.
void Session::reconnectTick()
{
    m_database->reconnect();
    if (m_outage.pendingStart == StartStep::Whole) {
        endOutage();
        start();
        return;
    }
    try {
        // The first call once back tells the store that the test is alive again, or begins it.
        if (m_outage.pendingStart == StartStep::Options)
            takeOptionsAndBegin();
        else if (m_outage.pendingStart == StartStep::Begin)
            beginSitting();
        else
            m_run->heartbeat();
    } catch (const ConnectionLost &) {
        throw; // still out of reach
    } catch (const Failure &) {
        // Back, though the call was refused: the box says why, and the test goes on.
        if (m_outage.on)
            goOnOnceBack();
        throw;
    }
    goOnOnceBack();
}

void Session::goOnOnceBack()
{
    m_reconnectTimer->stop();
    emit outageHidden();
    m_run->goOnAfterOutage();
    // A countdown that the start set meanwhile counts from now as well.
    if (m_outage.questionClock || m_time->isActive())
        m_time->start(m_run->msToQuestionChange());
    if (m_outage.testClock || m_time2->isActive())
        m_time2->start(m_run->msToTestChange());
    m_heartbeat->start();
    emit answeringPaused(false);
    const bool answerPending = m_outage.answerPending;
    m_outage = {};
    if (answerPending)
        emit answerDue();
}

// Nothing waits for the server any more: it is back for a start made again, or a test that it
// refused once back is not taken.
void Session::endOutage()
{
    m_reconnectTimer->stop();
    if (!m_outage.on)
        return;
    m_outage = {};
    emit outageHidden();
    emit answeringPaused(false);
}
