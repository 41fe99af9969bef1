// The rules of a test run on the run model alone: the start, the answer check, the
// completion and both time limits, over real data files, with a clock that the test moves.
#include "catalogue/database.h"
#include "catalogue/query.h"
#include "catalogue/sittingstore.h"
#include "common/failure.h"
#include "run/random.h"
#include "run/testrun.h"
#include "support/fixture.h"

#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <set>

namespace {

const QDateTime startTime(QDate(2026, 3, 2), QTime(23, 59, 30), Qt::UTC);

// A run over the test testId that records what it shows, on a clock the test moves.
struct Watched
{
    Watched(Query &query, const QString &rowKey, int testId)
        : testId(testId)
        , run(query, rowKey)
    {
        run.setClock([this] { return now; });
        QObject::connect(&run, &TestRun::questionShown, &run,
            [this](int, const QString &text) { question = text; });
        QObject::connect(
            &run, &TestRun::answersPlaced, &run, [this](const QStringList &t) { shown = t; });
        QObject::connect(
            &run, &TestRun::questionCountdown, &run, [this](const QString &t) { secondsLeft = t; });
        QObject::connect(
            &run, &TestRun::testCountdown, &run, [this](const QString &t) { minutesLeft = t; });
        QObject::connect(&run, &TestRun::timedOut, &run,
            [this](TestRun::TimeLimit limit) { timeOuts << limit; });
        QObject::connect(
            &run, &TestRun::finished, &run, [this](const ResultRow &row) { rows << row; });
    }
    TestChoice choice() const
    {
        return { "Иванов", "Иван", "Физика", "Механика", "Кинематика", testId };
    }
    void start() { run.start(choice()); }
    int shownNumber() const { return question.section(QLatin1Char(' '), 1).toInt(); }
    // Where the right answer of the question on screen stands (see DataDir::addSimpleTest).
    int rightPosition() const
    {
        return int(shown.indexOf(question + QStringLiteral(" ответ %1").arg(1 + shownNumber() % 3)))
            + 1;
    }
    int wrongPosition() const { return rightPosition() % 3 + 1; }
    void answerRight() { run.answer(QString::number(rightPosition())); }
    void answerWrong() { run.answer(QString::number(wrongPosition())); }
    void wait(qint64 ms) { now = now.addMSecs(ms); }

    int testId;
    QDateTime now = startTime;
    TestRun run;
    QString question;
    QStringList shown;
    QString secondsLeft;
    QString minutesLeft;
    QList<TestRun::TimeLimit> timeOuts;
    QList<ResultRow> rows;
};

int makeTest(DataDir &dir, int questions, bool keepsSittings)
{
    if (keepsSittings)
        dir.addSittingTables();
    return dir.addSimpleTest("Физика", "Механика", "Кинематика", questions);
}

// A test of n questions "Вопрос k" (right answer: stored answer 1 + k % 3) in data files,
// with or without the sitting tables.
struct TestData
{
    TestData(int questions, bool keepsSittings)
        : chosenTest(makeTest(dir, questions, keepsSittings))
    {
    }

    DataDir dir;
    int chosenTest;
    Database db { dir.data() };
    Query query { db };
};

// That test and a run over it.
struct Model : TestData, Watched
{
    explicit Model(int questions, bool keepsSittings = false)
        : TestData(questions, keepsSittings)
        , Watched(query, db.rowKey(), chosenTest)
    {
    }
};
// A test in data files that keep sittings, the store over them, and a run that keeps its
// sitting there; restart() makes a second run over the same files, as the program started
// again after a crash, and takes up the interrupted sitting.
struct Kept : Model
{
    explicit Kept(int questions)
        : Model(questions, true)
    {
        run.keepSittingsIn(&store);
    }
    void startKept()
    {
        start();
        run.beginSitting();
    }
    // The sitting's last sign of life lies further back than an interruption needs.
    void crash()
    {
        dir.exec("sitting",
            "update sitting set seen = strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-60 seconds')");
    }
    Watched &restart()
    {
        crash();
        restarted = std::make_unique<Watched>(query, db.rowKey(), testId);
        restarted->run.keepSittingsIn(&store);
        const auto interrupted = store.findInterrupted("Иванов", "Иван", testId);
        if (!interrupted)
            qFatal("no interrupted sitting");
        stored = *interrupted;
        restarted->now = stored.started.addMSecs(restartAfterMs);
        restarted->run.resume(restarted->choice(), stored);
        return *restarted;
    }
    QList<QStringList> answers() const
    {
        return dir.rows("sitting_answer",
            "select position, question, answer, typed, correct from sitting_answer "
            "order by position");
    }
    // The text of the answer row a kept answer names.
    QString answerText(const QString &key) const
    {
        return dir.rows("otvet", "select name from otvet where rowid = " + key).value(0).value(0);
    }

