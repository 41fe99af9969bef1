#pragma once

#include "run/testrun.h"
#include "session/quizstate.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class Database;
class Query;
class QTimer;
class ResultSpool;
class ResultsTable;
class SittingStore;
struct ResultRow;
struct StoredSitting;

// One person's use of the program at a PC, without widgets: the database and what reads and
// stores through it, the names and the test chosen, the run of a test, the options, the
// result's way to res (or to the spool while res refuses it), the server lost and found again
// during a test, and the timers of all of it. The window forwards what the person does to
// the slots and shows what the signals say.
//
// A slot throws Failure (ConnectionLost when the server is out of reach) for the window's
// guard, act(), to show. What the session starts itself, a timer's tick or a run's finish,
// it runs through act() too.
class Session : public QObject
{
    Q_OBJECT

public:
    // The main window's five views, in the order of their names there (vid1 ... vid5).
    enum class View { Choice, Test, Names, Results, Options };
    enum class ChoiceStep { Subject, Topic, Test };
    // What waits for the server while it cannot be reached.
    enum class Awaiting { Answer, Result };
    // What a step that is run through act() was doing: an answer goes again once the server
    // is back.
    enum class Step { Other, Answer };

    // The options view's five controls, as the options file keeps them.
    struct Options
    {
        bool questionLimit = false;
        QString secondsPerQuestion;
        bool testLimit = false;
        QString minutesPerTest;
        bool showVerdict = false;
        bool operator==(const Options &) const = default;
    };

    // Asks the person a question with two answers; true for yes.
    using Asker = std::function<bool(const QString &text, const QString &yes, const QString &no)>;

    static constexpr int heartbeatMs = 5000;
    static constexpr int reconnectMs = 2000;
    static constexpr int retryIntervalMs = 3000;
    static constexpr int retryWaitMs = 250;
    static constexpr int noticeMs = 5000;

    // The session of the data directory dataDir; opens nothing yet.
    explicit Session(QString dataDir, QObject *parent = nullptr);
    ~Session() override;

    // Takes the database opened on dataDir (see openDatabase()) and opens the query, the
    // results table, the sitting store and the spool on it. Throws Failure.
    void open(std::unique_ptr<Database> database);
    // The database of dataDir, for open(): it may be opened on another thread, and is handed
    // over to the thread that called this. Throws Failure.
    static std::function<std::unique_ptr<Database>()> openDatabase(const QString &dataDir);
    bool isOpen() const { return m_database != nullptr; }
    const QString &dataDir() const { return m_dataDir; }
    // The options file inside the data directory.
    QString optionsPath() const;

    // Runs a step of the person's or of the session's own; an error it does not catch is said
    // by failed(). A server lost during a sitting makes the test wait for it instead: the
    // notice shows, and an answer given then is asked for again (answerDue()) once it is back.
    void act(const std::function<void()> &step, Step what = Step::Other);
    // The question to ask when a sitting or a result is at stake; without one, every answer
    // is no.
    void setAsker(Asker asker) { m_asker = std::move(asker); }

    const QuizState &quiz() const { return m_quiz; }
    // The status bar's four captions, which the counts are shown after.
    void takeCaptions(const QStringList &captions);
    TestRun &run() const { return *m_run; }
    ResultsTable &results() const { return *m_results; }
    ResultSpool &spool() const { return *m_spool; }
    // The test chosen without the choice view's steps, as "Готово" of that view starts it.
    void startTest(const TestChoice &choice);

    // The timers by their names: time, time2, retryTimer, noticeTimer, heartbeat and
    // reconnectTimer.
    QTimer *timer(const char *name) const;

