// The per-question and per-test countdowns, their time-outs, and what happens when a
// time-out meets an open message, a failing check or a failing completion. Ticks are
// delivered one by one instead of waiting for the timers.
#include "app/ttest.h"
#include "app/widgets.h"
#include "options/optionsfile.h"
#include "run/random.h"
#include "run/testrun.h"
#include "support/driver.h"
#include "support/fixture.h"
#include "support/messagelog.h"
#include "support/ui.h"
#include "support/windowstate.h"

#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace driver;

namespace {

const QString wrongVerdict = QStringLiteral("Неправильный ответ!");
const QString testTimeUp = QStringLiteral("Время, выделенное для решения теста вышло!");

struct Limits
{
    QString seconds; // empty: no per-question limit
    QString minutes; // empty: no per-test limit
};

// A test of n questions made by addSimpleTest under the given limits, started in a window.
struct TimedRun
{
    TimedRun(int questions, const Limits &limits)
    {
        testId = dir.addSimpleTest("Физика", "Механика", "Кинематика", questions);
        dir.writeOptions(optionsFileContent(!limits.seconds.isEmpty(), limits.seconds,
            !limits.minutes.isEmpty(), limits.minutes, true));
        w = std::make_unique<TTest>(dir.data());
        testRun(*w).setClock([this] { return now; });
        w->show();
        start();
    }
    void start()
    {
        TestChoice chosen;
        chosen.testid = testId;
        startChosenTest(*w, chosen);
    }
    // Each tick comes when its timer is due: the clock moves on by the timer's interval.
    void ticks(QTimer *timer, int count)
    {
        for (int i = 0; i < count; ++i) {
            now = now.addMSecs(timer->interval());
            ui::tick(timer);
        }
    }
    // Ticks of the per-question timer while the per-test time-out's message is open.
    void ticksWhileTimeUpShown(int count)
    {
        log.onMessage = [this, count](const MessageLog::Entry &e) {
            if (e.text == testTimeUp)
                ticks(ui::find<QTimer>(*w, "time"), count);
        };
    }
    int storedRows() const { return dir.rows("res", "select count(*) from res")[0][0].toInt(); }
    int errors() const
    {
        int n = 0;
        for (const auto &e : log.entries)
            n += e.kind == messages::Kind::Error;
        return n;
    }

    DataDir dir;
    MessageLog log;
    QDateTime now = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
    std::unique_ptr<TTest> w;
    int testId = 0;
};

// Where the right answer of the question on screen stands (see addSimpleTest).
int rightPosition(const TTest &w)
{
    const QString q = shownQuestion(w);
    const int k = q.section(QLatin1Char(' '), 1).toInt();
    return shownPosition(w, q + QStringLiteral(" ответ %1").arg(1 + k % 3));
}

void typeAnswer(TTest &w, const QString &text)
{
    ui::find<QLineEdit>(w, "wrnum")->clear();
    QTest::keyClicks(ui::find<QLineEdit>(w, "wrnum"), text);
}

void verifyFinished(const TTest &w)
{
    QVERIFY(ui::find<QLabel>(w, "mark")->isVisible());
    QVERIFY(ui::find<QPushButton>(w, "ok3")->isEnabled());
    QVERIFY(!ui::find<QTimer>(w, "time")->isActive());
    QVERIFY(!ui::find<QTimer>(w, "time2")->isActive());
    for (const QWidget *label : std::initializer_list<const QWidget *> {
             ui::find<AutoLabel>(w, "Label12"), ui::find<AutoLabel>(w, "Label13"),
             ui::find<QLabel>(w, "Label17"), ui::find<QLabel>(w, "Label18") })
        QVERIFY(!label->isVisible());
}

} // namespace

