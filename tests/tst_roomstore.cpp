/*
 * Runs RoomStore against a temporary data directory, while a simulated sitting PC writes to the
 * same tables as a real one would. The tests run once per engine row, and `onServer` tells them
 * which engine they have. In most of them the PC begins, answers, ages or ends sittings through
 * `m_pc`, then a RoomStore on `m_db` reads or changes them and the outcome is read back. The
 * refusal tests check the exception and also that results, minutes and log stayed as they were.
 */
#include "catalogue/roomstore.h"
#include "common/failure.h"
#include "run/gradetext.h"
#include "support/engines.h"
#include "support/fixture.h"
#include "support/sittingpc.h"

#include <QSysInfo>
#include <QTest>

// The console's statements on the sitting tables, on files and on the server: the day's
// sittings, what changed, extra time, the finish of an interrupted sitting, and the log.
class TestRoomStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data();
    void init();
    void cleanup();
    void dayHoldsItsSittingsAndAnswers();
    void filesCheckNamesOnlyWhatChanged();
    void extraTimeAddsUpAndIsLogged();
    void extraTimeRefusedOnceEnded_data();
    void extraTimeRefusedOnceEnded();
    void finishStoresOneResultRow();
    void finishRefusedUnlessInterrupted_data();
    void finishRefusedUnlessInterrupted();
    void directoryWithoutSittingsIsNamed();

private:
    QList<QStringList> res() const;
    // Declared first because the PC and the connection are both built on this directory; members
    // are destroyed in reverse order.
    std::unique_ptr<DataDir> m_dir;
    std::unique_ptr<SittingPc> m_pc;
    std::unique_ptr<Database> m_db;
};

namespace {

const QString who = QStringLiteral("teacher@room-12");
// The marking rule is handed to finishInterrupted by the caller; one right of three comes out as
// the text 1.66666666666667.
const RoomStore::GradeText gradeText
    = [](int right, int questions) { return numberText(gradeOf(right, questions)); };

// Three questions by default, so a test that records two answers leaves one unanswered.
SittingPc::Start person(const QString &surname, int questions = 3)
{
    SittingPc::Start start;
    start.surname = surname;
    start.firstname = QStringLiteral("Анна");
    start.questions = questions;
    start.testMinutes = 20;
    return start;
}

} // namespace

void TestRoomStore::initTestCase_data()
{
    // These are global rows: they supply the `onServer` column that QFETCH_GLOBAL reads, and Qt
    // Test repeats the test functions for each row.
    addEngineRows();
}

void TestRoomStore::init()
{
    QFETCH_GLOBAL(bool, onServer);
    m_dir = std::make_unique<DataDir>(engineOf(onServer));
    // The tables have to exist before the open below, which throws on a directory without
    // sittings.
    m_dir->addSittingTables();
    m_pc = std::make_unique<SittingPc>(*m_dir);
    m_db = RoomStore::open(m_dir->data());
}

void TestRoomStore::cleanup()
{
    // Reverse of the order in init: the connection and the PC go before the directory they work
    // on.
    m_db.reset();
    m_pc.reset();
    m_dir.reset();
}

QList<QStringList> TestRoomStore::res() const
{
    // Reads the result rows through the fixture, so that RoomStore's writes are not checked by
    // RoomStore itself.
    return m_dir->results();
}

void TestRoomStore::dayHoldsItsSittingsAndAnswers()
{
    const QString a = m_pc->begin(person("Белова"));
    const QString b = m_pc->begin(person("Орлова", 5));
    const QString old = m_pc->begin(person("Старова"));
    // Three days in seconds, 259200, which puts this sitting under the date three days back. Its
    // answer is recorded afterwards and must not bring it into today's list.
    m_pc->age(old, 3 * 86400);
    m_pc->answer(a, 1, 11, true);
    m_pc->answer(a, 2, 12, false);
    m_pc->answer(b, 1, 11, true);
    m_pc->answer(old, 1, 11, true);

    RoomStore store(*m_db);
    QList<RoomSitting> today = store.day(QDate::currentDate());
    // Sorted by surname here, so the test does not depend on the order in which day() returns
    // sittings.
    std::sort(today.begin(), today.end(),
        [](const RoomSitting &x, const RoomSitting &y) { return x.surname < y.surname; });
    QCOMPARE(today.size(), 2);
    QCOMPARE(today.at(0).uuid, a);
    QCOMPARE(today.at(0).answers, (QList<AnsweredQuestion> { { 1, 11, true }, { 2, 12, false } }));
    QCOMPARE(today.at(0).rightAnswers(), 1);
    QCOMPARE(today.at(0).testMinutes, 20.0);
    QCOMPARE(today.at(0).state, QStringLiteral("running"));
    QCOMPARE(today.at(0).host, QSysInfo::machineHostName());
    QVERIFY(qAbs(today.at(0).seen.secsTo(QDateTime::currentDateTimeUtc())) < 60);
    QCOMPARE(today.at(1).uuid, b);
    QCOMPARE(today.at(1).questions, 5);

    const QList<RoomSitting> then = store.day(QDate::currentDate().addDays(-3));
    QCOMPARE(then.size(), 1);
    QCOMPARE(then.at(0).uuid, old);
    QCOMPARE(then.at(0).answers.size(), 1);
    // An identifier that matches no sitting is left out of the result and raises no error: two
    // asked for, one returned.
    QCOMPARE(
        store.sittings({ b, QStringLiteral("9d4e1e23-bd5b-4c1f-9a36-000000000000") }).size(), 1);
}