    SittingStore store { db };
    std::unique_ptr<Watched> restarted;
    StoredSitting stored;
    qint64 restartAfterMs = 0;
};

} // namespace

Q_DECLARE_METATYPE(TestRun::TimeLimit)

class TestTestRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale::c());
        rng::setSeedSource([seed = quint64(0)]() mutable { return ++seed; });
    }
    void cleanupTestCase() { rng::setSeedSource({}); }

    void startShowsFirstQuestionAsStored();
    void answersJudgedAndCounted_data();
    void answersJudgedAndCounted();
    void nonIntegerAnswerChangesNothing();
    void everyArrangementComesUp();
    void finishedRow();
    void questionDeadline_data();
    void questionDeadline();
    void questionCountdownStartsAgainForEachQuestion();
    void testDeadline_data();
    void testDeadline();
    void testTimeOutWhileCompleting();
    void secondStartIsClean();

    void everyAnswerKeptAsGiven();
    void resumeRebuildsTheRun_data();
    void resumeRebuildsTheRun();
    void resumeWithEveryAnswerKeptCompletes();
    void resumedDeadlineCountsFromTheFirstStart_data();
    void resumedDeadlineCountsFromTheFirstStart();
    void extraTimeMovesTheDeadline();
    void abandonedSittingStoresNothing();
    void damagedPlanIsRefused();
};

// The order holds every question once; question 1 shows its answers in stored order, the
// question on screen is the first of the order, and nothing is judged yet.
void TestTestRun::startShowsFirstQuestionAsStored()
{
    Model m(7);
    QSignalSpy shownSpy(&m.run, &TestRun::questionShown);
    m.start();
    QCOMPARE(m.run.qtotal(), 7);
    QCOMPARE(m.run.qcurrent(), 1);
    QCOMPARE(m.run.rightcount(), 0);
    QCOMPARE(m.run.firstdone(), 0);
    const std::vector<qint32> &order = m.run.order();
    QCOMPARE(std::set<qint32>(order.begin() + 1, order.end()),
        std::set<qint32>({ 1, 2, 3, 4, 5, 6, 7 }));
    QCOMPARE(shownSpy.size(), 1);
    QCOMPARE(shownSpy[0][0].toInt(), 1);
    QCOMPARE(m.question, QStringLiteral("Вопрос %1").arg(order[1]));
    QCOMPARE(m.shown,
        QStringList({ m.question + " ответ 1", m.question + " ответ 2", m.question + " ответ 3" }));
}

void TestTestRun::answersJudgedAndCounted_data()
{
    QTest::addColumn<QString>("answers"); // r right, w wrong, 0 or 7: that number typed
    QTest::addColumn<QString>("mark");
    QTest::newRow("all right") << "rrrr"
                               << "5";
    QTest::newRow("none right") << "wwww"
                                << "0";
    QTest::newRow("3 of 4") << "rrwr"
                            << "3.75";
    QTest::newRow("numbers outside 1..3 are wrong") << "r07r"
                                                    << "2.5";
}

// Each answer is judged against where the right answer stands on screen, the first
// question's by its stored place; the count and the grade follow.
void TestTestRun::answersJudgedAndCounted()
{
    QFETCH(QString, answers);
    QFETCH(QString, mark);
    Model m(4);
    QSignalSpy judged(&m.run, &TestRun::judged);
    m.start();
    int right = 0;
    for (int k = 0; k < answers.size(); ++k) {
        const QChar given = answers[k];
        if (given == u'r')
            m.answerRight();
        else if (given == u'w')
            m.answerWrong();
        else
            m.run.answer(QString(given));
        right += given == u'r';
        QCOMPARE(judged.size(), k + 1);
        QCOMPARE(judged.last()[0].toBool(), given == u'r');
        QCOMPARE(m.run.rightcount(), right);
        QCOMPARE(m.run.isFinished(), k == answers.size() - 1);
    }
    QCOMPARE(m.rows.size(), 1);
    QCOMPARE(m.rows[0].mark, mark);
}