class TestRunTimeLimits : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale::c());
        rng::setSeedSource([] { return quint64(4711); });
    }
    void cleanupTestCase() { rng::setSeedSource({}); }

    void questionCountdown_data();
    void questionCountdown();
    void countdownNeverEnds_data();
    void countdownNeverEnds();
    void testCountdown_data();
    void testCountdown();
    void testTimeOutCountsRemainingQuestionsWrong();
    void questionTimeOutOnLastQuestionCompletes();
    void timeOutCountsWrong_data();
    void timeOutCountsWrong();
    void failedQuestionTimeOutWaitsForAnswer();
    void failedTestTimeOutCompletesOnNextAnswer();
    void questionTimeOutsWhileTimeUpShown_data();
    void questionTimeOutsWhileTimeUpShown();
    void failedCompletionWhileTimeUpShown();
    void oneTimeUpMessagePerTest();
    void timeOutsWorkInTheNextTest();
    void switchedOffLimitKeepsItsValue();
};

void TestRunTimeLimits::questionCountdown_data()
{
    QTest::addColumn<int>("seconds");
    QTest::newRow("15 seconds") << 15;
    QTest::newRow("1 second") << 1;
    QTest::newRow("0 seconds") << 0;
    QTest::newRow("1500 seconds") << 1500;
}

// The texts N, N-1, ..., 0 show for one tick each; the (N+1)-th tick ends the question as a
// wrong answer and the next one starts from N again.
void TestRunTimeLimits::questionCountdown()
{
    QFETCH(int, seconds);
    TimedRun run(3, { QString::number(seconds), {} });
    TTest &w = *run.w;
    for (int question = 1; question <= 2; ++question) {
        for (int shown = seconds; shown >= 0; --shown) {
            QCOMPARE(ui::find<AutoLabel>(w, "Label13")->text(), QString::number(shown));
            QCOMPARE(testRun(w).qcurrent(), question);
            run.ticks(ui::find<QTimer>(w, "time"), 1);
        }
        QCOMPARE(testRun(w).qcurrent(), question + 1);
        QCOMPARE(shownVerdict(w), wrongVerdict);
        QCOMPARE(testRun(w).rightcount(), 0);
        QCOMPARE(ui::panel(w, 1)->text(), QStringLiteral("Дано ответов:%1").arg(question));
    }
    QCOMPARE(ui::find<AutoLabel>(w, "Label13")->text(), QString::number(seconds));
    QVERIFY(run.log.entries.isEmpty());
}

void TestRunTimeLimits::countdownNeverEnds_data()
{
    QTest::addColumn<bool>("perQuestion");
    QTest::addColumn<int>("limit");
    QTest::newRow("-3 seconds") << true << -3;
    QTest::newRow("0 minutes") << false << 0;
    QTest::newRow("-2 minutes") << false << -2;
}

// A countdown that starts below its end value runs on below zero and never ends anything.
void TestRunTimeLimits::countdownNeverEnds()
{
    QFETCH(bool, perQuestion);
    QFETCH(int, limit);
    const QString text = QString::number(limit);
    TimedRun run(2, perQuestion ? Limits { text, {} } : Limits { {}, text });
    TTest &w = *run.w;
    QTimer *timer = perQuestion ? ui::find<QTimer>(w, "time") : ui::find<QTimer>(w, "time2");
    AutoLabel *countdown
        = perQuestion ? ui::find<AutoLabel>(w, "Label13") : ui::find<AutoLabel>(w, "Label12");
    QCOMPARE(countdown->text(), text);
    run.ticks(timer, 100);
    QCOMPARE(countdown->text(), QString::number(limit - 100));
    QCOMPARE(testRun(w).qcurrent(), 1);
    QVERIFY(timer->isActive());
    QVERIFY(run.log.entries.isEmpty());
}

void TestRunTimeLimits::testCountdown_data()
{
    QTest::addColumn<int>("minutes");
    QTest::newRow("1 minute") << 1;
    QTest::newRow("45 minutes") << 45;
}

