// The program itself on a PC of a room whose server grades: whole tests taken through the
// window, with the server's verdicts on screen and the server's grade in the stored row.
#include "app/ttest.h"
#include "app/widgets.h"
#include "common/failure.h"
#include "options/optionsfile.h"
#include "run/testrun.h"
#include "support/driver.h"
#include "support/messagelog.h"
#include "support/pgcluster.h"
#include "support/replycut.h"
#include "support/roomserver.h"
#include "support/ui.h"
#include "support/windowstate.h"
#include "testdb/serveroptions.h"
#include "testdb/upgrade.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QSysInfo>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace driver;

namespace {

const QString rightVerdict = QStringLiteral("Правильный ответ!");
const QString wrongVerdict = QStringLiteral("Неправильный ответ!");
// Each question's wright, in number order: question k is "Вопрос k", its answers "k.1" to "k.3".
const QList<int> rights = { 2, 3, 1, 2 };

void fillCatalogue(const PgConnection &teacher)
{
    teacher.execAll({ "insert into predmet (ID, name) values (1, 'Физика')",
        "insert into tema (ID, id_p, name) values (1, 1, 'Механика')",
        "insert into nazvanie (ID, id_t, name) values (1, 1, 'Кинематика')" });
    for (int k = 1; k <= rights.size(); ++k) {
        teacher.exec("insert into vopros (id, id_t, number, name, wright) values "
                     "(:id, 1, :id, :name, :wright)",
            { { "id", k }, { "name", QStringLiteral("Вопрос %1").arg(k) },
                { "wright", rights.at(k - 1) } });
        for (int a = 1; a <= 3; ++a)
            teacher.exec("insert into otvet (Id_v, name) values (:id, :name)",
                { { "id", k }, { "name", QStringLiteral("%1.%2").arg(k).arg(a) } });
    }
}

int shownNumber(const TTest &w)
{
    return shownQuestion(w).section(QLatin1Char(' '), 1).toInt();
}

// Where stored answer a of the question on screen stands.
int shownAt(const TTest &w, int a)
{
    return shownPosition(w, QStringLiteral("%1.%2").arg(shownNumber(w)).arg(a));
}

void writeOptions(const PcDataDir &pc, const QByteArray &content)
{
    QFile options(pc.data() + "/option.txt");
    if (!options.open(QIODevice::WriteOnly) || options.write(content) != content.size())
        qFatal("cannot write the options file");
}

// The test chosen as the test choice leaves it, and started.
void startTest(TTest &w)
{
    startChosenTest(w, { "Иванов", "Иван", "Физика", "Механика", "Кинематика", 1 });
}

// Answers the question on screen rightly or wrongly.
void answerQuestion(TTest &w, bool right)
{
    const int wright = rights.at(shownNumber(w) - 1);
    answer(w, shownAt(w, right ? wright : wright % 3 + 1));
}

void answerRightly(TTest &w)
{
    answerQuestion(w, true);
}

QList<QVariantList> resultRows(const RoomServer &room)
{
    const PgConnection teacher(room.teacher());
    QSqlQuery rows = teacher.exec("select r.mark, r.token = s.uuid, s.state, s.host from res r, "
                                  "sitting s");
    return allRows(rows);
}

// Each answer of the sittings, then the row of each sitting and its res row, as resultRows.
QList<QVariantList> storedOnce(const RoomServer &room)
{
    const PgConnection teacher(room.teacher());
    QSqlQuery answers = teacher.exec("select count(*), count(distinct position), sum(correct) "
                                     "from sitting_answer");
    return allRows(answers) + resultRows(room);
}

// What storedOnce gives for one sitting on this PC whose 4 answers, all right, were each
// stored once.
QList<QVariantList> allRightStoredOnce()
{
    return { { 4, 4, 4 },
        { QStringLiteral("5"), true, QStringLiteral("finished"), QSysInfo::machineHostName() } };
}

// A room with the catalogue above, whose PC pc1 reaches the server through a relay that the
// test cuts and restores.
struct RoomBehindRelay
{
    RoomServer room;
    ReplyCut relay { pgcluster::socketDir() };
    PcDataDir pc { room, "pc1", relay.socketDir() };

    RoomBehindRelay() { fillCatalogue(PgConnection(room.teacher())); }

