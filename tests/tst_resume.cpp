// A test cut short and taken up again through the main window: the question box, what the
// window shows after "Да", a new test after "Нет", no offer of a sitting that a live copy
// runs, "Выход", the time limits of a resumed test, and no offer of a sitting whose test was
// changed since; on files and on a server.
#include "app/processexit.h"
#include "app/ttest.h"
#include "app/widgets.h"
#include "catalogue/database.h"
#include "catalogue/sittingstore.h"
#include "options/optionsfile.h"
#include "run/random.h"
#include "run/testrun.h"
#include "support/driver.h"
#include "support/fixture.h"
#include "support/messagelog.h"
#include "support/ui.h"
#include "support/windowstate.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace driver;

Q_DECLARE_METATYPE(schema::Engine)

namespace {

struct Ended
{
    int code;
};

// A data directory that keeps sittings, with a test of five questions "Вопрос k".
struct Room
{
    explicit Room(schema::Engine engine,
        const QByteArray &options = optionsFileContent(false, "15", false, "45", true))
        : dir(engine)
    {
        dir.addSittingTables();
        dir.addSimpleTest("Физика", "Механика", "Кинематика", 5);
        dir.writeOptions(options);
    }
    // The program started anew, as after a crash; the names typed and the test chosen.
    TTest &startCopy()
    {
        w = std::make_unique<TTest>(dir.data());
        w->show();
        enterNames(*w, "Иванов", "Иван");
        chooseTest(*w, "Физика", "Механика", "Кинематика");
        click(ui::find<QPushButton>(*w, "ok"));
        return *w;
    }
    // The copy is gone without a word, and its sitting has not been seen for a minute.
    void crash()
    {
        w.reset();
        unseenForAMinute();
    }
    void unseenForAMinute()
    {
        dir.exec("sitting",
            QStringLiteral("update sitting set seen = %1")
                .arg(dir.engine() == schema::Engine::Server
                        ? "now() - interval '60 seconds'"
                        : "strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-60 seconds')"));
    }
    QList<QStringList> sittings() const
    {
        return dir.rows("sitting", "select state, grade from sitting order by started");
    }
    QString keptAnswers() const
    {
        return dir.rows("sitting_answer", "select count(*) from sitting_answer")[0][0];
    }

    DataDir dir;
    MessageLog log;
    std::unique_ptr<TTest> w;
};

int rightPosition(const TTest &w)
{
    const QString q = shownQuestion(w);
    return shownPosition(w, q + QStringLiteral(" ответ %1").arg(1 + q.section(' ', 1).toInt() % 3));
}

QStringList panels(const TTest &w)
{
    return { ui::panel(w, 0)->text(), ui::panel(w, 1)->text(), ui::panel(w, 2)->text(),
        ui::panel(w, 3)->text() };
}

QStringList shownAnswers(const TTest &w)
{
    return { ui::find<AutoLabel>(w, "var1")->text(), ui::find<AutoLabel>(w, "var2")->text(),
        ui::find<AutoLabel>(w, "var3")->text() };
}

const QString resumeQuestion
    = QStringLiteral("Продолжить прерванный тест? Отвечено вопросов: 2 из 5");
const QString testChanged
    = QStringLiteral("Тест изменён после начала прерванного прохождения, продолжить его нельзя. "
                     "Прохождение закрыто, тест начнётся заново.");

// A change to the test of an interrupted sitting, made straight in the tables: the test's
// id and the questions its sitting answered.
using TestEdit = std::function<void(DataDir &, int testId, const QStringList &answered)>;

// The test's questions all taken out and `count` new ones put in, numbered 1 to count, as an
// import that replaces a test gives them: new ids, whatever their texts.
void replaceQuestions(DataDir &dir, int testId, int count)
{
    dir.exec("vopros", "delete from vopros where id_t = ?", { testId });
    for (int k = 1; k <= count; ++k) {
        const QString q = QStringLiteral("Вопрос %1").arg(k);
        dir.addQuestion(testId, k, q, 1 + k % 3,
            { q + QStringLiteral(" ответ 1"), q + QStringLiteral(" ответ 2"),
                q + QStringLiteral(" ответ 3") });
    }
}

} // namespace