// The texts M, ..., 1 show for one tick each; the M-th tick says so and ends the test.
void TestRunTimeLimits::testCountdown()
{
    QFETCH(int, minutes);
    TimedRun run(4, { {}, QString::number(minutes) });
    TTest &w = *run.w;
    for (int shown = minutes; shown > 1; --shown) {
        QCOMPARE(ui::find<AutoLabel>(w, "Label12")->text(), QString::number(shown));
        run.ticks(ui::find<QTimer>(w, "time2"), 1);
    }
    QCOMPARE(ui::find<AutoLabel>(w, "Label12")->text(), QStringLiteral("1"));
    QVERIFY(run.log.entries.isEmpty());
    QCOMPARE(testRun(w).qcurrent(), 1);

    run.ticks(ui::find<QTimer>(w, "time2"), 1);
    QCOMPARE(run.log.texts(), QStringList(testTimeUp));
    QCOMPARE(run.log.entries[0].kind, messages::Kind::Message);
    QCOMPARE(ui::find<AutoLabel>(w, "Label12")->text(), QStringLiteral("0"));
    QCOMPARE(shownVerdict(w), wrongVerdict);
    QCOMPARE(ui::panel(w, 1)->text(), QStringLiteral("Дано ответов:4"));
    QCOMPARE(shownMark(w), QStringLiteral("0"));
    verifyFinished(w);
    QCOMPARE(run.dir.results().size(), 1);
    QCOMPARE(run.dir.results()[0][2], QStringLiteral("0"));
}

// Two right of ten when the time runs out on question 3: the grade is 2 / 10 × 5.
void TestRunTimeLimits::testTimeOutCountsRemainingQuestionsWrong()
{
    TimedRun run(10, { {}, "1" });
    TTest &w = *run.w;
    answer(w, rightPosition(w));
    answer(w, rightPosition(w));
    typeAnswer(w, QString::number(rightPosition(w)));
    run.ticks(ui::find<QTimer>(w, "time2"), 1);
    QCOMPARE(ui::panel(w, 1)->text(), QStringLiteral("Дано ответов:10"));
    QCOMPARE(ui::panel(w, 2)->text(), QStringLiteral("Из них правильных:2"));
    QCOMPARE(shownMark(w), QStringLiteral("1"));
    QCOMPARE(run.dir.results()[0][2], QStringLiteral("1"));
}

void TestRunTimeLimits::questionTimeOutOnLastQuestionCompletes()
{
    TimedRun run(3, { "0", "45" });
    TTest &w = *run.w;
    answer(w, rightPosition(w));
    answer(w, rightPosition(w));
    QVERIFY(ui::find<QTimer>(w, "time2")->isActive());
    run.ticks(ui::find<QTimer>(w, "time"), 1);
    verifyFinished(w);
    QCOMPARE(shownVerdict(w), wrongVerdict);
    QCOMPARE(shownMark(w), QStringLiteral("3.33333333333333"));
    QCOMPARE(run.storedRows(), 1);
    run.ticks(ui::find<QTimer>(w, "time2"), 50);
    QCOMPARE(run.storedRows(), 1);
}

void TestRunTimeLimits::timeOutCountsWrong_data()
{
    QTest::addColumn<bool>("perQuestion");
    QTest::addColumn<bool>("rightNumber"); // else 0
    QTest::newRow("question time, 0 in the field") << true << false;
    QTest::newRow("question time, right number in the field") << true << true;
    QTest::newRow("test time, 0 in the field") << false << false;
    QTest::newRow("test time, right number in the field") << false << true;
}

