// The sitting store on real SQLite files and on a real PostgreSQL server: every test runs
// once on each engine. What it stores is read back on a connection of its own, as another
// copy of the program or the teacher's console would read it.
#include "catalogue/database.h"
#include "catalogue/schema.h"
#include "catalogue/sittingstore.h"
#include "common/failure.h"
#include "support/engines.h"
#include "support/fixture.h"
#include "support/pgcluster.h"

#include <QDir>
#include <QSqlQuery>
#include <QSysInfo>
#include <QTest>
#include <memory>

// Runs the sitting store through a sitting's whole life: begun, answered, kept alive, found again
// after an interruption, finished or abandoned. Before each test a new data directory is made for
// the engine of the current global row, with one three-question test whose number the tests pass
// on. Except where the tables' absence is the point, a test adds the sitting tables, opens a
// database and a store on it, calls the store and then compares the rows themselves. Interruptions
// are imitated by moving a sitting's last sight into the past, so no test has to wait. Errors are
// checked by the words of their text.
Q_DECLARE_METATYPE(SittingAnswer)

namespace {

// The mark is text with a decimal comma and must come back character for character, both in res
// and as the sitting's grade. The date is fixed, so a store that put in today's date instead would
// be noticed.
const ResultRow finishedRow { "Иванов", "Пётр", "3,33333333333333", "Физика", "Механика",
    "Кинематика", QDate(2026, 12, 31) };

// Only the surname and the test vary. The first name stays "Пётр", which is what the tests give
// findInterrupted, so a sitting begun here can be found by it.
SittingStart startOf(const QString &surname, qint32 testid)
{
    // The last four values are the question count 3, the plan, 20 seconds for a question and 1.5
    // minutes for the test. The fraction in 1.5 would show a column that keeps whole numbers only.
    return { surname, "Пётр", "Физика", "Механика", "Кинематика", testid, 3, "3 1 2|0 4 5", 20,
        1.5 };
}

} // namespace

class TestSittingStore : public QObject
{
    Q_OBJECT

private slots:
    // These are global rows: Qt Test repeats every test function for each of them, and a function
    // with rows of its own runs once for each combination.
    void initTestCase_data() { addEngineRows(); }

    // Runs before each data row too, so nothing stored by one row can be seen by the next.
    void init()
    {
        QFETCH_GLOBAL(bool, onServer);
        dir = std::make_unique<DataDir>(engineOf(onServer));
        testId = dir->addSimpleTest("Физика", "Механика", "Кинематика", 3);
    }

    // Runs after a failed test as well. The test's own Database and store are locals and are gone
    // by then, so the directory is removed after them.
    void cleanup() { dir.reset(); }

    // addSittingTables is deliberately not called here. The empty uuid that begin returns must be
    // accepted by every later call, so that the caller needs no separate path for a data directory
    // without these tables.
    void withoutTheTablesNothingIsKeptAndTheResultIsStored()
    {
        Database db(dir->data());
        SittingStore store(db);
        QVERIFY(!store.kept());
        const QString uuid = store.begin(startOf("Иванов", testId));
        QVERIFY(uuid.isEmpty());
        // Nothing is written, yet the return value still says whether the answer was right: true
        // here, false for the time-out below.
        QVERIFY(store.recordAnswer(uuid, { 1, 7, 11, 2, true }));
        QVERIFY(!store.recordAnswer(uuid, { 2, 8, std::nullopt, std::nullopt, false }));
        QCOMPARE(store.heartbeat(uuid), 0);
        QVERIFY(!store.findInterrupted("Иванов", "Пётр", testId));
        store.finish(uuid, finishedRow);
        store.abandon(uuid);
        QCOMPARE(dir->results(),
            (QList<QStringList> { { "Иванов", "Пётр", "3,33333333333333", "Физика", "Механика",
                "Кинематика", "2026-12-31" } }));
        // None of the calls above may create the sitting file as a side effect.
        QVERIFY(!QFileInfo::exists(dir->file("sitting.db")));
    }