void TestRoomStore::filesCheckNamesOnlyWhatChanged()
{
    QFETCH_GLOBAL(bool, onServer);
    if (onServer)
        QSKIP("the server tells the console itself");
    RoomStore store(*m_db);
    const QDate today = QDate::currentDate();
    // With no sittings yet, the first check returns nothing but still sets the mark the next one
    // compares against.
    QCOMPARE(store.changedOnFiles(today), QStringList());
    // The first sitting of a day that had none.
    const QString a = m_pc->begin(person("Белова"));
    QCOMPARE(store.changedOnFiles(today), QStringList { a });
    const QString b = m_pc->begin(person("Орлова"));
    QCOMPARE(store.changedOnFiles(today), QStringList { b });
    // Another day's first check marks where its rows stand and names none.
    QCOMPARE(store.changedOnFiles(today.addDays(-1)), QStringList());
    // Asking about yesterday in between must not make today's sittings count as changed again.
    QCOMPARE(store.changedOnFiles(today), QStringList());

    m_pc->answer(a, 1, 11, true);
    QCOMPARE(store.changedOnFiles(today), QStringList { a });
    QCOMPARE(store.changedOnFiles(today), QStringList());
    QTest::qWait(2); // seen moves by a millisecond at least
    // A heartbeat alone, with no new answer, is enough for the sitting to be named.
    m_pc->heartbeat(b);
    QCOMPARE(store.changedOnFiles(today), QStringList { b });
    const QString c = m_pc->begin(person("Новикова"));
    m_pc->answer(a, 2, 12, true);
    // A changed sitting and a new one arrive in a single check. Both lists are sorted because the
    // order of the two identifiers is not known beforehand.
    QStringList both = store.changedOnFiles(today);
    both.sort();
    QStringList expected = { a, c };
    expected.sort();
    QCOMPARE(both, expected);
    m_pc->finish(b, QStringLiteral("5"));
    QCOMPARE(store.changedOnFiles(today), QStringList { b });
}

void TestRoomStore::extraTimeAddsUpAndIsLogged()
{
    const QString a = m_pc->begin(person("Белова"));
    RoomStore store(*m_db);
    QCOMPARE(store.grantExtraTime(a, 5, who), 5);
    // The return value is the new total, 5 + 3 = 8, not the minutes just added.
    QCOMPARE(store.grantExtraTime(a, 3, who), 8);
    // The PC learns of the granted total from its next heartbeat.
    QCOMPARE(m_pc->heartbeat(a), 8);

    const QList<RoomAction> log = store.actions(QDate::currentDate());
    QCOMPARE(log.size(), 2);
    // Entry 1 is the second grant, since the log runs oldest first; its detail carries both the
    // step and the total.
    QCOMPARE(log.at(1).who, who);
    QCOMPARE(log.at(1).action, QStringLiteral("extra_time"));
    QCOMPARE(log.at(1).sitting, a);
    QCOMPARE(log.at(1).detail, QStringLiteral("+3 мин., всего 8 мин."));
    QVERIFY(log.at(0).at <= log.at(1).at);
}

void TestRoomStore::extraTimeRefusedOnceEnded_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<int>("minutes");
    // Each row has one reason for refusal: the first two pair valid minutes with an ended sitting,
    // the last two a running sitting with zero or negative minutes.
    QTest::newRow("finished") << "finish" << 5;
    QTest::newRow("abandoned") << "abandon" << 5;
    QTest::newRow("no minutes") << "" << 0;
    QTest::newRow("minutes taken back") << "" << -5;
}