// Whatever the field holds, the question whose time ran out counts as wrong: not even the
// 0 that a time-out leaves as the right position.
void TestRunTimeLimits::timeOutCountsWrong()
{
    QFETCH(bool, perQuestion);
    QFETCH(bool, rightNumber);
    TimedRun run(3, perQuestion ? Limits { "0", {} } : Limits { {}, "1" });
    TTest &w = *run.w;
    typeAnswer(w, rightNumber ? QString::number(rightPosition(w)) : QStringLiteral("0"));
    run.ticks(perQuestion ? ui::find<QTimer>(w, "time") : ui::find<QTimer>(w, "time2"), 1);
    QCOMPARE(shownVerdict(w), wrongVerdict);
    QCOMPARE(testRun(w).rightcount(), 0);
    QCOMPARE(ui::panel(w, 2)->text(), QStringLiteral("Из них правильных:0"));
    QCOMPARE(run.errors(), 0);
}

// A time-out whose check fails reports it once; the countdown then waits at 0 for the
// person's answer, which goes on as after a time-out, and the countdown runs again.
void TestRunTimeLimits::failedQuestionTimeOutWaitsForAnswer()
{
    TimedRun run(4, { "2", {} });
    TTest &w = *run.w;
    typeAnswer(w, "abc");
    run.ticks(ui::find<QTimer>(w, "time"), 3);
    QCOMPARE(run.log.texts(), QStringList("'abc' is not a valid integer value."));
    run.ticks(ui::find<QTimer>(w, "time"), 30);
    QCOMPARE(run.log.entries.size(), 1);
    QCOMPARE(ui::find<AutoLabel>(w, "Label13")->text(), QStringLiteral("0"));
    QCOMPARE(testRun(w).qcurrent(), 1);

    answer(w, rightPosition(w));
    QCOMPARE(run.log.entries.size(), 1);
    QCOMPARE(shownVerdict(w), wrongVerdict);
    QCOMPARE(testRun(w).qcurrent(), 2);
    QCOMPARE(ui::find<AutoLabel>(w, "Label13")->text(), QStringLiteral("2"));

    answer(w, rightPosition(w));
    QCOMPARE(shownVerdict(w), QStringLiteral("Правильный ответ!"));
    QCOMPARE(testRun(w).rightcount(), 1);
    run.ticks(ui::find<QTimer>(w, "time"), 3);
    QCOMPARE(testRun(w).qcurrent(), 4);
    QCOMPARE(shownVerdict(w), wrongVerdict);
    QCOMPARE(run.log.entries.size(), 1);
}

// The per-test countdown shows 0 after its failed time-out and never ends the test again;
// the next answer completes it, the question on screen counting as wrong.
void TestRunTimeLimits::failedTestTimeOutCompletesOnNextAnswer()
{
    TimedRun run(5, { {}, "1" });
    TTest &w = *run.w;
    answer(w, rightPosition(w));
    typeAnswer(w, "x");
    run.ticks(ui::find<QTimer>(w, "time2"), 1);
    QCOMPARE(run.log.texts(), QStringList({ testTimeUp, "'x' is not a valid integer value." }));
    QCOMPARE(ui::find<AutoLabel>(w, "Label12")->text(), QStringLiteral("0"));
    run.ticks(ui::find<QTimer>(w, "time2"), 5);
    QCOMPARE(run.log.entries.size(), 2);
    QCOMPARE(run.storedRows(), 0);

    answer(w, rightPosition(w));
    QCOMPARE(shownVerdict(w), wrongVerdict);
    QCOMPARE(shownMark(w), QStringLiteral("1"));
    verifyFinished(w);
    QCOMPARE(run.storedRows(), 1);
}

void TestRunTimeLimits::questionTimeOutsWhileTimeUpShown_data()
{
    QTest::addColumn<int>("ticks");
    QTest::newRow("none") << 0;
    QTest::newRow("one question ends") << 1;
    QTest::newRow("the last question ends") << 3;
    QTest::newRow("ticks after the end") << 10;
}

