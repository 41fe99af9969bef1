/*
 * Each test runs the tool through runTestdb and judges it by its exit code, its two output streams
 * and the files it leaves on disk. Databases are checked with SQL through a DataDir, which also
 * supplies ready-made folders for the refusal cases. Command lines are table-driven: a _data slot
 * fills the rows, and the slot of the same name runs once for each. The tests share no state,
 * since each makes its own temporary folders.
 */
#include "support/fixture.h"
#include "tst_testdb_run.h"

#include <QTemporaryDir>
#include <QTest>

// testdb init, and how the tool answers bad command lines.
class TestdbInit : public QObject
{
    Q_OBJECT

private slots:
    void createsSixEmptyTablesAndTheSittingFile();
    void refusesToOverwrite();
    void commandLineErrors_data();
    void commandLineErrors();
    void helpForEveryCommand_data();
    void helpForEveryCommand();
};

void TestdbInit::createsSixEmptyTablesAndTheSittingFile()
{
    QTemporaryDir root;
    const QString dir = root.filePath("a/b/data"); // parents are made too
    const TestdbRun run = runTestdb({ "init", dir });
    QCOMPARE(run.exitCode, 0);

    // Names are compared as one joined string, so the order and letter case of the columns count:
    // "Id_v" in otvet is not "id_v".
    const QList<QPair<QString, QString>> expected = {
        { "predmet", "ID,name" },
        { "tema", "ID,id_p,name" },
        { "nazvanie", "ID,id_t,name" },
        { "vopros", "id,id_t,number,name,wright" },
        { "otvet", "Id_v,name" },
        { "res", "Sirname,Name,Mark,Predmet,Tema,Nazvanie,DateTest" },
    };
    // The whole sorted list is compared, so a leftover or extra file fails the test just as a
    // missing one does.
    QCOMPARE(QDir(dir).entryList(QDir::Files, QDir::Name),
        QStringList({ "nazvanie.db", "option.txt", "otvet.db", "predmet.db", "res.db", "sitting.db",
            "tema.db", "vopros.db" }));
    // The options that "По умолчанию" saves: the program reads the file at every test start.
    QFile options(dir + "/option.txt");
    QVERIFY(options.open(QIODevice::ReadOnly));
    // The file is opened without QIODevice::Text, so the carriage returns reach the comparison and
    // CRLF line ends are part of what is checked.
    QCOMPARE(options.readAll(), QByteArray("1\r\n15\r\n0\r\n45\r\n1\r\n"));
    // Must start without database files: QFile::copy never overwrites, so a file already there
    // would be examined in place of the one init made.
    DataDir view(false); // reads through the fixture's own connection
    for (const auto &[table, fields] : expected) {
        QFile::copy(dir + "/" + table + ".db", view.file(table + ".db"));
        const QList<QStringList> tableNames
            = view.rows(table, "select name from sqlite_master where type = 'table' order by name");
        // res.db keeps beside res the sittings whose rows res holds, none yet.
        const QList<QStringList> wanted = table == "res"
            ? QList<QStringList> { { "res" }, { "res_sitting" } }
            : QList<QStringList> { { table } };
        QCOMPARE(tableNames, wanted);
        QStringList names;
        for (const QStringList &row :
            view.rows(table, "select name from pragma_table_info('" + table + "')"))
            names << row.first();
        QCOMPARE(names.join(','), fields);
        QCOMPARE(view.rows(table, "select count(*) from " + table), QList<QStringList> { { "0" } });
    }
    // The sitting tables, all in one file, empty.
    QFile::copy(dir + "/sitting.db", view.file("sitting.db"));
    // The join yields one row for each column of each table, so the count is the number of
    // columns: sitting has 19. An additional table would add a row and fail the comparison.
    QCOMPARE(view.rows("sitting",
                 "select m.name, count(*) from sqlite_master m join pragma_table_info(m.name) "
                 "where m.type = 'table' group by m.name order by m.name"),
        (QList<QStringList> {
            { "sitting", "19" }, { "sitting_action", "5" }, { "sitting_answer", "7" } }));
    // Counts cannot be negative, so a sum of 0 proves that the three tables are all empty.
    QCOMPARE(view.rows("sitting",
                 "select (select count(*) from sitting) + (select count(*) from sitting_answer) "
                 "+ (select count(*) from sitting_action)"),
        QList<QStringList> { { "0" } });
    // The program reads the answers of a question by Id_v: they come back in stored order.
    view.exec(
        "otvet", "insert into otvet (Id_v, name) values (2, 'x'), (1, 'c'), (1, 'a'), (1, 'b')");
    // The query has no "order by" on purpose. The names go in as c, a, b, so an index over Id_v
    // and name, which would return a, b, c, is caught here.
    QCOMPARE(view.rows("otvet", "select name from otvet where Id_v = 1"),
        QList<QStringList>({ { "c" }, { "a" }, { "b" } }));
}