class TestResume : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data();
    void initTestCase()
    {
        QLocale::setDefault(QLocale::c());
        rng::setSeedSource([seed = quint64(0)]() mutable { return ++seed; });
    }
    void cleanupTestCase() { rng::setSeedSource({}); }

    void yesGoesOnWhereItStopped();
    void noStartsAfresh();
    void liveSittingIsNotOffered();
    void heartbeatKeepsTheSittingSeen();
    void offeredSittingStaysClaimedWhileAsked();
    void exitAbandons();
    void resumedLimits_data();
    void resumedLimits();
    void extraTimeReachesTheCountdown();
    void refusedResultKeptWithItsSitting();
    void failedHeartbeatShowsOneBox();
    void noSittingTablesNoSitting();
    void changedTestIsNotResumed_data();
    void changedTestIsNotResumed();
};

Q_DECLARE_METATYPE(TestEdit)

void TestResume::initTestCase_data()
{
    QTest::addColumn<schema::Engine>("engine");
    QTest::newRow("files") << schema::Engine::Files;
    QTest::newRow("server") << schema::Engine::Server;
}

// After "Да": the same question with its answers where they stood, the counts and the last
// verdict on the panels, and at the end one row whose grade counts the answers of both runs.
void TestResume::yesGoesOnWhereItStopped()
{
    QFETCH_GLOBAL(schema::Engine, engine);
    Room room(engine);
    TTest &first = room.startCopy();
    QVERIFY(room.log.entries.isEmpty());
    answer(first, rightPosition(first));
    answer(first, rightPosition(first) % 3 + 1);
    const QString question = shownQuestion(first);
    const QStringList shown = shownAnswers(first);
    room.crash();

    room.log.answer = [](const MessageLog::Entry &) { return true; };
    TTest &w = room.startCopy();
    QCOMPARE(room.log.texts(), QStringList { resumeQuestion });
    QCOMPARE(room.log.entries[0].kind, messages::Kind::Question);
    QVERIFY(ui::find<QGroupBox>(w, "vid2")->isVisible());
    QCOMPARE(shownQuestion(w), question);
    QCOMPARE(shownAnswers(w), shown);
    QCOMPARE(panels(w),
        QStringList(
            { "Вопросов:5", "Дано ответов:2", "Из них правильных:1", "Текущий вопрос - 3" }));
    QCOMPARE(shownVerdict(w), QStringLiteral("Неправильный ответ!"));
    QVERIFY(ui::find<QPushButton>(w, "nextq")->isEnabled()
        && ui::find<QLineEdit>(w, "wrnum")->isEnabled());
    QVERIFY(!ui::find<QAction>(w, "N3")->isEnabled() && !ui::find<QAction>(w, "N4")->isEnabled()
        && !ui::find<QAction>(w, "N6")->isEnabled());
    QVERIFY(ui::find<QTimer>(w, "heartbeat")->isActive());

    for (int k = 3; k <= 5; ++k)
        answer(w, rightPosition(w));
    QCOMPARE(shownMark(w), QStringLiteral("4"));
    QCOMPARE(room.dir.results().size(), 1);
    QCOMPARE(room.dir.results()[0][2], QStringLiteral("4"));
    QCOMPARE(room.sittings(), QList<QStringList>({ { "finished", "4" } }));
    QCOMPARE(room.keptAnswers(), QStringLiteral("5"));
    QVERIFY(!ui::find<QTimer>(w, "heartbeat")->isActive());
}

// After "Нет" the old sitting is abandoned and the test starts as if new.
void TestResume::noStartsAfresh()
{
    QFETCH_GLOBAL(schema::Engine, engine);
    Room room(engine);
    TTest &first = room.startCopy();
    answer(first, 1);
    answer(first, 1);
    room.crash();

    TTest &w = room.startCopy();
    QCOMPARE(room.log.texts(), QStringList { resumeQuestion });
    QCOMPARE(panels(w),
        QStringList(
            { "Вопросов:5", "Дано ответов:0", "Из них правильных:0", "Текущий вопрос - 1" }));
    QCOMPARE(shownVerdict(w), QString());
    QCOMPARE(room.sittings(), QList<QStringList>({ { "abandoned", "" }, { "running", "" } }));
    for (int k = 1; k <= 5; ++k)
        answer(w, rightPosition(w));
    QCOMPARE(room.dir.results().size(), 1);
    QCOMPARE(room.dir.results()[0][2], QStringLiteral("5"));
}