    // The room's limits, which its sittings run with, and the PC's file saying the same: 15 s
    // a question, 1 minute the test.
    void limitTo15SecondsAQuestion() const
    {
        writeOptions(pc, optionsFileContent(true, "15", true, "1", true));
        PgConnection(room.teacher())
            .exec("update room_option set line1 = '1', line2 = '15', line3 = '1', line4 = '1', "
                  "question_seconds = 15, test_minutes = 1");
    }
};

const QString outageNotice = QStringLiteral(
    "Нет связи с сервером. Ответ не потерян: тест продолжится, как только связь вернётся.");
const QString outageAtFinishNotice = QStringLiteral(
    "Нет связи с сервером. Результат не потерян: он будет сохранён, как только связь вернётся.");

} // namespace

class TestRoomProgram : public QObject
{
    Q_OBJECT

private slots:
    void wholeTestTakenOnTheRoomsServer_data();
    void wholeTestTakenOnTheRoomsServer();
    void outageAtAQuestionLosesNothing();
    void outageAtTheFinishStoresOneRow();
    void outageAtTheBeginMakesOneSitting_data();
    void outageAtTheBeginMakesOneSitting();
    void outageAtTheResumeLosesNothing_data();
    void outageAtTheResumeLosesNothing();
    void optionsViewShowsTheRoomsAndSavesNothing();
    void examShowsNoVerdictNorCountBeforeTheFinish_data();
    void examShowsNoVerdictNorCountBeforeTheFinish();
};

void TestRoomProgram::wholeTestTakenOnTheRoomsServer_data()
{
    QTest::addColumn<QList<bool>>("answers"); // right or wrong, in the order asked
    QTest::addColumn<QString>("grade"); // with a point for the separator
    QTest::addColumn<RoomServer::Release>("release"); // that made the room

    QTest::newRow("all right") << QList<bool> { true, true, true, true } << "5"
                               << RoomServer::Release::This;
    QTest::newRow("3 of 4") << QList<bool> { true, false, true, true } << "3.75"
                            << RoomServer::Release::This;
    QTest::newRow("none right") << QList<bool> { false, false, false, false } << "0"
                                << RoomServer::Release::This;
    QTest::newRow("a room of the previous release, upgraded")
        << QList<bool> { true, false, true, true } << "3.75" << RoomServer::Release::Previous;
}

void TestRoomProgram::wholeTestTakenOnTheRoomsServer()
try {
    QFETCH(QList<bool>, answers);
    QFETCH(QString, grade);
    QFETCH(RoomServer::Release, release);
    const RoomServer room({ QStringLiteral("pc1") }, release);
    fillCatalogue(PgConnection(room.teacher()));
    const PcDataDir pc(room, "pc1", pgcluster::socketDir());
    writeOptions(pc, optionsFileContent(false, "15", false, "45", true));
    MessageLog log;
    TTest w(pc.data());
    w.show();
    startTest(w);
    QCOMPARE(log.texts(), QStringList());
    // The room's own limit of 15 s a question runs, not the PC's file, which has none.
    QVERIFY(ui::find<AutoLabel>(w, "Label13")->isVisible());
    // The first question's answers stand as stored.
    QCOMPARE(shownAt(w, 1), 1);
    QCOMPARE(shownAt(w, 2), 2);
    int right = 0;
    for (int i = 0; i < answers.size(); ++i) {
        answerQuestion(w, answers.at(i));
        right += answers.at(i) ? 1 : 0;
        QCOMPARE(shownVerdict(w), answers.at(i) ? rightVerdict : wrongVerdict);
        QCOMPARE(ui::panel(w, 2)->text(), QStringLiteral("Из них правильных:%1").arg(right));
    }
    QCOMPARE(log.texts(), QStringList());
    QCOMPARE(QString(shownMark(w)).replace(',', '.'), grade);
    QCOMPARE(resultRows(room),
        (QList<QVariantList> {
            { shownMark(w), true, QStringLiteral("finished"), QSysInfo::machineHostName() } }));
    if (release == RoomServer::Release::Previous)
        QCOMPARE(upgradeDataDir(room.dataDir()).done,
            QStringLiteral("the room %1 on the server of %2 is up to date: nothing changed")
                .arg(room.roles().room, room.dataDir()));
} catch (const PgError &e) {
    QFAIL(e.what());
}

