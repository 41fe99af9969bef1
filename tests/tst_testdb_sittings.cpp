// testdb and the sitting tables, on table files and on a server: upgrade adds them (on files
// with res's table of the sittings it holds, on a server the count of res) to a data directory
// made before them and changes nothing else; check
// lists the finished sittings whose result res lacks and names the interrupted ones whose test
// changed since, and recover stores each of the finished ones once.
#include "catalogue/database.h"
#include "catalogue/schema.h"
#include "catalogue/sittingstore.h"
#include "common/failure.h"
#include "support/engines.h"
#include "support/fixture.h"
#include "support/pgcluster.h"
#include "tst_testdb_run.h"

#include <QCryptographicHash>
#include <QTest>
#include <functional>
#include <memory>

using Spoil = std::function<void(DataDir &)>;
// Lets a data row carry a function: addColumn and QFETCH pass a Spoil through Qt's meta-type
// system.
Q_DECLARE_METATYPE(Spoil)

class TestdbSittings : public QObject
{
    Q_OBJECT

private slots:
    // The rows made here are global, so Qt Test runs the test functions below once for each of
    // them, and init fetches the engine from the current row.
    void initTestCase_data();
    void init();
    void cleanup();

    void upgradeAddsTheSittingTablesAndChangesNothingElse();
    void upgradeRefuses_data();
    void upgradeRefuses();
    void upgradeAddsResSittingsBesideASittingFileMadeBeforeIt();
    void upgradeAddsTheCountOfResToAServerMadeBeforeIt_data();
    void upgradeAddsTheCountOfResToAServerMadeBeforeIt();
    void checkListsAndRecoverStoresOnlyTheResultsThatResLacks();
    void withoutSittingsThereIsNothingToRecover();
    void damagedSittingFileIsNamed_data();
    void damagedSittingFileIsNamed();
    void checkNamesInterruptedSittingsOfAChangedTest();

private:
    // Whether the data directory's tables are on the server, which some cases concern alone.
    bool serverData() const { return m_data->engine() == schema::Engine::Server; }
    // Everything of the data directory but the sitting tables: on files each file's bytes, on
    // the server every other table's owner, columns and rows.
    QStringList everythingElse() const;
    bool keepsSittings() const;

    // Made anew by init before each test function and each of its data rows, so a test may spoil
    // it freely.
    std::unique_ptr<DataDir> m_data;
};

namespace {

// The pattern leaves out sitting, sitting_answer and sitting_action but not res_count, which
// starts otherwise. The fixed order lets two lists be compared line by line.
const QString tablesSql = QStringLiteral(
    "select tablename, tableowner from pg_tables where schemaname = current_schema() "
    "and tablename not like 'sitting%' order by tablename");
const QString columnsSql = QStringLiteral(
    "select table_name, column_name, data_type, is_nullable from information_schema.columns "
    "where table_schema = current_schema() and table_name not like 'sitting%' "
    "order by table_name, ordinal_position");

} // namespace

void TestdbSittings::initTestCase_data()
{
    addEngineRows();
}

void TestdbSittings::init()
{
    // Comes from the global row, not from a test's own data, so functions without a _data slot
    // have it too.
    QFETCH_GLOBAL(bool, onServer);
    try {
        // A server that cannot be set up becomes a failure with its reason. Qt Test then does not
        // run the test function, which would find m_data null.
        m_data = std::make_unique<DataDir>(engineOf(onServer));
    } catch (const PgError &e) {
        QFAIL(e.what());
    }
    // A data directory in use: a test, a result, options.
    m_data->addSimpleTest("Физика", "Механика", "Кинематика", 3);
    // This row belongs to no sitting. It shows whether upgrade leaves stored results alone, and it
    // is the first of the rows counted in the test of res_count.
    m_data->exec("res",
        "insert into res values ('Иванов', 'Пётр', '5', 'Физика', 'Механика', "
        "'Кинематика', '2026-12-30')");
    m_data->writeOptions("0\r\n15\r\n0\r\n45\r\n1\r\n");
}

void TestdbSittings::cleanup()
{
    // Qt Test calls this after a failed test as well, and reset on a null pointer does nothing, so
    // a failed init needs no special case.
    m_data.reset();
}