// A copy that still runs the sitting keeps it seen: a second copy starts a test of its own.
void TestResume::liveSittingIsNotOffered()
{
    QFETCH_GLOBAL(schema::Engine, engine);
    Room room(engine);
    TTest &first = room.startCopy();
    answer(first, 1);
    ui::tick(first, "heartbeat");
    const std::unique_ptr<TTest> live = std::move(room.w);
    room.log.answer = [](const MessageLog::Entry &) { return true; };
    TTest &second = room.startCopy();
    QVERIFY(room.log.entries.isEmpty());
    QCOMPARE(ui::panel(second, 1)->text(), QStringLiteral("Дано ответов:0"));
    QCOMPARE(room.sittings(), QList<QStringList>({ { "running", "" }, { "running", "" } }));
}

// The running test refreshes its sitting by its own timer well inside the time after which a
// copy on another PC would take it for interrupted, so that one late beat still leaves it seen.
void TestResume::heartbeatKeepsTheSittingSeen()
{
    QFETCH_GLOBAL(schema::Engine, engine);
    if (engine == schema::Engine::Server)
        QSKIP("the timer is the same on both engines; files show it");
    Room room(engine);
    room.startCopy();
    const auto seenSinceStart
        = [&room] { return room.dir.rows("sitting", "select seen > started from sitting")[0][0]; };
    QCOMPARE(seenSinceStart(), QStringLiteral("0"));
    QTRY_COMPARE_WITH_TIMEOUT(
        seenSinceStart(), QStringLiteral("1"), SittingStore::interruptedAfterSeconds * 1000 / 2);
    QVERIFY(room.log.entries.isEmpty());
}

// The question may stay open for minutes: the sitting it offers stays this copy's all the
// while, and a second copy that starts the same test meanwhile finds nothing to resume.
void TestResume::offeredSittingStaysClaimedWhileAsked()
{
    QFETCH_GLOBAL(schema::Engine, engine);
    Room room(engine);
    TTest &first = room.startCopy();
    answer(first, 1);
    answer(first, 1);
    const qint32 testId = room.dir.rows("sitting", "select testid from sitting")[0][0].toInt();
    room.crash();

    bool beatWhileAsked = false;
    std::optional<StoredSitting> takenMeanwhile;
    room.log.answer = [&](const MessageLog::Entry &) {
        room.unseenForAMinute(); // the person reads on
        beatWhileAsked = ui::find<QTimer>(*room.w, "heartbeat")->isActive();
        ui::tick(*room.w, "heartbeat");
        Database db(room.dir.data());
        SittingStore otherCopy(db);
        takenMeanwhile = otherCopy.findInterrupted("Иванов", "Иван", testId);
        return true;
    };
    TTest &w = room.startCopy();
    QCOMPARE(room.log.texts(), QStringList { resumeQuestion });
    QVERIFY(beatWhileAsked);
    QVERIFY(!takenMeanwhile);
    QCOMPARE(ui::panel(w, 1)->text(), QStringLiteral("Дано ответов:2"));
    QCOMPARE(room.sittings(), QList<QStringList>({ { "running", "" } }));
    QVERIFY(ui::find<QTimer>(w, "heartbeat")->isActive());
}

// "Выход" during a test gives its sitting up: it is never offered, and res stays empty.
void TestResume::exitAbandons()
{
    QFETCH_GLOBAL(schema::Engine, engine);
    Room room(engine);
    TTest &first = room.startCopy();
    answer(first, 1);
    processexit::setEnding([](int code) { throw Ended { code }; });
    try {
        driver::choose(ui::find<QAction>(first, "N5"));
        QFAIL("the program did not end");
    } catch (const Ended &ended) {
        QCOMPARE(ended.code, 0);
    }
    processexit::setEnding({});
    QCOMPARE(room.sittings(), QList<QStringList>({ { "abandoned", "" } }));
    room.crash();
    room.log.answer = [](const MessageLog::Entry &) { return true; };
    room.startCopy();
    QVERIFY(room.log.entries.isEmpty());
    QVERIFY(room.dir.results().isEmpty());
}