// The network goes down as the person answers question 2, for 20 s of the run's clock and of
// the server's, with 15 s for each question and 1 minute for the test: no box, the notice in
// the window with the question and the typed answer still there, the countdowns standing
// still; once the network is back the answer goes once and the server counts it right, the next
// question has its whole time, the test's deadline moved by the time lost, and the console's
// log names the outage.
void TestRoomProgram::outageAtAQuestionLosesNothing()
try {
    RoomBehindRelay setup;
    auto &[room, relay, pc] = setup;
    setup.limitTo15SecondsAQuestion();
    MessageLog log;
    TTest w(pc.data());
    w.show();
    QDateTime now = QDateTime::currentDateTimeUtc();
    testRun(w).setClock([&now] { return now; });
    startTest(w);
    answerRightly(w);
    now = now.addSecs(10);
    ui::tick(w, "time");
    QCOMPARE(ui::find<AutoLabel>(w, "Label13")->text(), QStringLiteral("5"));

    relay.cutOff();
    const QString question = shownQuestion(w);
    answerRightly(w);
    const QString typed = ui::find<QLineEdit>(w, "wrnum")->text();
    QCOMPARE(log.texts(), QStringList());
    QVERIFY(ui::find<QLabel>(w, "outageNotice")->isVisible());
    QCOMPARE(ui::find<QLabel>(w, "outageNotice")->text(), outageNotice);
    QCOMPARE(shownQuestion(w), question);
    QCOMPARE(ui::find<QLineEdit>(w, "wrnum")->text(), typed);
    QVERIFY(ui::find<QTimer>(w, "reconnectTimer")->isActive());
    QCOMPARE(ui::find<QTimer>(w, "reconnectTimer")->interval(), 2000);
    QVERIFY(!ui::find<QTimer>(w, "time")->isActive() && !ui::find<QTimer>(w, "time2")->isActive()
        && !ui::find<QTimer>(w, "heartbeat")->isActive());
    QVERIFY(!ui::find<QPushButton>(w, "nextq")->isEnabled());
    now = now.addSecs(10);
    ui::tick(w, "reconnectTimer");
    now = now.addSecs(10);
    QCOMPARE(log.texts(), QStringList());
    QVERIFY(ui::find<QLabel>(w, "outageNotice")->isVisible());
    // The same 20 s by the server's clock: the last beat it saw, the start and the first
    // answer lie that much further back.
    const PgConnection admin(room.admin());
    admin.execAll({ "update sitting set seen = seen - interval '20 seconds', "
                    "started = started - interval '20 seconds'",
        "update sitting_answer set at = at - interval '20 seconds'" });

    relay.restore();
    ui::tick(w, "reconnectTimer");
    QCOMPARE(log.texts(), QStringList());
    QVERIFY(!ui::find<QLabel>(w, "outageNotice")->isVisible()
        && !ui::find<QTimer>(w, "reconnectTimer")->isActive());
    QCOMPARE(ui::panel(w, 1)->text(), QStringLiteral("Дано ответов:2"));
    QCOMPARE(ui::panel(w, 2)->text(), QStringLiteral("Из них правильных:2"));
    QVERIFY(shownQuestion(w) != question);
    QCOMPARE(ui::find<AutoLabel>(w, "Label13")->text(), QStringLiteral("15"));
    QVERIFY(ui::find<QTimer>(w, "time")->isActive() && ui::find<QTimer>(w, "time2")->isActive()
        && ui::find<QTimer>(w, "heartbeat")->isActive());
    // 30 s of the test's minute were taken, not 50: no time-out.
    now = now.addSecs(29);
    ui::tick(w, "time2");
    QCOMPARE(ui::find<AutoLabel>(w, "Label12")->text(), QStringLiteral("1"));
    QCOMPARE(log.texts(), QStringList());
    answerRightly(w);
    answerRightly(w);
    QCOMPARE(log.texts(), QStringList());
    QCOMPARE(shownMark(w), QStringLiteral("5"));
    const PgConnection teacher(room.teacher());
    QSqlQuery rows = teacher.exec("select count(*), count(distinct position), sum(correct) from "
                                  "sitting_answer");
    QCOMPARE(allRows(rows), (QList<QVariantList> { { 4, 4, 4 } }));
    QSqlQuery results = teacher.exec("select mark from res");
    QCOMPARE(allRows(results), (QList<QVariantList> { { QStringLiteral("5") } }));
    // The console's log names the outage, its PC and its length by the server's clock.
    QSqlQuery outages = teacher.exec("select who, action, extract(epoch from lost) >= 20, "
                                     "detail from sitting_action, sitting_seat");
    QVERIFY(outages.next());
    QCOMPARE(outages.value(0).toString(), room.pcRole("pc1"));
    QCOMPARE(outages.value(1).toString(), QStringLiteral("outage"));
    QVERIFY(outages.value(2).toBool());
    QVERIFY2(outages.value(3).toString().endsWith(" с"), qPrintable(outages.value(3).toString()));
    QVERIFY(outages.value(3).toString().chopped(2).toInt() >= 20);
    QVERIFY(!outages.next());
} catch (const PgError &e) {
    QFAIL(e.what());
}