    // The options as the options view shows them from the file (a grading room's from its
    // server), read a line at a time into shown: a line that cannot be read or converted
    // stops there, and the options after it keep what they were. Throws Failure.
    void readOptions(Options &shown) const;
    // "По умолчанию".
    static Options defaultOptions();

public slots:
    // Subjects for the choice view. False when there is none, which message() says.
    bool loadSubjects();
    // "Готово" of the name view.
    void enterNames(const QString &surname, const QString &firstname);
    // A "Выбрать" of the choice view with the text of its list.
    void choose(ChoiceStep step, const QString &text);
    // "Готово" of the choice view: the chosen test starts, or its interrupted sitting goes on.
    void start();
    // "следующий" with the number typed.
    void answer(const QString &typed);
    // "Готово" of the test view.
    void leaveTest();
    // "Выход": a test left this way is given up, and the kept rows are stored first.
    void leave();
    void showNames();
    void showResults();
    void showOptions(Options &shown);
    void saveOptions(const Options &options);
    // The kept rows: at start-up, before the program ends, and before a signal ends it.
    void storeKeptAtStart();
    void storeKeptBeforeExit();
    void storeKeptOnSignal();
    // Reads res again, so that the results list every stored row.
    void reopenResults();

signals:
    void viewShown(Session::View view);
    // A plain message for the person, shown before the step goes on.
    void message(const QString &text);
    // An error that a step did not catch.
    void failed(const QString &text);
    void listFilled(Session::ChoiceStep list, const QStringList &names);
    void stepChosen(Session::ChoiceStep step);
    // The test (or its interrupted sitting) has begun: no menu while it runs.
    void testBegun();
    // The counts of the run are known: all of them, or only the question count.
    void questionCountShown();
    void countsShown();
    void rightCountChanged();
    void limitShown(TestRun::TimeLimit limit, bool on);
    void verdictShownInTest(bool shown);
    // The verdict on the answer given before an interrupted sitting stopped.
    void previousVerdict(bool right);
    // The question is on screen, awaiting an answer.
    void answerAwaited();
    void testCompleted(const ResultRow &row);
    void gradedByServer(const QString &mark);
    void countdownsEnded();
    void testLeft();
    // The question on screen is to be judged now, with what the answer field holds.
    void answerDue();
    // The results table has been read again.
    void resultsReopened();
    // A kept row was stored, and a few seconds later the notice ends.
    void resultSaved();
    void savedNoticeEnded();
    void outageShown(Session::Awaiting what);
    void outageHidden();
    void answeringPaused(bool paused);

private:
    void createTimers();
    void connectRun();
    // Runs a step; an error it does not catch is said by failed().
    void sayFailure(const std::function<void()> &step);
    // The choice.
    void fill(ChoiceStep list);
    // The start.
    void startChosen(const TestChoice &choice);
    std::optional<StoredSitting> findInterrupted(const TestChoice &choice);
    void applyOptions();
    void setLimit(TestRun::TimeLimit limit, std::optional<double> value);
    void takeOptionsAndBegin();
    void beginSitting();
    void leaveUnkeptTest();
    bool resumeInterrupted(const TestChoice &choice);
    bool askToResume(const StoredSitting &interrupted);
    bool ask(const QString &text, const QString &yes, const QString &no);
    // The countdowns and the time-outs.
    void questionShownAt(int position);
    void timeRanOut(TestRun::TimeLimit limit);
    void timeTimer();
    void time2Timer();
    void heartbeatTick();
    // The completion and the result's way.
    void complete(const ResultRow &row);
    void storeFinished(const ResultRow &row);
    void keepForLater(const ResultRow &row, const class DatabaseError &refused);
    int storeKept(int waitMs);
    void stopCountdowns();
    void retryTick();
    void noticeTick();
    // The server lost and found again.
    bool waitForServer(bool answerPending);
    void reconnectTick();
    void goOnOnceBack();
    void endOutage();

    QString m_dataDir;
    Asker m_asker;
    QuizState m_quiz;
    std::unique_ptr<Database> m_database;
    std::unique_ptr<Query> m_query;
    ResultsTable *m_results = nullptr;
    std::unique_ptr<SittingStore> m_sittings;
    std::unique_ptr<ResultSpool> m_spool;
    TestRun *m_run = nullptr;
    QString m_sittingOnOffer;
    // What the person said to the offer of an interrupted sitting, kept while the start waits
    // for the server: the start made again once it is back does not ask twice.
    struct ResumeDecision
    {
        QString uuid;
        bool resume = false;
        // By then the server has let go of the sitting whatever connection held it: once it
        // has not been seen for a while, or once it has ended elsewhere.
        QDeadlineTimer released;
    };
    std::optional<ResumeDecision> m_resumeDecided;

    // What of a start goes again once the server is back: all of it, from the offer of an
    // interrupted sitting; the options and the sitting's begin of the test on screen; or the
    // begin alone, with its key.
    enum class StartStep { None, Whole, Options, Begin };
    struct Outage
    {
        bool on = false;
        StartStep pendingStart = StartStep::None;
        bool answerPending = false; // "следующий" was pressed: the answer goes once back
        bool questionClock = false; // the countdowns that ran, to run again once back
        bool testClock = false;
    };
    Outage m_outage;

    QTimer *m_time = nullptr; // per-question countdown
    QTimer *m_time2 = nullptr; // per-test countdown
    // Tries the kept result rows again while any wait; a short wait for locks, so that the
    // window stays responsive while another program holds res.
    QTimer *m_retryTimer = nullptr;
    QTimer *m_noticeTimer = nullptr; // ends the notice that a kept row was stored
    // Tells the sitting store that the running test is alive, and takes the extra time
    // granted meanwhile.
    QTimer *m_heartbeat = nullptr;
    // While the server cannot be reached during a test, the program tries it this often.
    QTimer *m_reconnectTimer = nullptr;
};