void TestResume::resumedLimits_data()
{
    QTest::addColumn<QByteArray>("options"); // empty: no options file
    QTest::addColumn<QStringList>("boxes");
    QTest::newRow("other limits now")
        << optionsFileContent(false, "15", true, "45", true) << QStringList { resumeQuestion };
    QTest::newRow("no options file now")
        << QByteArray() << QStringList { resumeQuestion, "File not found." };
}

// The per-test limit counts from the first start, as the sitting began it, whatever the
// options file says now or fails to say; the question on screen gets its whole time again.
void TestResume::resumedLimits()
{
    QFETCH_GLOBAL(schema::Engine, engine);
    QFETCH(QByteArray, options);
    QFETCH(QStringList, boxes);
    Room room(engine, optionsFileContent(true, "15", true, "10", true));
    TTest &first = room.startCopy();
    answer(first, 1);
    answer(first, 1);
    room.crash();
    room.dir.exec("sitting",
        QStringLiteral("update sitting set started = %1")
            .arg(engine == schema::Engine::Server
                    ? "now() - interval '7 minutes 30 seconds'"
                    : "strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-450 seconds')"));
    if (options.isEmpty())
        room.dir.removeFile("option.txt");
    else
        room.dir.writeOptions(options);

    room.log.answer = [](const MessageLog::Entry &) { return true; };
    TTest &w = room.startCopy();
    QCOMPARE(room.log.texts(), boxes);
    QVERIFY(
        ui::find<AutoLabel>(w, "Label12")->isVisible() && ui::find<QTimer>(w, "time2")->isActive());
    QCOMPARE(ui::find<AutoLabel>(w, "Label12")->text(), QStringLiteral("3"));
    QVERIFY(
        ui::find<AutoLabel>(w, "Label13")->isVisible() && ui::find<QTimer>(w, "time")->isActive());
    QCOMPARE(ui::find<AutoLabel>(w, "Label13")->text(), QStringLiteral("15"));
    QVERIFY(ui::find<QTimer>(w, "time2")->interval() <= 30 * 1000);
}

// Minutes granted from the teacher's console show on the per-test countdown at the next
// heartbeat.
void TestResume::extraTimeReachesTheCountdown()
{
    QFETCH_GLOBAL(schema::Engine, engine);
    Room room(engine, optionsFileContent(false, "15", true, "10", true));
    TTest &w = room.startCopy();
    QCOMPARE(ui::find<AutoLabel>(w, "Label12")->text(), QStringLiteral("10"));
    room.dir.exec("sitting", "update sitting set extra_minutes = 5");
    ui::tick(w, "heartbeat");
    QCOMPARE(ui::find<AutoLabel>(w, "Label12")->text(), QStringLiteral("15"));
    QVERIFY(room.log.entries.isEmpty());
}

// A result that res refuses at the finish is kept in the spool with its sitting, and stored
// once, with the sitting marked as having it, when res takes rows again.
void TestResume::refusedResultKeptWithItsSitting()
{
    QFETCH_GLOBAL(schema::Engine, engine);
    Room room(engine);
    room.dir.refuseResults();
    TTest &w = room.startCopy();
    for (int k = 1; k <= 5; ++k)
        answer(w, rightPosition(w));
    QCOMPARE(room.log.entries.size(), 1);
    QVERIFY(room.log.entries[0].text.contains("results are closed"));
    QVERIFY(room.dir.results().isEmpty());
    QCOMPARE(room.dir.rows("sitting", "select state, grade, in_res from sitting"),
        QList<QStringList>({ { "finished", "5", "0" } }));

    room.dir.allowResults();
    ui::tick(w, "retryTimer");
    ui::tick(w, "retryTimer");
    QCOMPARE(room.dir.results().size(), 1);
    QCOMPARE(room.dir.results()[0][2], QStringLiteral("5"));
    QCOMPARE(
        room.dir.rows("sitting", "select in_res from sitting"), QList<QStringList>({ { "1" } }));
}

// A heartbeat that fails says so once, with no second beat while the box is open; the beats
// go on once it is closed.
void TestResume::failedHeartbeatShowsOneBox()
{
    QFETCH_GLOBAL(schema::Engine, engine);
    Room room(engine);
    TTest &w = room.startCopy();
    room.dir.exec("sitting_answer", "delete from sitting_answer");
    room.dir.exec("sitting", "delete from sitting");
    bool beatWhileOpen = true;
    room.log.onMessage = [&](const MessageLog::Entry &) {
        beatWhileOpen = ui::find<QTimer>(w, "heartbeat")->isActive();
        ui::tick(w, "heartbeat");
    };
    ui::tick(w, "heartbeat");
    QCOMPARE(room.log.entries.size(), 1);
    QCOMPARE(room.log.entries[0].kind, messages::Kind::Error);
    QVERIFY(!beatWhileOpen);
    QVERIFY(ui::find<QTimer>(w, "heartbeat")->isActive());
}

