// The rules of a test run on the run model alone: the start, the answer check, the
// completion and both time limits, over real data files, with a clock that the test moves.
#include "catalogue/database.h"
#include "catalogue/failure.h"
#include "catalogue/query.h"
#include "run/random.h"
#include "run/testrun.h"
#include "support/fixture.h"

#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <set>

namespace {

const QDateTime startTime(QDate(2026, 3, 2), QTime(23, 59, 30), Qt::UTC);

// A test of n questions "Вопрос k" (right answer: stored answer 1 + k % 3) and a run over it
// that records what it shows.
struct Model
{
    explicit Model(int questions)
        : testId(dir.addSimpleTest("Физика", "Механика", "Кинематика", questions))
        , db(dir.data())
        , query(db)
        , run(query, db.rowKey())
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
    void start() { run.start({ "Иванов", "Иван", "Физика", "Механика", "Кинематика", testId }); }
    int shownNumber() const { return question.section(QLatin1Char(' '), 1).toInt(); }
    // Where the right answer of the question on screen stands.
    int rightPosition() const
    {
        return int(shown.indexOf(question + QStringLiteral(" ответ %1").arg(1 + shownNumber() % 3)))
            + 1;
    }
    int wrongPosition() const { return rightPosition() % 3 + 1; }
    void answerRight() { run.answer(QString::number(rightPosition())); }
    void answerWrong() { run.answer(QString::number(wrongPosition())); }
    void wait(qint64 ms) { now = now.addMSecs(ms); }

    DataDir dir;
    int testId;
    Database db;
    Query query;
    QDateTime now = startTime;
    TestRun run;
    QString question;
    QStringList shown;
    QString secondsLeft;
    QString minutesLeft;
    QList<TestRun::TimeLimit> timeOuts;
    QList<ResultRow> rows;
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

QTEST_GUILESS_MAIN(TestTestRun)
#include "tst_testrun.moc"