// While the per-test message is open the per-question countdown goes on and may end
// questions, up to completing the test: the test still completes once, with one row.
void TestRunTimeLimits::questionTimeOutsWhileTimeUpShown()
{
    QFETCH(int, ticks);
    TimedRun run(3, { "0", "1" });
    TTest &w = *run.w;
    run.ticksWhileTimeUpShown(ticks);
    run.ticks(ui::find<QTimer>(w, "time2"), 1);
    QCOMPARE(run.log.texts(), QStringList(testTimeUp));
    QCOMPARE(run.storedRows(), 1);
    QCOMPARE(run.dir.results()[0][2], QStringLiteral("0"));
    QCOMPARE(ui::panel(w, 1)->text(), QStringLiteral("Дано ответов:3"));
    verifyFinished(w);
    run.ticks(ui::find<QTimer>(w, "time2"), 3);
    run.ticks(ui::find<QTimer>(w, "time"), 3);
    QCOMPARE(run.storedRows(), 1);
}

// A completion that fails while the message is open is not tried again when it closes.
void TestRunTimeLimits::failedCompletionWhileTimeUpShown()
{
    TimedRun run(2, { "0", "1" });
    TTest &w = *run.w;
    run.dir.exec("res",
        "create trigger refuse before insert on res begin "
        "select raise(abort, 'results are closed'); end");
    run.log.onMessage = [&](const MessageLog::Entry &e) {
        if (e.text != testTimeUp)
            return;
        run.ticks(ui::find<QTimer>(w, "time"), 2);
        run.dir.exec("res", "drop trigger refuse");
    };
    run.ticks(ui::find<QTimer>(w, "time2"), 1);
    QCOMPARE(run.log.texts(), QStringList({ testTimeUp, databaseErrorBox("results are closed") }));
    QCOMPARE(run.storedRows(), 0);
    verifyFinished(w);
}

// A message left open longer than a minute does not bring a second one.
void TestRunTimeLimits::oneTimeUpMessagePerTest()
{
    TimedRun run(3, { {}, "1" });
    TTest &w = *run.w;
    int shown = 0;
    run.log.onMessage = [&](const MessageLog::Entry &e) {
        if (e.text == testTimeUp && ++shown == 1)
            run.ticks(ui::find<QTimer>(w, "time2"), 2);
    };
    run.ticks(ui::find<QTimer>(w, "time2"), 1);
    QCOMPARE(run.log.texts(), QStringList(testTimeUp));
    QCOMPARE(run.storedRows(), 1);
}

// A test finished by a time-out leaves nothing behind that keeps the next one from timing out.
void TestRunTimeLimits::timeOutsWorkInTheNextTest()
{
    TimedRun run(2, { "0", {} });
    TTest &w = *run.w;
    for (int test = 1; test <= 2; ++test) {
        QVERIFY(ui::find<QTimer>(w, "time")->isActive());
        run.ticks(ui::find<QTimer>(w, "time"), 2);
        verifyFinished(w);
        QCOMPARE(run.storedRows(), test);
        click(ui::find<QPushButton>(w, "ok3"));
        run.start();
    }
}

// With its limit off a countdown stays stopped, but the next question still resets its text
// from the value an earlier start read.
void TestRunTimeLimits::switchedOffLimitKeepsItsValue()
{
    TimedRun run(3, { "7", {} });
    TTest &w = *run.w;
    for (int k = 0; k < 3; ++k)
        answer(w, 1);
    click(ui::find<QPushButton>(w, "ok3"));
    run.dir.writeOptions(optionsFileContent(false, "15", false, "45", true));
    run.start();
    QVERIFY(!ui::find<QTimer>(w, "time")->isActive());
    answer(w, 1);
    QCOMPARE(ui::find<AutoLabel>(w, "Label13")->text(), QStringLiteral("7"));
    QVERIFY(!ui::find<AutoLabel>(w, "Label13")->isVisible());
    QCOMPARE(testRun(w).questionSeconds(), 7.0);
}

QTEST_MAIN(TestRunTimeLimits)
#include "tst_runtimelimits.moc"
