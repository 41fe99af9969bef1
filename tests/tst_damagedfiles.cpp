// Table files left behind by a killed writer or damaged on disk: a leftover journal is rolled
// back by whoever opens the file next, and a damaged page is an error, never a short result.
#include "catalogue/database.h"
#include "catalogue/query.h"
#include "common/failure.h"
#include "support/fixture.h"
#include "tst_testdb_run.h"

#include <QFile>
#include <QTest>

namespace {

// The table name goes in through %1 because SQL cannot bind an identifier. Ordering by rowid gives
// two reads of the same rows the same order, so the lists can be compared directly.
const QString allRowsSql = QStringLiteral("select * from %1 order by rowid");

// Taken before the damage is done, this is the state that a recovery has to bring back.
QList<QStringList> storedRows(const DataDir &dir, const QString &table)
{
    return dir.rows(table, allRowsSql.arg(table));
}

// A catalogue of a few rows in every table, and two results.
void fillCatalogue(DataDir &dir)
{
    dir.addSimpleTest("Физика", "Механика", "Законы Ньютона", 3);
    dir.addSimpleTest("Химия", "Органика", "Спирты", 2);
    for (const char *surname : { "Иванов", "Петров" })
        dir.exec("res",
            "insert into res (Sirname, Name, Mark, Predmet, Tema, Nazvanie, DateTest) values "
            "(?, 'Иван', '5', 'Физика', 'Механика', 'Законы Ньютона', '2026-12-01')",
            { QString::fromUtf8(surname) });
}

// Every row of the table, read through the engine as the program or the tool reads it.
QList<QStringList> readThrough(Database &db, const QString &table)
{
    // Stepping to the end matters here: next() returns false after the last row and also when a
    // step fails, so the loop's end alone does not prove that the whole table was read. The query
    // is handed to finishRead() before the rows are returned.
    QSqlQuery query = db.prepare(allRowsSql.arg(table));
    Database::run(query);
    QList<QStringList> rows;
    while (query.next()) {
        QStringList row;
        // The select is for *, so the column count is not known here. An index past the last
        // column gives an invalid QVariant and ends the row, while a NULL column gives a valid one
        // and becomes an empty string.
        for (int i = 0; query.value(i).isValid(); ++i)
            row << query.value(i).toString();
        rows << row;
    }
    db.finishRead(query);
    return rows;
}

} // namespace