// The network goes down as the finish runs: the notice instead of a box, the row kept, and
// stored once the network is back, once.
void TestRoomProgram::outageAtTheFinishStoresOneRow()
try {
    RoomBehindRelay setup;
    auto &[room, relay, pc] = setup;
    writeOptions(pc, optionsFileContent(false, "15", false, "45", true));
    MessageLog log;
    TTest w(pc.data());
    w.show();
    startTest(w);
    for (int k = 1; k < rights.size(); ++k)
        answerRightly(w);
    relay.cutOffAfter("tester_finish");
    answerRightly(w);
    QCOMPARE(log.texts(), QStringList());
    QCOMPARE(shownMark(w), QStringLiteral("5"));
    QVERIFY(ui::find<QLabel>(w, "outageNotice")->isVisible());
    QCOMPARE(ui::find<QLabel>(w, "outageNotice")->text(), outageAtFinishNotice);
    QVERIFY(ui::find<QTimer>(w, "retryTimer")->isActive());
    ui::tick(w, "retryTimer");
    QCOMPARE(log.texts(), QStringList());
    QVERIFY(ui::find<QLabel>(w, "outageNotice")->isVisible());
    relay.restore();
    ui::tick(w, "retryTimer");
    QCOMPARE(log.texts(), QStringList());
    QVERIFY(!ui::find<QLabel>(w, "outageNotice")->isVisible());
    const PgConnection teacher(room.teacher());
    QSqlQuery results = teacher.exec("select mark, state from res, sitting");
    QCOMPARE(allRows(results),
        (QList<QVariantList> { { QStringLiteral("5"), QStringLiteral("finished") } }));
} catch (const PgError &e) {
    QFAIL(e.what());
}

void TestRoomProgram::outageAtTheBeginMakesOneSitting_data()
{
    // The statement of the start at which the network goes down, whether it reached the server
    // first, and whether the first question is on screen meanwhile.
    QTest::addColumn<QByteArray>("statement");
    QTest::addColumn<bool>("reachedTheServer");
    QTest::addColumn<bool>("questionShown");
    QTest::newRow("as the test's questions are read")
        << QByteArray("from vopros where id_t") << false << false;
    QTest::newRow("as the room's options are read")
        << QByteArray("from room_option") << false << true;
    QTest::newRow("before the begin reaches the server")
        << QByteArray("tester_begin") << false << true;
    QTest::newRow("after the begin reached the server, before its reply")
        << QByteArray("tester_begin") << true << true;
}