    void beginKeepsTheRunningSittingSeenAtItsStart()
    {
        dir->addSittingTables();
        Database db(dir->data());
        SittingStore store(db);
        QVERIFY(store.kept());
        const QString uuid = store.begin(startOf("Иванов", testId));
        // fromString gives a null uuid for malformed text, so this checks the form; the next line
        // pins the lower case, since the uuid is compared as text in queries.
        QVERIFY(!QUuid::fromString(uuid).isNull());
        QCOMPARE(uuid, uuid.toLower());
        // The casts make both engines answer alike: a comparison is a boolean in PostgreSQL but an
        // integer in SQLite, and "1" is expected from each.
        QCOMPARE(dir->rows("sitting",
                     "select surname, firstname, subject, topic, testname, testid, host, "
                     "questions, plan, question_seconds, test_minutes, extra_minutes, state, "
                     "cast(seen = started as integer), cast(finished is null as integer), "
                     "cast(grade is null as integer), in_res from sitting "
                     "where uuid = '"
                         + uuid + "'"),
            (QList<QStringList> { { "Иванов", "Пётр", "Физика", "Механика", "Кинематика",
                QString::number(testId), QSysInfo::machineHostName(), "3", "3 1 2|0 4 5", "20",
                "1.5", "0", "running", "1", "1", "1", "0" } }));
        const QDateTime started = startedOf(uuid);
        QVERIFY2(qAbs(started.secsTo(QDateTime::currentDateTimeUtc())) < 5,
            qPrintable(started.toString(Qt::ISODateWithMs)));
    }

    void answerIsCommittedBeforeTheCallReturns_data()
    {
        // A column of this type needs the metatype declaration at the top.
        QTest::addColumn<SittingAnswer>("answer");
        // position, question, answer, typed, correct; -1 for none
        QTest::addColumn<QStringList>("stored");
        QTest::newRow("right") << SittingAnswer { 1, 7, 11, 2, true }
                               << QStringList { "1", "7", "11", "2", "1" };
        QTest::newRow("wrong") << SittingAnswer { 2, 8, 15, 3, false }
                               << QStringList { "2", "8", "15", "3", "0" };
        QTest::newRow("time-out") << SittingAnswer { 3, 9, std::nullopt, std::nullopt, false }
                                  << QStringList { "3", "9", "-1", "-1", "0" };
        // Differs from the time-out in that something was typed: the 7 is kept although it leads
        // to no answer, so answer is none while typed is not.
        QTest::newRow("a number that names no answer") << SittingAnswer { 1, 7, std::nullopt, 7,
            false } << QStringList { "1", "7", "-1", "7", "0" };
    }

    void answerIsCommittedBeforeTheCallReturns()
    {
        QFETCH(SittingAnswer, answer);
        QFETCH(QStringList, stored);
        dir->addSittingTables();
        Database db(dir->data());
        SittingStore store(db);
        const QString uuid = store.begin(startOf("Иванов", testId));
        // The return value is the answer's own correct flag, the same as when nothing is kept.
        QCOMPARE(store.recordAnswer(uuid, answer), answer.correct);
        // Read while the program's connection is still open, as a second copy would.
        QCOMPARE(dir->rows("sitting",
                     "select position, question, coalesce(answer, -1), coalesce(typed, -1), "
                     "correct from sitting_answer where sitting = '"
                         + uuid + "'"),
            (QList<QStringList> { stored }));
        const QDateTime at = timeOf("at", "sitting_answer", uuid);
        QVERIFY2(qAbs(at.secsTo(QDateTime::currentDateTimeUtc())) < 5,
            qPrintable(at.toString(Qt::ISODateWithMs)));
    }

    void eachPlaceIsAnsweredOnce()
    {
        dir->addSittingTables();
        Database db(dir->data());
        SittingStore store(db);
        const QString uuid = store.begin(startOf("Иванов", testId));
        const SittingAnswer first { 1, 7, 11, 2, true };
        QVERIFY(store.recordAnswer(uuid, first));
        // The same answer again (a write repeated after a lost connection) stores nothing.
        QVERIFY(store.recordAnswer(uuid, first));
        // Another answer at a place answered already is refused, and the first one stays.
        const QString error = engineErrorOf([&] {
            // Same sitting, place and question as the first answer, but another choice: 12 instead
            // of 11. Only a full match counts as a repeated write.
            store.recordAnswer(uuid, { 1, 7, 12, 3, false });
        });
        QVERIFY2(error.contains("place 1 was answered already"), qPrintable(error));
        // A question that the test asks at two places (its number repeated) is kept twice.
        QVERIFY(!store.recordAnswer(uuid, { 2, 7, 12, 1, false }));
        // Two rows after four calls: the repeat and the refused answer left no trace, and question
        // 7 stands at places 1 and 2.
        QCOMPARE(dir->rows("sitting",
                     "select position, question, answer, typed, correct from sitting_answer "
                     "order by position"),
            (QList<QStringList> { { "1", "7", "11", "2", "1" }, { "2", "7", "12", "1", "0" } }));
    }