// Without the sitting tables the program keeps nothing and asks nothing.
void TestResume::noSittingTablesNoSitting()
{
    QFETCH_GLOBAL(schema::Engine, engine);
    DataDir dir(engine);
    dir.addSimpleTest("Физика", "Механика", "Кинематика", 2);
    dir.writeOptions(optionsFileContent(false, "15", false, "45", true));
    MessageLog log;
    TTest w(dir.data());
    w.show();
    enterNames(w, "Иванов", "Иван");
    chooseTest(w, "Физика", "Механика", "Кинематика");
    click(ui::find<QPushButton>(w, "ok"));
    QVERIFY(testRun(w).sitting().isEmpty());
    QVERIFY(!ui::find<QTimer>(w, "heartbeat")->isActive());
    answer(w, 1);
    answer(w, 1);
    QVERIFY(log.entries.isEmpty());
    QCOMPARE(dir.results().size(), 1);
}

void TestResume::changedTestIsNotResumed_data()
{
    QTest::addColumn<TestEdit>("edit");
    QTest::addColumn<int>("questionsNow");
    QTest::newRow("replaced by fewer questions") << TestEdit(
        [](DataDir &dir, int testId, const QStringList &) { replaceQuestions(dir, testId, 3); })
                                                 << 3;
    QTest::newRow("every question replaced, as many as before") << TestEdit(
        [](DataDir &dir, int testId, const QStringList &) { replaceQuestions(dir, testId, 5); })
                                                                << 5;
    QTest::newRow("a question not answered yet taken out") << TestEdit(
        [](DataDir &dir, int testId, const QStringList &answered) {
            const auto ids = dir.rows(
                "vopros", QStringLiteral("select id from vopros where id_t = %1").arg(testId));
            const auto other = std::find_if(ids.begin(), ids.end(),
                [&](const QStringList &row) { return !answered.contains(row.at(0)); });
            dir.exec("vopros", "delete from vopros where id = ?", { other->at(0) });
        }) << 4;
}

// Its test changed since it began, an interrupted sitting is closed with its answers, and
// the test starts afresh: its row is graded over the questions the test has now.
void TestResume::changedTestIsNotResumed()
{
    QFETCH_GLOBAL(schema::Engine, engine);
    QFETCH(TestEdit, edit);
    QFETCH(int, questionsNow);
    Room room(engine);
    TTest &first = room.startCopy();
    answer(first, rightPosition(first));
    answer(first, rightPosition(first));
    const int testId = room.dir.rows("sitting", "select testid from sitting")[0][0].toInt();
    QStringList answered;
    for (const QStringList &row :
        room.dir.rows("sitting_answer", "select question from sitting_answer"))
        answered << row.at(0);
    room.crash();
    edit(room.dir, testId, answered);

    room.log.answer = [](const MessageLog::Entry &) { return true; };
    TTest &w = room.startCopy();
    QCOMPARE(room.log.texts(), QStringList { testChanged });
    QCOMPARE(room.log.entries[0].kind, messages::Kind::Message);
    QCOMPARE(room.sittings(), QList<QStringList>({ { "abandoned", "" }, { "running", "" } }));
    QCOMPARE(room.keptAnswers(), QStringLiteral("2"));
    QCOMPARE(panels(w),
        QStringList({ QStringLiteral("Вопросов:%1").arg(questionsNow), "Дано ответов:0",
            "Из них правильных:0", "Текущий вопрос - 1" }));
    for (int k = 1; k <= questionsNow; ++k)
        answer(w, rightPosition(w));
    QCOMPARE(room.dir.results().size(), 1);
    QCOMPARE(room.dir.results()[0][2], QStringLiteral("5"));
    QCOMPARE(room.sittings(), QList<QStringList>({ { "abandoned", "" }, { "finished", "5" } }));
}

QTEST_MAIN(TestResume)
#include "tst_resume.moc"