// Only the first check is made: the question, the counts and the position stay.
void TestTestRun::nonIntegerAnswerChangesNothing()
{
    Model m(3);
    m.start();
    const QString question = m.question;
    QSignalSpy judged(&m.run, &TestRun::judged);
    try {
        m.run.answer(QStringLiteral("2 "));
        QFAIL("no failure");
    } catch (const Failure &failure) {
        QCOMPARE(failure.text(), QStringLiteral("'2 ' is not a valid integer value"));
    }
    QCOMPARE(judged.size(), 0);
    QCOMPARE(m.question, question);
    QCOMPARE(m.run.qcurrent(), 1);
    QCOMPARE(m.run.firstdone(), 1);
    m.answerRight();
    QCOMPARE(m.run.rightcount(), 1);
    QCOMPARE(m.run.qcurrent(), 2);
}

// Over many questions each of the six arrangements comes up, and the right answer always
// stands where the run says it does.
void TestTestRun::everyArrangementComesUp()
{
    Model m(61);
    m.start();
    std::set<QStringList> arrangements;
    for (int k = 1; k < 61; ++k) {
        m.answerRight();
        QCOMPARE(m.rightPosition(), m.run.rightpos());
        QStringList byStoredNumber;
        for (const QString &text : m.shown)
            byStoredNumber << text.right(1);
        arrangements.insert(byStoredNumber);
    }
    QCOMPARE(arrangements.size(), std::size_t(6));
    m.answerRight();
    QCOMPARE(m.rows[0].mark, QStringLiteral("5"));
}

// The row holds the names and the choice as given at the start, the grade's text and the
// local date of the completion by the run's clock, not of its start.
void TestTestRun::finishedRow()
{
    Model m(3);
    m.start();
    m.answerRight();
    m.answerWrong();
    m.wait(60 * 1000);
    m.answerRight();
    QCOMPARE(m.rows.size(), 1);
    const ResultRow &row = m.rows[0];
    QCOMPARE(row.sirname, QStringLiteral("Иванов"));
    QCOMPARE(row.name, QStringLiteral("Иван"));
    QCOMPARE(row.mark, QStringLiteral("3.33333333333333"));
    QCOMPARE(row.predmet, QStringLiteral("Физика"));
    QCOMPARE(row.tema, QStringLiteral("Механика"));
    QCOMPARE(row.nazvanie, QStringLiteral("Кинематика"));
    QCOMPARE(row.datetest, m.now.toLocalTime().date());
    QCOMPARE(m.run.finishedRow().mark, row.mark);
}

void TestTestRun::questionDeadline_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("typed");
    QTest::newRow("15 s, right number in the field") << 15 << "r";
    QTest::newRow("1 s, 0 in the field") << 1 << "0";
    QTest::newRow("0 s") << 0 << "r";
}

// N seconds show N, ..., 0 and the question ends N+1 seconds after it showed, once, as a
// wrong answer whatever the field holds.
void TestTestRun::questionDeadline()
{
    QFETCH(int, seconds);
    QFETCH(QString, typed);
    Model m(3);
    m.start();
    m.run.setQuestionLimit(seconds);
    QCOMPARE(m.secondsLeft, QString::number(seconds));
    for (int left = seconds; left >= 0; --left) {
        m.run.tickQuestion();
        QCOMPARE(m.secondsLeft, QString::number(left));
        QVERIFY(m.timeOuts.isEmpty());
        m.wait(999);
        m.run.tickQuestion();
        QVERIFY(m.timeOuts.isEmpty());
        QCOMPARE(m.run.msToQuestionChange(), 1);
        m.wait(1);
    }
    m.run.tickQuestion();
    QCOMPARE(m.timeOuts, QList<TestRun::TimeLimit>({ TestRun::TimeLimit::Question }));
    QCOMPARE(m.secondsLeft, QStringLiteral("0"));
    m.wait(5000);
    m.run.tickQuestion();
    QCOMPARE(m.timeOuts.size(), 1);

    m.run.answer(typed == u'r' ? QString::number(m.rightPosition()) : typed);
    QCOMPARE(m.run.rightcount(), 0);
    QCOMPARE(m.run.qcurrent(), 2);
    QCOMPARE(m.secondsLeft, QString::number(seconds));
    m.answerRight();
    QCOMPARE(m.run.rightcount(), 1);
}