    void answerOfNoSittingIsRefused()
    {
        dir->addSittingTables();
        Database db(dir->data());
        SittingStore store(db);
        const QString error = engineErrorOf([&] {
            // The uuid is well formed but new, so the refusal comes from the table's foreign key
            // and not from the uuid's form.
            store.recordAnswer(
                QUuid::createUuid().toString(QUuid::WithoutBraces), { 1, 7, 11, 2, true });
        });
        // The engines write these words in different case.
        QVERIFY2(error.contains("foreign key", Qt::CaseInsensitive), qPrintable(error));
        QCOMPARE(dir->rows("sitting", "select count(*) from sitting_answer"),
            (QList<QStringList> { { "0" } }));
    }

    void heartbeatRefreshesSeenAndReadsTheExtraTime()
    {
        dir->addSittingTables();
        Database db(dir->data());
        SittingStore store(db);
        const QString uuid = store.begin(startOf("Иванов", testId));
        QCOMPARE(store.heartbeat(uuid), 0);
        // Without a refresh the sitting would stay at least 40 s unseen, so the check for under 5
        // s below can pass only if heartbeat wrote the time.
        age(uuid, 40);
        dir->exec("sitting",
            "update sitting set extra_minutes = 7 where uuid = '" + uuid + "'"); // the console
        // The 7 was written past the store, so heartbeat has to read it from the table and cannot
        // answer from what begin knew.
        QCOMPARE(store.heartbeat(uuid), 7);
        QVERIFY(secondsSinceSeen(uuid) < 5);
        // With the tables present an unknown sitting is an error, unlike the empty uuid without
        // them, which gives 0.
        const QString error = engineErrorOf(
            [&] { store.heartbeat(QUuid::createUuid().toString(QUuid::WithoutBraces)); });
        QVERIFY2(error.startsWith("No sitting"), qPrintable(error));
    }

    void findsOnlyAnInterruptedSittingOfThePersonAndTest_data()
    {
        QTest::addColumn<QString>("surname");
        QTest::addColumn<bool>("otherTest");
        QTest::addColumn<int>("unseenSeconds");
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("found");
        // The one row that is found. The rows below break one condition each; those not about time
        // use 600 s, so that a recent sight cannot be the reason they are passed over. The limit
        // lies somewhere from 20 to 31 s.
        QTest::newRow("not seen for 31 s") << "Иванов" << false << 31 << "running" << true;
        QTest::newRow("seen 20 s ago: a live copy runs it")
            << "Иванов" << false << 20 << "running" << false;
        QTest::newRow("finished") << "Иванов" << false << 600 << "finished" << false;
        QTest::newRow("abandoned") << "Иванов" << false << 600 << "abandoned" << false;
        QTest::newRow("another person") << "Петров" << false << 600 << "running" << false;
        QTest::newRow("another test") << "Иванов" << true << 600 << "running" << false;
    }

    void findsOnlyAnInterruptedSittingOfThePersonAndTest()
    {
        QFETCH(QString, surname);
        QFETCH(bool, otherTest);
        QFETCH(int, unseenSeconds);
        QFETCH(QString, state);
        QFETCH(bool, found);
        dir->addSittingTables();
        const int otherId = dir->addSimpleTest("Химия", "Соли", "Кислоты", 2);
        Database db(dir->data());
        SittingStore store(db);
        // The row's surname and test go into the sitting, while the search below always asks for
        // "Иванов" and testId.
        const QString uuid = store.begin(startOf(surname, otherTest ? otherId : testId));
        age(uuid, unseenSeconds);
        // The state is set directly, so the search is tested apart from what finish and abandon
        // do.
        dir->exec(
            "sitting", "update sitting set state = '" + state + "' where uuid = '" + uuid + "'");
        const auto interrupted = store.findInterrupted("Иванов", "Пётр", testId);
        QCOMPARE(bool(interrupted), found);
        if (found)
            QCOMPARE(interrupted->uuid, uuid);
    }