// Each test builds its own DataDir, so a file damaged in one cannot affect the next.
class TestDamagedFiles : public QObject
{
    Q_OBJECT

private slots:
    void leftoverJournalIsRolledBack_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<bool>("asTheProgram");
        QTest::newRow("subjects, program") << "predmet" << true;
        QTest::newRow("questions, program") << "vopros" << true;
        QTest::newRow("answers, program") << "otvet" << true;
        QTest::newRow("results, program") << "res" << true;
        QTest::newRow("questions, data tool") << "vopros" << false;
        QTest::newRow("results, data tool") << "res" << false;
    }

    // The catalogue is opened read-only, and a read-only open cannot roll a journal back:
    // without the recovery the open fails with "attempt to write a readonly database".
    void leftoverJournalIsRolledBack()
    {
        QFETCH(QString, table);
        QFETCH(bool, asTheProgram);
        DataDir dir;
        fillCatalogue(dir);
        const QList<QStringList> before = storedRows(dir, table);
        // Without rows to lose, the comparison below would also hold for a table that came back
        // empty.
        QVERIFY(!before.isEmpty());
        dir.leaveHotJournal(table);

        // The program opens the whole directory; the data tool names the one table it reads.
        // Either open must come after the journal is left, since it is the open that has to
        // recover.
        std::unique_ptr<Database> db = asTheProgram
            ? std::make_unique<Database>(dir.data())
            : std::make_unique<Database>(dir.data(), QStringList { table }, Database::Access::Read);
        // Read through the Database under test, not through storedRows(), so that no other open
        // can do the recovery first.
        QCOMPARE(readThrough(*db, table), before);
        QVERIFY(!QFile::exists(dir.file(table + ".db-journal")));
    }

    void dataToolCommandsRecoverAKilledImport_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("table");
        QTest::newRow("check") << "check"
                               << "vopros";
        QTest::newRow("export") << "export"
                                << "res";
        QTest::newRow("import") << "import"
                                << "vopros";
    }

    void dataToolCommandsRecoverAKilledImport()
    {
        QFETCH(QString, command);
        QFETCH(QString, table);
        DataDir dir;
        fillCatalogue(dir);
        const QList<QStringList> before = storedRows(dir, table);
        dir.leaveHotJournal(table);
        QStringList call = { command, dir.data() };
        // Only import takes a second path, the tree of texts to read.
        if (command == "import") {
            writeTextFile(dir.root() + "/src/Биология/Клетка/Органоиды.txt",
                "Где хранится ДНК?\nA. В ядре\nB. В вакуоли\nC. В мембране\nANSWER: A\n");
            call << dir.root() + "/src";
        }
        const TestdbRun run = runTestdb(call);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        // Checked before storedRows() opens the table again, so a journal that the command left
        // behind is still seen.
        QVERIFY(!QFile::exists(dir.file(table + ".db-journal")));
        // An import adds its own question to vopros, so only the first before.size() rows are
        // compared. A lost row shortens or shifts that part and fails the test.
        QCOMPARE(storedRows(dir, table).mid(0, before.size()), before);
    }

    void damagedPageIsAnErrorNamingTheFile_data()
    {
        QTest::addColumn<bool>("asTheProgram");
        QTest::newRow("program") << true;
        QTest::newRow("data tool") << false;
    }

    void damagedPageIsAnErrorNamingTheFile()
    {
        QFETCH(bool, asTheProgram);
        DataDir dir;
        // Built from the inside out: the subject's id goes to the topic, and the topic's to the
        // test.
        const int testId
            = dir.addTest(dir.addTopic(dir.addSubject("Физика"), "Механика"), "Большой");
        // Enough questions for many pages, in one statement.
        dir.exec("vopros",
            "insert into vopros (id, id_t, number, name, wright) with recursive n(i) as "
            "(select 1 union all select i + 1 from n where i < 2000) "
            "select 100 + i, ?, i, 'Вопрос ' || i || ' ' || hex(randomblob(40)), 1 from n",
            { testId });
        dir.damageMiddlePage("vopros");
        QString error;
        if (asTheProgram) {
            Database db(dir.data());
            Query query(db);
            query.setSql(QStringLiteral("select * from vopros where id_t=:id"));
            query.setInteger("id", testId);
            // Only open() runs inside the check, so the failure has to come from there and not
            // from building the query.
            error = engineErrorOf([&] { query.open(); });
        } else {
            Database db(dir.data(), { "vopros" }, Database::Access::Read);
            error = engineErrorOf([&] { readThrough(db, "vopros"); });
            QVERIFY2(error.contains("vopros.db"), qPrintable(error));
        }
        // SQLite's own text for a corrupt file is "database disk image is malformed".
        QVERIFY2(error.contains("malformed"), qPrintable(error));
    }

    // A start-up error says which file is to blame.
    void foreignFileIsNamed()
    {
        DataDir dir;
        QFile otvet(dir.file("otvet.db"));
        QVERIFY(otvet.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // A run of x lacks the header that starts an SQLite file, so the engine rejects it as no
        // database at all.
        otvet.write(QByteArray(8192, 'x'));
        otvet.close();
        // Constructing the Database is enough to fail; no query is run.
        const QString error = engineErrorOf([&] { Database db(dir.data()); });
        QVERIFY2(error.contains("otvet.db: file is not a database"), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestDamagedFiles)
#include "tst_damagedfiles.moc"