// The network goes down as "Готово" begins the sitting, for 20 s, with 15 s for each question
// and 1 minute for the test: no box, the notice in the window with the first question still
// there and no answer taken; once the network is back the begin goes again with its key, the
// first question has its whole time and the test's deadline moved by the time lost; the server
// holds one sitting, every answer stored once.
void TestRoomProgram::outageAtTheBeginMakesOneSitting()
try {
    QFETCH(QByteArray, statement);
    QFETCH(bool, reachedTheServer);
    QFETCH(bool, questionShown);
    RoomBehindRelay setup;
    auto &[room, relay, pc] = setup;
    setup.limitTo15SecondsAQuestion();
    MessageLog log;
    TTest w(pc.data());
    w.show();
    QDateTime now = QDateTime::currentDateTimeUtc();
    testRun(w).setClock([&now] { return now; });
    if (reachedTheServer)
        relay.cutOffAfter(statement);
    else
        relay.cutOffBefore(statement);
    startTest(w);
    QCOMPARE(log.texts(), QStringList());
    QVERIFY(ui::find<QLabel>(w, "outageNotice")->isVisible());
    QCOMPARE(ui::find<QLabel>(w, "outageNotice")->text(), outageNotice);
    const QString question = shownQuestion(w);
    QCOMPARE(!question.isEmpty(), questionShown);
    QVERIFY(!ui::find<QPushButton>(w, "nextq")->isEnabled());
    QVERIFY(ui::find<QTimer>(w, "reconnectTimer")->isActive());
    QVERIFY(!ui::find<QTimer>(w, "time")->isActive() && !ui::find<QTimer>(w, "time2")->isActive()
        && !ui::find<QTimer>(w, "heartbeat")->isActive());
    const PgConnection teacher(room.teacher());
    // The server commits a begin that reached it, whenever it finds its client gone.
    const auto begun = [&teacher] {
        QSqlQuery count = teacher.exec("select count(*) from sitting");
        return allRows(count);
    };
    QTRY_COMPARE(begun(), (QList<QVariantList> { { reachedTheServer ? 1 : 0 } }));
    now = now.addSecs(10);
    ui::tick(w, "reconnectTimer");
    now = now.addSecs(10);
    QCOMPARE(log.texts(), QStringList());
    QVERIFY(ui::find<QLabel>(w, "outageNotice")->isVisible());

    relay.restore();
    ui::tick(w, "reconnectTimer");
    QCOMPARE(log.texts(), QStringList());
    QVERIFY(!ui::find<QLabel>(w, "outageNotice")->isVisible()
        && !ui::find<QTimer>(w, "reconnectTimer")->isActive());
    // A start that had shown its first question goes on with it; one that had not starts now.
    QVERIFY(!shownQuestion(w).isEmpty());
    if (questionShown)
        QCOMPARE(shownQuestion(w), question);
    QVERIFY(ui::find<QPushButton>(w, "nextq")->isEnabled());
    QCOMPARE(ui::find<AutoLabel>(w, "Label13")->text(), QStringLiteral("15"));
    QVERIFY(ui::find<QTimer>(w, "time")->isActive() && ui::find<QTimer>(w, "time2")->isActive()
        && ui::find<QTimer>(w, "heartbeat")->isActive());
    // 40 s of the test's minute were taken, not 60: no time-out.
    now = now.addSecs(40);
    ui::tick(w, "time2");
    QCOMPARE(ui::find<AutoLabel>(w, "Label12")->text(), QStringLiteral("1"));
    for (int k = 0; k < rights.size(); ++k) {
        now = now.addSecs(1);
        answerRightly(w);
    }
    QCOMPARE(log.texts(), QStringList());
    QCOMPARE(shownMark(w), QStringLiteral("5"));
    QCOMPARE(storedOnce(room), allRightStoredOnce());
} catch (const PgError &e) {
    QFAIL(e.what());
}

void TestRoomProgram::outageAtTheResumeLosesNothing_data()
{
    // The statement at which the network goes down, and whether it reached the server first;
    // none: the network goes down while the offer is open.
    QTest::addColumn<QByteArray>("statement");
    QTest::addColumn<bool>("reachedTheServer");
    QTest::newRow("before the offer reaches the server")
        << QByteArray("tester_interrupted") << false;
    QTest::newRow("after the offer reached the server, before its reply")
        << QByteArray("tester_interrupted") << true;
    QTest::newRow("as the interrupted sitting's answers are read")
        << QByteArray("tester_answers") << true;
    QTest::newRow("while the offer is open, before the take-over") << QByteArray() << false;
}