// A later question's countdown counts from the moment it showed, and an allowance below
// zero runs on below zero without ending anything.
void TestTestRun::questionCountdownStartsAgainForEachQuestion()
{
    Model m(3);
    m.start();
    m.run.setQuestionLimit(10);
    m.wait(7300);
    m.answerRight();
    QCOMPARE(m.secondsLeft, QStringLiteral("10"));
    QCOMPARE(m.run.msToQuestionChange(), 1000);
    m.wait(10999);
    m.run.tickQuestion();
    QCOMPARE(m.secondsLeft, QStringLiteral("0"));
    QVERIFY(m.timeOuts.isEmpty());
    m.wait(1);
    m.run.tickQuestion();
    QCOMPARE(m.timeOuts.size(), 1);

    Model below(2);
    below.start();
    below.run.setQuestionLimit(-3);
    below.wait(100 * 1000);
    below.run.tickQuestion();
    QCOMPARE(below.secondsLeft, QStringLiteral("-103"));
    QVERIFY(below.timeOuts.isEmpty());
}

void TestTestRun::testDeadline_data()
{
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("answeredFirst");
    QTest::addColumn<QString>("mark");
    QTest::newRow("1 minute, on question 1") << 1 << 0 << "0";
    QTest::newRow("45 minutes, 2 right of 10 on question 3") << 45 << 2 << "1";
}

// M minutes show M, ..., 1; at M minutes from the start the test ends: the question on
// screen counts as wrong whatever the field holds, and so does every question not shown.
void TestTestRun::testDeadline()
{
    QFETCH(int, minutes);
    QFETCH(int, answeredFirst);
    QFETCH(QString, mark);
    Model m(10);
    m.start();
    m.run.setTestLimit(minutes);
    for (int k = 0; k < answeredFirst; ++k)
        m.answerRight();
    for (int left = minutes; left >= 1; --left) {
        m.run.tickTest();
        QCOMPARE(m.minutesLeft, QString::number(left));
        m.wait(59999);
        m.run.tickTest();
        QVERIFY(m.timeOuts.isEmpty());
        m.wait(1);
    }
    m.run.tickTest();
    QCOMPARE(m.timeOuts, QList<TestRun::TimeLimit>({ TestRun::TimeLimit::Test }));
    QCOMPARE(m.minutesLeft, QStringLiteral("0"));
    m.run.tickTest();
    QCOMPARE(m.timeOuts.size(), 1);

    QVERIFY(m.run.endAtTestTimeOut());
    m.run.answer(QString::number(m.rightPosition()));
    QCOMPARE(m.run.rightcount(), answeredFirst);
    QCOMPARE(m.rows.size(), 1);
    QCOMPARE(m.rows[0].mark, mark);
}

// A test that completed while the time-out was being told is not completed again, and a
// finished test's countdowns end nothing.
void TestTestRun::testTimeOutWhileCompleting()
{
    Model m(2);
    m.start();
    m.run.setQuestionLimit(0);
    m.run.setTestLimit(1);
    m.wait(60 * 1000);
    m.run.tickTest();
    QCOMPARE(m.timeOuts.size(), 1);
    m.run.tickQuestion();
    m.run.answer(QStringLiteral("1"));
    m.run.tickQuestion();
    m.run.answer(QStringLiteral("1"));
    QCOMPARE(m.rows.size(), 1);
    QVERIFY(!m.run.endAtTestTimeOut());
    m.wait(60 * 60 * 1000);
    m.run.tickQuestion();
    m.run.tickTest();
    QCOMPARE(m.timeOuts.size(), 2);
    QCOMPARE(m.rows.size(), 1);
}

// What ended the last test (a time-out, the completion) does not reach the next one.
void TestTestRun::secondStartIsClean()
{
    Model m(2);
    m.start();
    m.run.setQuestionLimit(0);
    m.wait(1000);
    m.run.tickQuestion();
    m.run.answer(QStringLiteral("1"));
    m.answerRight();
    QCOMPARE(m.rows.size(), 1);

    m.start();
    QCOMPARE(m.run.qcurrent(), 1);
    QCOMPARE(m.run.rightcount(), 0);
    QCOMPARE(m.run.firstdone(), 0);
    QVERIFY(!m.run.isFinished());
    m.run.setQuestionLimit(0);
    m.answerRight();
    QCOMPARE(m.run.rightcount(), 1);
    m.wait(1000);
    m.run.tickQuestion();
    QCOMPARE(m.timeOuts.size(), 2);
}