// Covers a full folder, a folder holding only option.txt, which does not stop init, and folders
// with a single database file, which does.
void TestdbInit::refusesToOverwrite()
{
    DataDir data; // the six files exist already
    data.addSubject("Математика");
    // Taken after the subject is added, so the digest stands for a folder with real content in it.
    const QByteArray before = folderDigest(data.data());

    const TestdbRun run = runTestdb({ "init", data.data() });
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains("exists already"), qPrintable(run.err));
    QCOMPARE(folderDigest(data.data()), before);

    // An options file of the teacher's own stays as it is.
    DataDir options(false);
    writeTextFile(options.file("option.txt"), "0\r\n30\r\n1\r\n10\r\n0\r\n");
    QCOMPARE(runTestdb({ "init", options.data() }).exitCode, 0);
    QFile kept(options.file("option.txt"));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("0\r\n30\r\n1\r\n10\r\n0\r\n"));

    // One file is enough to refuse, and then none is made.
    for (const QString &file : QStringList { "vopros.db", "sitting.db" }) {
        // A fresh folder for each name, so that the file from the previous round cannot be what
        // causes the refusal.
        DataDir partial(false);
        // An empty file will do: its presence alone must make init refuse, whatever it holds.
        writeTextFile(partial.file(file), "");
        QCOMPARE(runTestdb({ "init", partial.data() }).exitCode, 2);
        QCOMPARE(QDir(partial.data()).entryList(QDir::Files), QStringList { file });
    }
}

// The message column is only a fragment of the expected error text, so the rest of the wording may
// change freely.
void TestdbInit::commandLineErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("no command") << QStringList {} << "no command";
    QTest::newRow("unknown command") << QStringList { "frobnicate" } << "unknown command";
    QTest::newRow("init without DIR") << QStringList { "init" } << "init takes DIR";
    QTest::newRow("init with two") << QStringList { "init", "a", "b" } << "init takes DIR";
    QTest::newRow("import without SOURCE") << QStringList { "import", "a" } << "import takes";
    QTest::newRow("unknown option") << QStringList { "check", "--fast", "a" } << "fast";
}

// Errors go to standard error with a pointer to --help, while standard output stays empty so that
// a caller reading it gets nothing false.
void TestdbInit::commandLineErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const TestdbRun run = runTestdb(arguments);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QVERIFY2(run.err.contains("--help"), qPrintable(run.err));
    QVERIFY(run.out.isEmpty());
}

void TestdbInit::helpForEveryCommand_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("usage");
    QTest::newRow("tool") << QStringList { "--help" } << "Usage: testdb COMMAND";
    // A new command has to be added to this list by hand, or its help goes untested.
    for (const char *command :
        { "init", "import", "check", "export", "report", "upgrade", "recover" })
        QTest::newRow(command) << QStringList { command, "--help" }
                               << QStringLiteral("Usage: testdb %1").arg(command);
}

void TestdbInit::helpForEveryCommand()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, usage);
    const TestdbRun run = runTestdb(arguments);
    QCOMPARE(run.exitCode, 0);
    // The usage line must be the very first output: for init, "Usage: testdb init".
    QVERIFY2(run.out.startsWith(usage), qPrintable(run.out));
    QVERIFY(run.out.contains("Exit codes"));
}

QTEST_GUILESS_MAIN(TestdbInit)
#include "tst_testdb_init.moc"