QStringList TestdbSittings::everythingElse() const
{
    // The snapshot is a flat list of text lines, so a test takes it before and after a run and one
    // QCOMPARE shows the first line that differs.
    QStringList lines;
    for (const QFileInfo &entry : QDir(m_data->data()).entryInfoList(QDir::Files, QDir::Name)) {
        // The prefix also takes in the files SQLite may keep beside the database, such as
        // sitting.db-journal or sitting.db-wal.
        if (entry.fileName().startsWith("sitting.db"))
            continue;
        // On files upgrade adds res_sitting to res.db: every other table of it stays as it was.
        if (entry.fileName() == "res.db") {
            // Adding a table changes the bytes of res.db, so a digest would differ even after a
            // correct upgrade; its schema and the rows of res are listed instead. The condition on
            // tbl_name also drops an index that SQLite makes for res_sitting, whose own name
            // differs from the table's.
            for (const QStringList &row : m_data->rows("res",
                     "select name, sql from sqlite_master where name <> 'res_sitting' and "
                     "tbl_name <> 'res_sitting' order by name"))
                lines << "res.db " + row.join(' ');
            // In rowid order, so rows that were stored again in another order show up as a
            // difference.
            for (const QStringList &row : m_data->rows("res", "select * from res order by rowid"))
                lines << "res.db res: " + row.join(' ');
            continue;
        }
        QFile file(entry.filePath());
        // QVERIFY returns without a value and so cannot be used in a function that returns a list;
        // qFatal ends the run rather than let an unread file pass as unchanged.
        if (!file.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", qPrintable(entry.filePath()));
        lines << entry.fileName() + ' '
                + QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
    }
    // On a server the folder's own files are in the list by now, and the tables follow.
    if (!serverData())
        return lines;
    // Kept in a variable because it serves twice: as lines with the owners, and below as the list
    // of tables to read whole.
    const QList<QStringList> tables = m_data->rows("res", tablesSql);
    for (const QStringList &row : tables)
        lines << row.join(' ');
    for (const QStringList &row : m_data->rows("res", columnsSql))
        lines << row.join(' ');
    for (const QStringList &table : tables)
        for (const QStringList &row : m_data->rows("res", "select * from " + table.first()))
            lines << table.first() + ": " + row.join(' ');
    return lines;
}

bool TestdbSittings::keepsSittings() const
{
    // A new Database for each call sees what testdb, run in between, has left there. It goes out
    // of scope on return, before the caller starts testdb again.
    Database db(m_data->data());
    return SittingStore(db).kept();
}

void TestdbSittings::upgradeAddsTheSittingTablesAndChangesNothingElse()
{
    const QStringList before = everythingElse();
    // Guards the starting state: if the fixture came with the sitting tables, the upgrade below
    // would have nothing to add.
    QVERIFY(!keepsSittings());

    const TestdbRun upgrade = runTestdb({ "upgrade", m_data->data() });
    QCOMPARE(upgrade.err, QString());
    QCOMPARE(upgrade.out,
        serverData() ? "added the sitting tables to the server of " + m_data->data() + "\n"
                     : "added sitting.db to " + m_data->data() + "\n");
    QCOMPARE(upgrade.exitCode, 0);
    QCOMPARE(everythingElse(), before);
    QVERIFY(keepsSittings());
    // res holds one row but no sitting lies behind it, so the new table must start empty.
    if (!serverData())
        QCOMPARE(m_data->rows("res", "select count(*) from res_sitting"),
            QList<QStringList> { { "0" } });
    // Counts cannot be negative, so a sum of 0 means that all three tables are empty; the query
    // fails if one of them is missing.
    QCOMPARE(m_data->rows("sitting",
                 "select (select count(*) from sitting) + (select count(*) from sitting_answer) "
                 "+ (select count(*) from sitting_action)"),
        QList<QStringList> { { "0" } });
    // The owner matters because in PostgreSQL it holds the rights over a table: the new ones must
    // belong to the teacher's role, not to whichever role happened to create them.
    if (serverData())
        QCOMPARE(m_data->rows("sitting",
                     "select tablename, tableowner from pg_tables where tablename like "
                     "'sitting%' order by tablename"),
            (QList<QStringList> { { "sitting", "tester_teacher" },
                { "sitting_action", "tester_teacher" }, { "sitting_answer", "tester_teacher" } }));

    // Again: nothing to add, nothing changed, the sittings kept so far stay.
    m_data->exec("sitting",
        "insert into sitting_action (at, who, action) values ('2026-12-31T10:00:00.000Z', "
        "'teacher', 'export')");
    // The action stored just before is the probe: an upgrade that made the tables afresh would
    // lose it, though its message might look right.
    const TestdbRun again = runTestdb({ "upgrade", m_data->data() });
    QCOMPARE(again.exitCode, 0);
    // Only the end is compared, as the start of the message names the place, which differs between
    // files and server.
    QVERIFY2(again.out.endsWith("the sitting tables already: nothing changed\n"),
        qPrintable(again.out + again.err));
    QCOMPARE(everythingElse(), before);
    QCOMPARE(m_data->rows("sitting", "select who, action from sitting_action"),
        (QList<QStringList> { { "teacher", "export" } }));
}

void TestdbSittings::upgradeRefuses_data()
{
    QTest::addColumn<Spoil>("spoil");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("engines"); // "files", "server" or "both"
    // everythingElse copes with this state: it goes through the files that exist, so without
    // res.db it does not query res on table files.
    QTest::newRow("a folder without res.db") << Spoil([](DataDir &d) { d.removeFile("res.db"); })
                                             << "is no data directory: res.db is missing"
                                             << "files";
    QTest::newRow("a server without res")
        << Spoil([](DataDir &d) { d.exec("res", "drop table res"); }) << "holds no table res"
        << "server";
    // A set with one table missing is neither the old state nor the new one. upgrade must refuse
    // it rather than fill the gap.
    QTest::newRow("some of the sitting tables") << Spoil([](DataDir &d) {
        d.addSittingTables();
        d.exec("sitting", "drop table sitting_action");
    }) << "lacks the table sitting_action"
                                                << "both";
}

void TestdbSittings::upgradeRefuses()
{
    QFETCH(Spoil, spoil);
    QFETCH(QString, message);
    QFETCH(QString, engines);
    // Must come before spoil, whose change may fit one engine only. With the row "files" on a
    // server, engines is neither "both" nor "server", so the case is skipped.
    if (engines != "both" && engines != (serverData() ? "server" : "files"))
        QSKIP("a case of the other engine");
    spoil(*m_data);
    // Taken after spoil: the refused upgrade has to leave the spoilt state as it found it, not
    // bring back the earlier one.
    const QStringList before = everythingElse();
    // everythingElse passes over the sitting files, so the folder's digest is compared as well.
    const QByteArray sittingsBefore = folderDigest(m_data->data());

    const TestdbRun upgrade = runTestdb({ "upgrade", m_data->data() });
    // The exit codes these tests rely on: 0 for a command that did its work, 1 for a check that
    // found problems, 2 for a command that had to give up.
    QCOMPARE(upgrade.exitCode, 2);
    QVERIFY2(upgrade.err.contains(message), qPrintable(upgrade.err));
    QCOMPARE(everythingElse(), before);
    QCOMPARE(folderDigest(m_data->data()), sittingsBefore);
}

// Its sittings whose rows res holds are res's from the start: none is stored twice.
void TestdbSittings::upgradeAddsResSittingsBesideASittingFileMadeBeforeIt()
{
    if (serverData())
        QSKIP("res_sitting is a table file's");
    // Adding everything and then dropping res_sitting gives the state wanted here: a sitting file
    // is there, but res.db does not yet list its sittings.
    m_data->addSittingTables();
    m_data->exec("res", "drop table res_sitting");
    // The last value, in_res, is what upgrade has to go by. The one row of res has grade 5 and
    // this sitting grade 4, so no row matches it, yet its uuid is expected in res_sitting.
    m_data->exec("sitting",
        "insert into sitting (uuid, surname, firstname, subject, topic, testname, testid, host, "
        "questions, plan, question_seconds, test_minutes, started, seen, state, finished, "
        "grade, in_res) values ('6f1c9f0e-5d7e-4c5e-9a41-0c2d4b1e7a10', 'Иванов', 'Пётр', "
        "'Физика', 'Механика', 'Кинематика', 1, 'pc', 3, '1 2 3|0 0 0', 0, 0, "
        "'2026-12-31T10:00:00.000Z', '2026-12-31T10:00:00.000Z', 'finished', "
        "'2026-12-31T10:05:00.000Z', '4', 1)");

    const TestdbRun upgrade = runTestdb({ "upgrade", m_data->data() });
    QCOMPARE(upgrade.err, QString());
    QCOMPARE(upgrade.out,
        "added res_sitting, the sittings whose rows it holds, to " + m_data->file("res.db") + "\n");
    QCOMPARE(upgrade.exitCode, 0);
    QCOMPARE(m_data->rows("res", "select uuid from res_sitting"),
        QList<QStringList> { { "6f1c9f0e-5d7e-4c5e-9a41-0c2d4b1e7a10" } });
    // With res_sitting filled, a second run must find both parts present and add nothing.
    QVERIFY(runTestdb({ "upgrade", m_data->data() })
                .out.endsWith("the sitting tables already: nothing changed\n"));
}

void TestdbSittings::upgradeAddsTheCountOfResToAServerMadeBeforeIt_data()
{
    // Both starting points matter, as upgrade may have to add two things in one run or only the
    // count.
    QTest::addColumn<bool>("hasSittings");
    QTest::newRow("without the sitting tables") << false;
    QTest::newRow("with the sitting tables") << true;
}

void TestdbSittings::upgradeAddsTheCountOfResToAServerMadeBeforeIt()
{
    if (!serverData())
        QSKIP("only a server keeps a count of res");
    QFETCH(bool, hasSittings);
    if (hasSittings)
        m_data->addSittingTables();
    // Stored before the count is taken away, so res holds two rows that upgrade has to count
    // itself, without a trigger having seen them.
    m_data->exec("res",
        "insert into res values ('Петров', 'Иван', '4', 'Физика', 'Механика', 'Кинематика', "
        "'2026-12-31')");
    // cascade also drops the triggers that call the function; without it PostgreSQL refuses to
    // drop a function that triggers depend on.
    m_data->exec("res", "drop function res_count_follow() cascade");
    m_data->exec("res", "drop table res_count");
    // Takes out the lines of res_count, which upgrade is meant to add: its owner, its columns and
    // its row all begin with the table's name. What is left must be equal before and after.
    const auto withoutCount = [this] {
        QStringList lines = everythingElse();
        lines.removeIf([](const QString &line) { return line.startsWith("res_count"); });
        return lines;
    };
    const QStringList before = withoutCount();

    const TestdbRun upgrade = runTestdb({ "upgrade", m_data->data() });
    QCOMPARE(upgrade.err, QString());
    // The whole output is compared, so the order counts too: the sitting tables are reported
    // first, then the count. With the sitting tables present the first line must be absent.
    QCOMPARE(upgrade.out,
        (hasSittings ? QString()
                     : "added the sitting tables to the server of " + m_data->data() + "\n")
            + "added res_count, the count of res, to the server of " + m_data->data() + "\n");
    QCOMPARE(upgrade.exitCode, 0);
    QCOMPARE(withoutCount(), before);
    QVERIFY(keepsSittings());
    // The 2 is init's row and the one inserted above. Table and trigger function belong to the
    // teacher's role; the student's role may read the count but not change it directly.
    QCOMPARE(m_data->rows("res",
                 "select (select rows from res_count), (select tableowner from pg_tables where "
                 "tablename = 'res_count'), (select proowner::regrole::text from pg_proc where "
                 "proname = 'res_count_follow'), has_table_privilege('tester_student', "
                 "'res_count', 'select'), has_table_privilege('tester_student', 'res_count', "
                 "'update')"),
        (QList<QStringList> { { "2", "tester_teacher", "tester_teacher", "true", "false" } }));

    // The triggers follow what is stored and removed from now on.
    m_data->exec("res",
        "insert into res values ('Сидоров', 'Олег', '3', 'Физика', 'Механика', 'Кинематика', "
        "'2026-12-31'), ('Орлова', 'Анна', '5', 'Физика', 'Механика', 'Кинематика', "
        "'2026-12-31')");
    m_data->exec("res", "delete from res where sirname = 'Иванов'");
    // From 2, plus the two rows of one insert statement, less the one deleted, gives 3. Two rows
    // in one statement would expose a trigger that adds one per statement. The real count stands
    // beside it, so both must agree.
    QCOMPARE(m_data->rows("res", "select rows, (select count(*) from res) from res_count"),
        (QList<QStringList> { { "3", "3" } }));

    // Here res_count stays in the snapshot: a second upgrade may not touch it either.
    const QStringList after = everythingElse();
    const TestdbRun again = runTestdb({ "upgrade", m_data->data() });
    QCOMPARE(again.out,
        "the server of " + m_data->data()
            + " has res_count and the sitting tables already: nothing changed\n");
    QCOMPARE(again.exitCode, 0);
    QCOMPARE(everythingElse(), after);
}

void TestdbSittings::checkListsAndRecoverStoresOnlyTheResultsThatResLacks()
{
    m_data->addSittingTables();
    const ResultRow stored { "Иванов", "Пётр", "5", "Физика", "Механика", "Кинематика",
        QDate::currentDate() };
    // It has no date because its finish is made to fail; the date expected later comes from the
    // sitting's own finish time. The grade with a comma must come through as that same text.
    const ResultRow refused { "Петров", "Иван", "2,5", "Физика", "Механика", "Кинематика", {} };
    // After the names come the test's id and the number of questions, both 3 here.
    const auto startOf = [](const ResultRow &row) {
        return SittingStart { row.sirname, row.name, row.predmet, row.tema, row.nazvanie, 3, 3,
            "plan", 0, 0 };
    };
    QString lost;
    {
        // The block ends the store's connection before testdb opens the same data directory.
        Database db(m_data->data());
        SittingStore store(db);
        // Four sittings, one of each kind: finished and stored, still running, abandoned, and
        // finished without its result. Only the last may be reported and recovered.
        store.finish(store.begin(startOf(stored)), stored);
        store.begin(startOf(stored)); // still running
        store.abandon(store.begin(startOf(stored)));
        lost = store.begin(startOf(refused));
        m_data->refuseResults();
        // The exception reports the failed result, yet the sitting itself stays marked as
        // finished. That is the gap which check looks for and recover closes.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, store.finish(lost, refused));
        // Has to be undone before recover runs, or its own insert into res would be refused as
        // well.
        m_data->allowResults();
    }
    // Its finish, at a moment of its own so that the day is known.
    const QString finishedAt = QStringLiteral("2026-12-30T10:00:00.000Z");
    m_data->exec("sitting", "update sitting set finished = ? where uuid = ?", { finishedAt, lost });
    // testdb prints local time, so the expected texts go through the same conversion. The day can
    // change with it: at UTC+14, 10:00 UTC is midnight of the following day.
    const QDateTime finished = QDateTime::fromString(finishedAt, Qt::ISODateWithMs).toLocalTime();
    const QList<QStringList> resBefore = m_data->results();

    const TestdbRun check = runTestdb({ "check", m_data->data() });
    QCOMPARE(check.out,
        QStringLiteral(
            "error: sitting.db: sitting %1 of Петров Иван (Физика / Механика / Кинематика) "
            "finished %2 with grade 2,5, but res lacks its result: testdb recover stores it\n"
            "check: 1 problem, 0 notes\n")
            .arg(lost, finished.toString("yyyy-MM-dd HH:mm")));
    QCOMPARE(check.exitCode, 1);

    const TestdbRun recover = runTestdb({ "recover", m_data->data() });
    QCOMPARE(recover.err, QString());
    QCOMPARE(recover.out,
        QStringLiteral("stored the result of sitting %1: Петров Иван, Физика / Механика / "
                       "Кинематика, 2,5, %2\nrecovered 1 result\n")
            .arg(lost, finished.date().toString(Qt::ISODate)));
    QCOMPARE(recover.exitCode, 0);
    // The columns in the order of res, dated with the local day of the finish, not the day of the
    // recovery.
    const QStringList recovered { "Петров", "Иван", "2,5", "Физика", "Механика", "Кинематика",
        finished.date().toString(Qt::ISODate) };
    // The new row comes last and the earlier ones are unchanged, so the result that was stored
    // normally is not doubled.
    QCOMPARE(m_data->results(), resBefore + QList<QStringList> { recovered });
    // This mark makes the next recover pass the sitting over.
    QCOMPARE(m_data->rows("sitting", "select in_res from sitting where uuid = '" + lost + "'"),
        QList<QStringList> { { "1" } });
    // Where res keys its rows by a token, the row's is its sitting's uuid.
    if (const QString token = Database(m_data->data()).dialect().resultToken(); !token.isEmpty())
        QCOMPARE(
            m_data->rows("res", "select count(*) from res where " + token + " = '" + lost + "'"),
            QList<QStringList> { { "1" } });

    // A second run is harmless: it reports 0 and res has grown by one row in all, not two.
    const TestdbRun again = runTestdb({ "recover", m_data->data() });
    QCOMPARE(again.out, QStringLiteral("recovered 0 results\n"));
    QCOMPARE(again.exitCode, 0);
    QCOMPARE(m_data->results().size(), resBefore.size() + 1);
    const TestdbRun clean = runTestdb({ "check", m_data->data() });
    QCOMPARE(clean.out, QStringLiteral("check: no problems\n"));
    QCOMPARE(clean.exitCode, 0);
}

void TestdbSittings::withoutSittingsThereIsNothingToRecover()
{
    const QStringList before = everythingElse();
    const TestdbRun recover = runTestdb({ "recover", m_data->data() });
    QCOMPARE(recover.out, QStringLiteral("recovered 0 results\n"));
    QCOMPARE(recover.exitCode, 0);
    const TestdbRun check = runTestdb({ "check", m_data->data() });
    QCOMPARE(check.out, QStringLiteral("check: no problems\n"));
    QCOMPARE(everythingElse(), before);
    // Asked separately because everythingElse leaves this file out: neither command may create it
    // just by looking for sittings.
    QVERIFY(!QFileInfo::exists(m_data->file("sitting.db")));
}

void TestdbSittings::damagedSittingFileIsNamed_data()
{
    QTest::addColumn<bool>("firstPage"); // or the pages of the sittings' rows
    QTest::newRow("first page") << true;
    QTest::newRow("pages of the rows") << false;
}

// check, recover and upgrade each name the file as damaged; check and recover stop with it.
void TestdbSittings::damagedSittingFileIsNamed()
{
    QFETCH(bool, firstPage);
    if (serverData())
        QSKIP("a server data directory has no sitting file");
    m_data->addSittingTables();
    // Finished sittings whose results res lacks: recover reads them all.
    m_data->exec("sitting",
        "with recursive n(k) as (select 1 union all select k + 1 from n where k < 2000) "
        "insert into sitting (uuid, surname, firstname, subject, topic, testname, testid, host, "
        "questions, plan, question_seconds, test_minutes, started, seen, state, finished, grade) "
        "select lower(hex(randomblob(16))), 'Фамилия ' || k, 'Имя', 'Физика', 'Механика', "
        "'Кинематика', 3, 'pc', 3, 'plan', 0, 0, '2026-12-30T10:00:00.000Z', "
        "'2026-12-30T10:00:00.000Z', 'finished', '2026-12-30T10:05:00.000Z', '5' from n");
    // SQLite's usual page size. Its pages are numbered from 1, so page n starts at byte (n - 1) *
    // 4096.
    const qint64 pageSize = 4096;
    QFile file(m_data->file("sitting.db"));
    QVERIFY(file.open(QIODevice::ReadWrite));
    const qint64 pages = file.size() / pageSize;
    // Makes sure the 2000 sittings spread over enough pages for the damage to reach their rows.
    QVERIFY2(pages > 10, qPrintable(QString::number(pages)));
    // From page 1 the header is lost and the file is no longer a database at all. From page 3 it
    // still opens and its schema can be read, so the damage is met only when the rows are.
    const qint64 first = firstPage ? 1 : 3; // page 2 holds the root of the first table
    QVERIFY(file.seek((first - 1) * pageSize));
    // Reaches to the end of the file without making it longer. With 100 pages and first 3, that is
    // 98 pages or 401408 bytes, written from byte 8192.
    const QByteArray damage((pages - first + 1) * pageSize, 'x');
    QCOMPARE(file.write(damage), damage.size());
    // Flushes what QFile still buffers, so that testdb reads the damaged pages.
    file.close();
    const QList<QStringList> resBefore = m_data->results();

    const QString named = m_data->file("sitting.db") + ": the file is damaged";
    for (const char *command : { "check", "recover" }) {
        const TestdbRun run = runTestdb({ command, m_data->data() });
        // It must be 2, not the 1 of a check that ran to its end and found problems.
        QVERIFY2(run.exitCode == 2, qPrintable(run.out + run.err));
        QVERIFY2(run.err.contains(named), qPrintable(run.err));
    }
    // recover may not store part of the 2000 results before it meets the damage.
    QCOMPARE(m_data->results(), resBefore);
    if (firstPage) {
        const TestdbRun upgrade = runTestdb({ "upgrade", m_data->data() });
        QCOMPARE(upgrade.exitCode, 2);
        // This is SQLite's own wording for a file whose header it does not recognise, so it fits
        // the first-page case alone.
        QVERIFY2(
            upgrade.err.contains("sitting.db: file is not a database"), qPrintable(upgrade.err));
    }
}

// Of the sittings of a test whose question 1 was taken out, only the interrupted ones are
// named: the one that answered it, and the one that began with three questions. A finished
// or abandoned sitting keeps its answers as they are, as the statistics leave them out.
void TestdbSittings::checkNamesInterruptedSittingsOfAChangedTest()
{
    m_data->addSittingTables();
    // The test's real id is needed, as check compares a sitting with the questions its test has
    // now.
    const qint32 testId = m_data->rows("nazvanie", "select ID from nazvanie")[0][0].toInt();
    const qint32 first
        = m_data->rows("vopros", "select id from vopros where number = 1")[0][0].toInt();
    const SittingStart start { "Иванов", "Пётр", "Физика", "Механика", "Кинематика", testId, 3,
        "plan", 0, 0 };
    // The second value is the id of the question deleted below, so the answer will then refer to a
    // question that is gone.
    const SittingAnswer toFirst { 1, first, 1, 1, true };
    QString answered, unanswered;
    {
        Database db(m_data->data());
        SittingStore store(db);
        answered = store.begin(start);
        store.recordAnswer(answered, toFirst);
        unanswered = store.begin(start);
        const QString finished = store.begin(start);
        store.recordAnswer(finished, toFirst);
        store.finish(finished,
            { "Иванов", "Пётр", "5", "Физика", "Механика", "Кинематика", QDate::currentDate() });
        const QString abandoned = store.begin(start);
        store.recordAnswer(abandoned, toFirst);
        store.abandon(abandoned);
    }
    // The baseline: while the test is unchanged, the two interrupted sittings are no cause for a
    // note.
    const QString intact = runTestdb({ "check", m_data->data() }).out;
    QCOMPARE(intact, QStringLiteral("check: no problems\n"));
    m_data->exec("vopros", "delete from vopros where id = ?", { first });

    // Builds the expected note for one sitting. The start time is read back from the table, since
    // begin sets it and the test does not know it.
    const auto note = [&](const QString &uuid, const QString &why) {
        const QString started = m_data->rows(
            "sitting", "select started from sitting where uuid = '" + uuid + "'")[0][0];
        // Table files hold ISO text, which this reads. The server's text does not parse that way,
        // so its first 23 characters, the length of yyyy-MM-dd HH:mm:ss.zzz, are read by that
        // pattern.
        QDateTime time = QDateTime::fromString(started, Qt::ISODateWithMs);
        if (!time.isValid()) // the server's text
            time = QDateTime::fromString(started.left(23), "yyyy-MM-dd HH:mm:ss.zzz");
        return QStringLiteral("note: sitting.db: sitting %1 of Иванов Пётр (Физика / Механика / "
                              "Кинематика), interrupted, began %2 on a test that has changed "
                              "since (%3): the program will not resume it, and closes it, "
                              "keeping its answers, when the test is started again\n")
            .arg(uuid, time.toLocalTime().toString("yyyy-MM-dd HH:mm"), why);
    };
    const TestdbRun check = runTestdb({ "check", m_data->data() });
    QCOMPARE(check.err, QString());
    // This sitting also began with three questions where two are left, but the missing question is
    // the reason given: it comes before the difference in number.
    QVERIFY2(check.out.contains(note(answered, "a question it answered is gone")),
        qPrintable(check.out));
    QVERIFY2(check.out.contains(note(unanswered, "it has 2 questions, the sitting 3")),
        qPrintable(check.out));
    // The total shows that the finished and the abandoned sitting, which answered the same
    // question, got no note.
    QVERIFY2(check.out.endsWith("check: 0 problems, 2 notes\n"), qPrintable(check.out));
    // Notes alone leave the exit code at 0; a problem would make it 1.
    QCOMPARE(check.exitCode, 0);
}

// These tests need an event loop and no windows, so they also run where there is no display.
QTEST_GUILESS_MAIN(TestdbSittings)
#include "tst_testdb_sittings.moc"