// A program gone after 2 answers, and the same person choosing the same test on the same PC
// again as the network goes down: no box but the offer, asked once; the notice in the window;
// once the network is back the sitting goes on with its 2 answers, and the server holds one
// sitting with every answer stored once.
void TestRoomProgram::outageAtTheResumeLosesNothing()
try {
    QFETCH(QByteArray, statement);
    QFETCH(bool, reachedTheServer);
    RoomBehindRelay setup;
    auto &[room, relay, pc] = setup;
    writeOptions(pc, optionsFileContent(false, "15", false, "45", true));
    MessageLog log;
    auto window = std::make_unique<TTest>(pc.data());
    window->show();
    startTest(*window);
    answerRightly(*window);
    answerRightly(*window);
    window.reset();
    const QString offer = QStringLiteral("Продолжить прерванный тест? Отвечено вопросов: 2 из 4");
    log.answer = [&](const MessageLog::Entry &) {
        if (statement.isEmpty())
            setup.relay.cutOff();
        return true; // "Да"
    };
    TTest w(pc.data());
    w.show();
    if (!statement.isEmpty() && reachedTheServer)
        relay.cutOffAfter(statement);
    else if (!statement.isEmpty())
        relay.cutOffBefore(statement);
    startTest(w);
    // The offer comes once the sitting has been read whole.
    const QStringList asked = statement.isEmpty() ? QStringList { offer } : QStringList();
    QCOMPARE(log.texts(), asked);
    QVERIFY(ui::find<QLabel>(w, "outageNotice")->isVisible());
    QCOMPARE(ui::find<QLabel>(w, "outageNotice")->text(), outageNotice);
    QVERIFY(!ui::find<QPushButton>(w, "nextq")->isEnabled());
    QVERIFY(ui::find<QTimer>(w, "reconnectTimer")->isActive());
    ui::tick(w, "reconnectTimer");
    QCOMPARE(log.texts(), asked);
    QVERIFY(ui::find<QLabel>(w, "outageNotice")->isVisible());

    relay.restore();
    // The server lets go of the lost connection's lock as it finds it gone.
    QTRY_VERIFY(
        (ui::tick(w, "reconnectTimer"), !ui::find<QTimer>(w, "reconnectTimer")->isActive()));
    QCOMPARE(log.texts(), QStringList { offer });
    QVERIFY(!ui::find<QLabel>(w, "outageNotice")->isVisible());
    QVERIFY(ui::find<QPushButton>(w, "nextq")->isEnabled());
    QCOMPARE(ui::panel(w, 1)->text(), QStringLiteral("Дано ответов:2"));
    answerRightly(w);
    answerRightly(w);
    QCOMPARE(log.texts(), QStringList { offer });
    QCOMPARE(shownMark(w), QStringLiteral("5"));
    QCOMPARE(storedOnce(room), allRightStoredOnce());
} catch (const PgError &e) {
    QFAIL(e.what());
}

// On a PC of a grading room the options view shows the room's options, and saving them says
// who sets them and changes nothing, neither on the server nor in the PC's file.
void TestRoomProgram::optionsViewShowsTheRoomsAndSavesNothing()
try {
    const RoomServer room({ QStringLiteral("pc1") });
    fillCatalogue(PgConnection(room.teacher()));
    const PcDataDir pc(room, "pc1", pgcluster::socketDir());
    const QByteArray own = optionsFileContent(false, "99", true, "7", false);
    {
        QFile options(pc.data() + "/option.txt");
        QVERIFY(options.open(QIODevice::WriteOnly));
        options.write(own);
    }
    MessageLog log;
    TTest w(pc.data());
    w.show();
    driver::choose(ui::find<QAction>(w, "N6"));
    QCOMPARE(log.texts(), QStringList());
    QVERIFY(ui::find<QCheckBox>(w, "chv")->isChecked());
    QCOMPARE(ui::find<QLineEdit>(w, "timev")->text(), QStringLiteral("15"));
    QVERIFY(!ui::find<QCheckBox>(w, "cht")->isChecked());
    QCOMPARE(ui::find<QLineEdit>(w, "timet")->text(), QStringLiteral("45"));
    QVERIFY(ui::find<QCheckBox>(w, "res")->isChecked());
    ui::find<QLineEdit>(w, "timev")->setText(QStringLiteral("600"));
    driver::click(ui::find<QPushButton>(w, "save"));
    QCOMPARE(log.texts().size(), 1);
    QVERIFY2(log.texts().at(0).contains(QStringLiteral("testdb options")),
        qPrintable(log.texts().at(0)));
    QFile options(pc.data() + "/option.txt");
    QVERIFY(options.open(QIODevice::ReadOnly));
    QCOMPARE(options.readAll(), own);
    const PgConnection teacher(room.teacher());
    QSqlQuery kept = teacher.exec("select line2, question_seconds from room_option");
    QCOMPARE(allRows(kept), (QList<QVariantList> { { QStringLiteral("15"), 15.0 } }));
} catch (const PgError &e) {
    QFAIL(e.what());
}