void TestRoomStore::extraTimeRefusedOnceEnded()
{
    QFETCH(QString, end);
    QFETCH(int, minutes);
    const QString a = m_pc->begin(person("Белова"));
    if (end == QLatin1String("finish"))
        m_pc->finish(a, QStringLiteral("5"));
    else if (end == QLatin1String("abandon"))
        m_pc->abandon(a);
    RoomStore store(*m_db);
    QVERIFY_THROWS_EXCEPTION(Failure, store.grantExtraTime(a, minutes, who));
    QCOMPARE(store.sittings({ a }).at(0).extraMinutes, 0);
    QCOMPARE(store.actions(QDate::currentDate()).size(), 0);
}

void TestRoomStore::finishStoresOneResultRow()
{
    QFETCH_GLOBAL(bool, onServer);
    const QString a = m_pc->begin(person("Белова"));
    m_pc->answer(a, 1, 11, true);
    m_pc->answer(a, 2, 12, false);
    m_pc->age(a, 40);
    RoomStore store(*m_db);
    const QDateTime now = QDateTime::currentDateTimeUtc();

    // The second argument is the cut-off for counting as interrupted: last seen 40 seconds ago
    // lies before now minus 30, so the finish is accepted.
    const ResultRow row = store.finishInterrupted(a, now.addSecs(-30), now, who, gradeText);
    // One right of three, the unanswered third counting wrong.
    QCOMPARE(row.mark, QStringLiteral("1.66666666666667"));
    const QList<QStringList> stored = res();
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.at(0),
        QStringList({ "Белова", "Анна", "1.66666666666667", "Математика", "Дроби", "Сложение",
            QDate::currentDate().toString(Qt::ISODate) }));
    const RoomSitting after = store.sittings({ a }).at(0);
    QCOMPARE(after.state, QStringLiteral("finished"));
    QCOMPARE(after.grade, row.mark);
    QVERIFY(after.finished.isValid());
    // Only on the server is the result row checked for a token, which equals the sitting's
    // identifier.
    if (onServer)
        QCOMPARE(m_dir->rows("res", "select token from res"), QList<QStringList> { { a } });
    const QList<RoomAction> log = store.actions(QDate::currentDate());
    QCOMPARE(log.size(), 1);
    QCOMPARE(log.at(0).action, QStringLiteral("finish"));

    // A repeated finish is refused because the sitting is no longer running, and it adds neither a
    // second result row nor a log entry.
    QVERIFY_THROWS_EXCEPTION(
        Failure, store.finishInterrupted(a, now.addSecs(-30), now, who, gradeText));
    QCOMPARE(res().size(), 1);
    QCOMPARE(store.actions(QDate::currentDate()).size(), 1);
}

void TestRoomStore::finishRefusedUnlessInterrupted_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<int>("quietSeconds");
    // Five seconds of quiet is inside the 30-second limit. The other rows use 40, so there the
    // ended state alone causes the refusal.
    QTest::newRow("still seen") << "" << 5;
    QTest::newRow("finished by its PC") << "finish" << 40;
    QTest::newRow("abandoned") << "abandon" << 40;
}

void TestRoomStore::finishRefusedUnlessInterrupted()
{
    QFETCH(QString, end);
    QFETCH(int, quietSeconds);
    const QString a = m_pc->begin(person("Белова"));
    m_pc->age(a, quietSeconds);
    if (end == QLatin1String("finish"))
        m_pc->finish(a, QStringLiteral("5"));
    else if (end == QLatin1String("abandon"))
        m_pc->abandon(a);
    // Counted beforehand, because a sitting finished by its PC may already have a result row; only
    // a further one would be wrong.
    const int before = int(res().size());
    RoomStore store(*m_db);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QVERIFY_THROWS_EXCEPTION(
        Failure, store.finishInterrupted(a, now.addSecs(-30), now, who, gradeText));
    QCOMPARE(res().size(), before);
    QCOMPARE(store.actions(QDate::currentDate()).size(), 0);
    if (end.isEmpty())
        QCOMPARE(store.sittings({ a }).at(0).state, QStringLiteral("running"));
}

void TestRoomStore::directoryWithoutSittingsIsNamed()
{
    QFETCH_GLOBAL(bool, onServer);
    // A directory of its own, since init has already added the sitting tables to `m_dir`.
    const DataDir bare(engineOf(onServer));
    try {
        RoomStore::open(bare.data());
        QFAIL("a directory without sittings opened");
    } catch (const DatabaseError &error) {
        // The text is checked too, as a DatabaseError by itself could come from some other failure
        // to open.
        QVERIFY2(
            error.text().contains(QStringLiteral("keeps no sittings")), qPrintable(error.text()));
    }
}

// Runs on QCoreApplication, so no display is needed. The moc include after it is required because
// the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestRoomStore)
#include "tst_roomstore.moc"