    void interruptedSittingComesBackWhole()
    {
        dir->addSittingTables();
        Database db(dir->data());
        SittingStore store(db);
        const QString older = store.begin(startOf("Иванов", testId));
        // Both sittings end up unseen long enough to be found, 120 s and 45 s, so the search has
        // to choose between them and must take the newer.
        age(older, 120);
        const QString newer = store.begin(startOf("Иванов", testId));
        // Stored out of their order: they come back in it.
        const QList<SittingAnswer> answers { { 1, 7, 11, 2, true },
            { 2, 9, std::nullopt, std::nullopt, false }, { 3, 8, 14, 1, false } };
        // Writes places 3, 1, 2.
        for (const int i : { 2, 0, 1 })
            store.recordAnswer(newer, answers[i]);
        dir->exec("sitting", "update sitting set extra_minutes = 4 where uuid = '" + newer + "'");
        // Read before the ageing, which moves only seen: the start must come back unchanged.
        const QDateTime started = startedOf(newer);
        age(newer, 45);

        const auto interrupted = store.findInterrupted("Иванов", "Пётр", testId);
        QVERIFY(interrupted);
        QCOMPARE(interrupted->uuid, newer);
        QCOMPARE(interrupted->plan, QStringLiteral("3 1 2|0 4 5"));
        QCOMPARE(interrupted->started, started);
        QCOMPARE(interrupted->started.timeSpec(), Qt::UTC);
        QCOMPARE(interrupted->extraMinutes, 4);
        QCOMPARE(interrupted->questionSeconds, 20.0);
        QCOMPARE(interrupted->testMinutes, 1.5);
        QCOMPARE(interrupted->questions, 3);
        QCOMPARE(interrupted->answers, answers);
        // Claimed: another copy looking now finds the older one, then nothing.
        QVERIFY(secondsSinceSeen(newer) < 5);
        // A new store has no memory of the first search. It passes over the newer sitting because
        // that search refreshed its seen, and its own first search claims the older one the same
        // way, which leaves nothing for the second.
        SittingStore otherCopy(db);
        QCOMPARE(otherCopy.findInterrupted("Иванов", "Пётр", testId)->uuid, older);
        QVERIFY(!otherCopy.findInterrupted("Иванов", "Пётр", testId));
    }

    void finishStoresTheResultAndTheFinishTogetherOnce()
    {
        dir->addSittingTables();
        Database db(dir->data());
        SittingStore store(db);
        const QString uuid = store.begin(startOf("Иванов", testId));
        store.finish(uuid, finishedRow);
        store.finish(uuid, finishedRow);
        QCOMPARE(dir->results().size(), 1);
        QCOMPARE(dir->results().value(0).value(2), finishedRow.mark);
        // No condition is needed, as this sitting is the only one. in_res turns to 1 once the
        // result's row is in res.
        QCOMPARE(
            dir->rows("sitting",
                "select state, grade, in_res, cast(finished >= started as integer) from sitting"),
            (QList<QStringList> { { "finished", finishedRow.mark, "1", "1" } }));
        // Where res keys its rows by a token, the row's is its sitting's uuid.
        if (const QString token = sittings()->dialect().resultToken(); !token.isEmpty())
            QCOMPARE(dir->rows("res", "select " + token + " from res"),
                (QList<QStringList> { { uuid } }));
        // A finished sitting is neither abandoned later nor resumed.
        store.abandon(uuid);
        // At 60 s unseen a running sitting would be found, so only the finished state can keep
        // this one out.
        age(uuid, 60);
        QVERIFY(!store.findInterrupted("Иванов", "Пётр", testId));
        QCOMPARE(dir->rows("sitting", "select state from sitting"),
            (QList<QStringList> { { "finished" } }));
    }