// Each answer is in the sitting before the next question shows: its place, the question,
// the answer row chosen, the number typed and the verdict; a time-out names no answer.
void TestTestRun::everyAnswerKeptAsGiven()
{
    Kept m(4);
    m.startKept();
    m.run.setQuestionLimit(5);
    QVERIFY(!m.run.sitting().isEmpty());
    QList<QStringList> expected;
    const auto keep = [&](int typed, const QString &chosen, bool right) {
        expected << QStringList { QString::number(expected.size() + 1),
            m.dir.rows("vopros", "select id from vopros where name = '" + m.question + "'")[0][0],
            chosen, QString::number(typed), right ? "1" : "0" };
    };
    keep(m.rightPosition(), m.shown[m.rightPosition() - 1], true);
    m.answerRight();
    QCOMPARE(m.answers().size(), 1);
    keep(m.wrongPosition(), m.shown[m.wrongPosition() - 1], false);
    m.answerWrong();
    keep(7, QString(), false);
    m.run.answer(QStringLiteral("7"));
    QCOMPARE(m.answers().size(), 3);
    expected << QStringList { "4",
        m.dir.rows("vopros", "select id from vopros where name = '" + m.question + "'")[0][0],
        QString(), QString(), "0" };
    m.wait(6000);
    m.run.tickQuestion();
    m.run.answer(QString::number(m.rightPosition()));
    QVERIFY(m.run.isFinished());

    QList<QStringList> kept = m.answers();
    for (QStringList &row : kept)
        row[2] = row[2].isEmpty() ? QString() : m.answerText(row[2]);
    QCOMPARE(kept, expected);
}

void TestTestRun::resumeRebuildsTheRun_data()
{
    QTest::addColumn<int>("answered");
    QTest::newRow("none answered") << 0;
    QTest::newRow("3 of 6") << 3;
    QTest::newRow("all but the last") << 5;
}

// The restarted run shows the next unanswered question with the answers where the first
// run would have shown them, counts the kept answers, and ends with the same grade.
void TestTestRun::resumeRebuildsTheRun()
{
    QFETCH(int, answered);
    Kept m(6);
    m.startKept();
    for (int k = 1; k <= answered; ++k)
        k % 2 ? m.answerRight() : m.answerWrong();
    const QString question = m.question;
    const QStringList shown = m.shown;
    const int right = m.run.rightcount();

    Watched &again = m.restart();
    QCOMPARE(m.stored.answers.size(), answered);
    QCOMPARE(again.run.sitting(), m.run.sitting());
    QCOMPARE(again.question, question);
    QCOMPARE(again.shown, shown);
    QCOMPARE(again.run.qcurrent(), answered + 1);
    QCOMPARE(again.run.rightcount(), right);
    QCOMPARE(again.run.firstdone(), answered > 0 ? 1 : 0);
    for (int k = answered + 1; k <= 6; ++k) {
        again.answerRight();
        m.answerRight();
        QCOMPARE(again.shown, m.shown);
    }
    QCOMPARE(again.rows.size(), 1);
    QCOMPARE(again.rows[0].mark, m.rows[0].mark);
    QCOMPARE(m.answers().size(), 6);
}

// Cut short after its last answer was kept but before its completion, the test completes as
// it is taken up, with the last verdict and the grade of the kept answers.
void TestTestRun::resumeWithEveryAnswerKeptCompletes()
{
    Kept m(3);
    m.startKept();
    m.answerRight();
    m.answerWrong();
    m.answerWrong();
    QCOMPARE(m.rows[0].mark, QStringLiteral("1.66666666666667"));
    Watched &again = m.restart();
    QCOMPARE(again.rows.size(), 1);
    QCOMPARE(again.rows[0].mark, m.rows[0].mark);
    QVERIFY(again.run.isFinished());
    QCOMPARE(again.run.lastVerdict(), std::optional<bool>(false));
    QVERIFY(again.question.isEmpty());
    QVERIFY(!again.run.runsSitting());
}

void TestTestRun::resumedDeadlineCountsFromTheFirstStart_data()
{
    QTest::addColumn<int>("restartAfterS");
    QTest::addColumn<QString>("minutesLeft");
    QTest::addColumn<int>("timeOutAfterS"); // after the restart
    QTest::newRow("7.5 of 10 minutes gone") << 450 << "3" << 150;
    QTest::newRow("the deadline passed while down") << 720 << "0" << 0;
}