void TestRoomProgram::examShowsNoVerdictNorCountBeforeTheFinish_data()
{
    QTest::addColumn<QList<bool>>("answers"); // right or wrong, in the order asked
    QTest::addColumn<QString>("grade"); // the server's text
    QTest::addColumn<RoomServer::Release>("release"); // that made the room
    // The program is gone after this many answers and the test resumed in a new one; 0: none.
    QTest::addColumn<int>("crashAfter");

    const auto This = RoomServer::Release::This;
    QTest::newRow("3 of 4") << QList<bool> { true, false, true, true } << "3.75" << This << 0;
    QTest::newRow("all right") << QList<bool> { true, true, true, true } << "5" << This << 0;
    QTest::newRow("none right") << QList<bool> { false, false, false, false } << "0" << This << 0;
    QTest::newRow("a room of the previous release, upgraded")
        << QList<bool> { false, true, true, false } << "2.5" << RoomServer::Release::Previous << 0;
    QTest::newRow("resumed after 2 answers")
        << QList<bool> { true, false, true, true } << "3.75" << This << 2;
}

// In exam mode the window shows neither a verdict nor a count of right answers until the
// finish, which the server grades; then its count and grade show, and its row is stored.
void TestRoomProgram::examShowsNoVerdictNorCountBeforeTheFinish()
try {
    QFETCH(QList<bool>, answers);
    QFETCH(QString, grade);
    QFETCH(RoomServer::Release, release);
    QFETCH(int, crashAfter);
    const RoomServer room({ QStringLiteral("pc1") }, release);
    fillCatalogue(PgConnection(room.teacher()));
    setRoomExam(room.dataDir(), true);
    const PcDataDir pc(room, "pc1", pgcluster::socketDir());
    // The PC's own options show the verdicts: on a room's server they do not count.
    writeOptions(pc, optionsFileContent(false, "15", false, "45", true));
    MessageLog log;
    log.answer = [](const MessageLog::Entry &) { return true; }; // "Да" to the resume
    auto window = std::make_unique<TTest>(pc.data());
    const auto start = [&] {
        window->show();
        startTest(*window);
    };
    start();
    QCOMPARE(log.texts(), QStringList());
    const QString dash = QStringLiteral("Из них правильных:—");
    QCOMPARE(ui::panel(*window, 2)->text(), dash);
    int right = 0;
    for (int i = 0; i < answers.size(); ++i) {
        if (i > 0 && i == crashAfter) {
            // The program gone without a word, its sitting unseen for a minute: a new one
            // resumes it, still in exam mode.
            window.reset();
            PgConnection(room.admin())
                .exec("update sitting set seen = now() - interval '1 minute'");
            window = std::make_unique<TTest>(pc.data());
            start();
            QCOMPARE(log.texts().size(), 1);
            QCOMPARE(ui::panel(*window, 1)->text(), QStringLiteral("Дано ответов:%1").arg(i));
            QCOMPARE(ui::panel(*window, 2)->text(), dash);
            QCOMPARE(shownVerdict(*window), QString());
            log.clear();
        }
        TTest &w = *window;
        QVERIFY(!ui::find<QLabel>(w, "mark")->isVisible());
        answerQuestion(w, answers.at(i));
        right += answers.at(i) ? 1 : 0;
        QCOMPARE(shownVerdict(w), QString());
        if (i + 1 < answers.size()) {
            QCOMPARE(ui::panel(w, 2)->text(), dash);
            QCOMPARE(ui::panel(w, 1)->text(), QStringLiteral("Дано ответов:%1").arg(i + 1));
        }
    }
    QCOMPARE(log.texts(), QStringList());
    const TTest &w = *window;
    QCOMPARE(ui::panel(w, 2)->text(), QStringLiteral("Из них правильных:%1").arg(right));
    QVERIFY(ui::find<QLabel>(w, "mark")->isVisible());
    QCOMPARE(shownMark(w), grade);
    QCOMPARE(resultRows(room),
        (QList<QVariantList> {
            { grade, true, QStringLiteral("finished"), QSysInfo::machineHostName() } }));
} catch (const PgError &e) {
    QFAIL(e.what());
} catch (const Failure &e) {
    QFAIL(qPrintable(e.text()));
}

QTEST_MAIN(TestRoomProgram)
#include "tst_roomprogram.moc"