    void refusedResultLeavesTheFinishWaitingForItsRow()
    {
        dir->addSittingTables();
        Database db(dir->data());
        SittingStore store(db);
        const QString uuid = store.begin(startOf("Иванов", testId));
        dir->refuseResults();
        // The error reaches the caller even though the finish itself is kept, so an exception from
        // finish does not mean that the sitting is still running.
        const QString error = engineErrorOf([&] { store.finish(uuid, finishedRow); });
        QVERIFY2(error.contains("results are closed"), qPrintable(error));
        QVERIFY(dir->results().isEmpty());
        // The finish is kept without its row: finished, never resumed, its row still to come.
        QCOMPARE(dir->rows("sitting",
                     "select state, grade, in_res, cast(finished is null as integer) from sitting"),
            (QList<QStringList> { { "finished", finishedRow.mark, "0", "0" } }));
        age(uuid, 60);
        QVERIFY(!store.findInterrupted("Иванов", "Пётр", testId));
        // Once res takes rows again, the finish stores its row, once.
        dir->allowResults();
        // The first call finds in_res at 0 and adds the missing row; the second finds it at 1 and
        // must add nothing.
        store.finish(uuid, finishedRow);
        store.finish(uuid, finishedRow);
        QCOMPARE(dir->results().size(), 1);
        QCOMPARE(
            dir->rows("sitting", "select in_res from sitting"), (QList<QStringList> { { "1" } }));
    }

    void abandonEndsARunningSittingWithoutAResult()
    {
        dir->addSittingTables();
        Database db(dir->data());
        SittingStore store(db);
        const QString uuid = store.begin(startOf("Иванов", testId));
        store.recordAnswer(uuid, { 1, 7, 11, 2, true });
        store.abandon(uuid);
        // An abandoned sitting gets a finish time but no grade.
        QCOMPARE(dir->rows("sitting",
                     "select state, cast(finished >= started as integer), cast(grade is null as "
                     "integer) from sitting"),
            (QList<QStringList> { { "abandoned", "1", "1" } }));
        QVERIFY(dir->results().isEmpty());
        age(uuid, 60);
        QVERIFY(!store.findInterrupted("Иванов", "Пётр", testId));
        const QString error = engineErrorOf(
            [&] { store.abandon(QUuid::createUuid().toString(QUuid::WithoutBraces)); });
        QVERIFY2(error.startsWith("No sitting"), qPrintable(error));
    }

private:
    // The sitting tables on a connection of their own, read-only.
    std::unique_ptr<Database> sittings() const
    {
        return Database::withSittings(dir->data(), {}, Database::Access::Read);
    }

    // Sets the sitting's last sight back, as if its copy had stopped that long ago.
    void age(const QString &uuid, int seconds)
    {
        // The moment is an SQL expression in the engine's own dialect, so it goes into the
        // statement's text; only the uuid can be bound.
        dir->exec("sitting",
            "update sitting set seen = " + sittings()->dialect().agoSql(seconds)
                + " where uuid = ?",
            { uuid });
    }

    // A time column, UTC, as either engine gives it back.
    QDateTime timeOf(const QString &column, const QString &table, const QString &uuid) const
    {
        // The sitting's uuid is the key in its own table, but the column sitting in the others:
        // the time of an answer is read with "select at from sitting_answer where sitting = ?".
        const QString key = table == "sitting" ? "uuid" : "sitting";
        const auto db = sittings();
        QSqlQuery query
            = db->runBound(QStringLiteral("select %1 from %2 where %3 = ?").arg(column, table, key),
                { uuid }, Database::Rerun::Allowed);
        // Ends the whole test program, since a helper that returns a value cannot use QVERIFY.
        if (!query.next())
            qFatal("no %s of %s", qPrintable(column), qPrintable(uuid));
        // Taken out before finishRead ends the query.
        const QDateTime time = Dialect::timeOf(query.value(0));
        db->finishRead(query);
        return time;
    }

    QDateTime startedOf(const QString &uuid) const { return timeOf("started", "sitting", uuid); }

    qint64 secondsSinceSeen(const QString &uuid) const
    {
        // Counts whole seconds and grows as the last sight recedes into the past.
        return timeOf("seen", "sitting", uuid).secsTo(QDateTime::currentDateTimeUtc());
    }

    std::unique_ptr<DataDir> dir;
    int testId = 0;
};

// Starts only a QCoreApplication, so no display is needed. The .moc is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestSittingStore)
#include "tst_sittingstore.moc"