// A sitting cut short 7.5 minutes into a 10-minute test has 3 minutes left after the restart
// and ends 10 minutes after its first start; one whose deadline passed meanwhile ends at the
// first tick. The question on screen gets its whole time again.
void TestTestRun::resumedDeadlineCountsFromTheFirstStart()
{
    QFETCH(int, restartAfterS);
    QFETCH(QString, minutesLeft);
    QFETCH(int, timeOutAfterS);
    Kept m(4);
    m.start();
    m.run.setQuestionLimit(20);
    m.run.setTestLimit(10);
    m.run.beginSitting();
    m.answerRight();
    m.restartAfterMs = restartAfterS * 1000;
    Watched &again = m.restart();
    QCOMPARE(m.stored.testMinutes, 10.0);
    QCOMPARE(m.stored.questionSeconds, 20.0);
    again.run.setQuestionLimit(m.stored.questionSeconds);
    again.run.setTestLimit(m.stored.testMinutes);
    QCOMPARE(again.minutesLeft, minutesLeft);
    QCOMPARE(again.secondsLeft, QStringLiteral("20"));
    if (timeOutAfterS > 0) {
        again.wait(timeOutAfterS * 1000 - 1);
        again.run.tickTest();
        QVERIFY(again.timeOuts.isEmpty());
        again.wait(1);
    } else {
        QCOMPARE(again.run.msToTestChange(), 0);
    }
    again.run.tickTest();
    QCOMPARE(again.timeOuts, QList<TestRun::TimeLimit>({ TestRun::TimeLimit::Test }));
    QVERIFY(again.run.endAtTestTimeOut());
    again.answerRight();
    QCOMPARE(again.rows.size(), 1);
    QCOMPARE(again.rows[0].mark, QStringLiteral("1.25"));
}

// Minutes granted by the teacher reach the run at its next sign of life: the countdown
// shows them and the deadline moves by as much.
void TestTestRun::extraTimeMovesTheDeadline()
{
    Kept m(3);
    m.start();
    m.run.setTestLimit(2);
    m.run.beginSitting();
    m.wait(90 * 1000);
    m.run.heartbeat();
    QCOMPARE(m.minutesLeft, QStringLiteral("2"));
    m.dir.exec("sitting", "update sitting set extra_minutes = 5");
    m.run.heartbeat();
    QCOMPARE(m.minutesLeft, QStringLiteral("6"));
    m.wait(30 * 1000);
    m.run.tickTest();
    QVERIFY(m.timeOuts.isEmpty());
    m.wait(5 * 60 * 1000);
    m.run.tickTest();
    QCOMPARE(m.timeOuts.size(), 1);
}

void TestTestRun::abandonedSittingStoresNothing()
{
    Kept m(3);
    m.startKept();
    m.answerRight();
    QVERIFY(m.run.runsSitting());
    m.run.abandon();
    QVERIFY(!m.run.runsSitting());
    QCOMPARE(m.dir.rows("sitting", "select state, finished is not null from sitting"),
        QList<QStringList>({ { "abandoned", "1" } }));
    m.crash();
    QVERIFY(!m.store.findInterrupted("Иванов", "Иван", m.testId));
    QCOMPARE(m.dir.rows("res", "select count(*) from res")[0][0], QStringLiteral("0"));
}

// A plan that does not describe the sitting's questions is refused, not half used.
void TestTestRun::damagedPlanIsRefused()
{
    Kept m(3);
    m.startKept();
    for (const QString &plan : { QStringLiteral("1 2/31"), QStringLiteral("1 2/3 3/11"),
             QStringLiteral("1 2/x1 3/11"), QStringLiteral("1/11 2/31 3/11"),
             QStringLiteral("1 2/41 3/11"), QStringLiteral("1 2/32 3/11") }) {
        m.dir.exec("sitting", "update sitting set plan = ?", { plan });
        m.crash();
        const auto interrupted = m.store.findInterrupted("Иванов", "Иван", m.testId);
        QVERIFY(interrupted);
        Watched again(m.query, m.db.rowKey(), m.testId);
        QVERIFY_THROWS_EXCEPTION(Failure, again.run.resume(again.choice(), *interrupted));
        QVERIFY(again.question.isEmpty());
    }
}

QTEST_GUILESS_MAIN(TestTestRun)
#include "tst_testrun.moc"
