#include "support/fixture.h"
#include "tst_testdb_run.h"

#include <QTest>
#include <functional>

// testdb check: a clean catalogue passes; each kind of problem, made in an otherwise clean
// catalogue, is reported once with its table and row.
using Change = std::function<void(DataDir &)>;
Q_DECLARE_METATYPE(Change)

class TestdbCheck : public QObject
{
    Q_OBJECT

private slots:
    void cleanCatalogue();
    void reportsEachProblemOnce_data();
    void reportsEachProblemOnce();
    void unreadableDirectory();
};

namespace {

// Subject 1 "Математика", topic 2 "Алгебра", test 3 "Дроби" with questions 4, 5, 6
// (vopros rows 1 to 3, otvet rows 1 to 9).
void addCleanCatalogue(DataDir &data)
{
    data.addSimpleTest("Математика", "Алгебра", "Дроби", 3);
}

const QStringList threeAnswers = { "один", "два", "три" };

// A test with one good question under an existing topic.
void addTestWithQuestion(DataDir &data, int topicId, const QString &name)
{
    data.addQuestion(data.addTest(topicId, name), 1, "Вопрос", 1, threeAnswers);
}

Change sql(const QString &table, const QString &statement, const QVariantList &values = {})
{
    return [=](DataDir &data) { data.exec(table, statement, values); };
}

} // namespace

void TestdbCheck::cleanCatalogue()
{
    DataDir data;
    addCleanCatalogue(data);
    data.addSimpleTest("География", "Материки", "Евразия", 1);
    data.exec("res", "insert into res values ('Иванов', 'Пётр', '5', 'A', 'B', 'C', '2024-01-01')");
    const QByteArray before = folderDigest(data.data());

    const TestdbRun run = runTestdb({ "check", data.data() });
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QStringLiteral("check: no problems\n"));
    QCOMPARE(folderDigest(data.data()), before); // reading changed no file

    DataDir empty; // as init leaves it
    QCOMPARE(runTestdb({ "check", empty.data() }).exitCode, 0);
}

void TestdbCheck::reportsEachProblemOnce_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<QString>("where"); // how the line begins
    QTest::addColumn<QString>("message"); // a part of the rest
    QTest::addColumn<int>("exitCode");

    QTest::newRow("missing table file")
        << Change([](DataDir &d) { d.removeFile("vopros.db"); }) << "error: vopros.db: "
        << "table file missing" << 1;
    QTest::newRow("missing res file")
        << Change([](DataDir &d) { d.removeFile("res.db"); }) << "error: res.db: "
        << "table file missing" << 1;
    QTest::newRow("file without its table") << Change([](DataDir &d) {
        d.exec("otvet", "drop table otvet");
        d.exec("otvet", "create table answers (Id_v integer, name text)");
    }) << "error: otvet.db: "
                                            << "holds no table otvet" << 1;
    QTest::newRow("table without a read field")
        << Change([](DataDir &d) { d.exec("vopros", "alter table vopros drop column wright"); })
        << "error: vopros.db: "
        << "no field wright" << 1;
    QTest::newRow("file that is no database")
        << Change([](DataDir &d) { writeTextFile(d.file("tema.db"), QByteArray(4096, 'x')); })
        << "error: tema.db: "
        << "not a database" << 1;

    QTest::newRow("subject name twice")
        << Change([](DataDir &d) { d.addSimpleTest("Математика", "Геометрия", "Углы", 1); })
        << "error: predmet row 2: "
        << "subject \"Математика\" appears again (first at row 1): the program reaches only the "
           "first"
        << 1;
    QTest::newRow("topic name twice in a subject")
        << Change([](DataDir &d) { addTestWithQuestion(d, d.addTopic(1, "Алгебра"), "Корни"); })
        << "error: tema row 2: "
        << "topic \"Алгебра\" appears again under subject ID 1 (first at row 1)" << 1;
    QTest::newRow("test name twice in a topic")
        << Change([](DataDir &d) { addTestWithQuestion(d, 2, "Дроби"); })
        << "error: nazvanie row 2: "
        << "test \"Дроби\" appears again under topic ID 2" << 1;
    // The program looks a topic up among its subject's topics, a test among its topic's.
    QTest::newRow("topic name under two subjects is fine")
        << Change([](DataDir &d) { d.addSimpleTest("Физика", "Алгебра", "Векторы", 1); }) << ""
        << "" << 0;
    QTest::newRow("test name in two topics is fine")
        << Change([](DataDir &d) { addTestWithQuestion(d, d.addTopic(1, "Геометрия"), "Дроби"); })
        << ""
        << "" << 0;
    QTest::newRow("subject name of 26 characters")
        << Change([](DataDir &d) { d.addSimpleTest("Математика и информатика 1", "Т", "Н", 1); })
        << "error: predmet row 2: "
        << "is 26 characters long" << 1;
    QTest::newRow("test name of 26 characters")
        << Change([](DataDir &d) { addTestWithQuestion(d, 2, "Действия с дробями, часть1"); })
        << "error: nazvanie row 2: "
        << "is 26 characters long" << 1;
    QTest::newRow("name of 25 characters is fine")
        << Change([](DataDir &d) { addTestWithQuestion(d, 2, "Действия с дробями, част1"); }) << ""
        << "" << 0;
    QTest::newRow("empty subject name")
        << Change([](DataDir &d) { d.addSimpleTest("", "Т", "Н", 1); }) << "error: predmet row 2: "
        << "name is empty" << 1;
    QTest::newRow("blank topic name")
        << Change([](DataDir &d) { addTestWithQuestion(d, d.addTopic(1, " "), "Н"); })
        << "error: tema row 2: "
        << "name is a single blank" << 1;
    QTest::newRow("subject with nothing under it")
        << Change([](DataDir &d) { d.addSubject("Физика"); }) << "error: predmet row 2: "
        << "subject \"Физика\" has no topic" << 1;
    QTest::newRow("topic with nothing under it")
        << Change([](DataDir &d) { d.addTopic(1, "Геометрия"); }) << "error: tema row 2: "
        << "topic \"Геометрия\" has no test" << 1;
    QTest::newRow("test with nothing under it")
        << Change([](DataDir &d) { d.addTest(2, "Корни"); }) << "error: nazvanie row 2: "
        << "test \"Корни\" has no question" << 1;
    // The program takes a test whole, whatever its size.
    QTest::newRow("more than 100 questions are fine")
        << Change([](DataDir &d) { d.addSimpleTest("Физика", "Механика", "Большой", 101); }) << ""
        << "" << 0;

    QTest::newRow("question number twice")
        << Change([](DataDir &d) { d.addQuestion(3, 2, "Ещё", 1, threeAnswers); })
        << "error: vopros row 4: "
        << "number 2 appears again in test ID 3 (first at row 2)" << 1;
    QTest::newRow("two answers") << Change([](DataDir &d) {
        d.addQuestion(3, 4, "Мало", 1, { "да", "нет" });
    }) << "error: vopros row 4: "
                                 << "has 2 answers in otvet" << 1;
    QTest::newRow("four answers") << Change([](DataDir &d) {
        d.addQuestion(3, 4, "Много", 1, threeAnswers + QStringList { "4" });
    }) << "error: vopros row 4: "
                                  << "has 4 answers in otvet" << 1;
    QTest::newRow("no answers") << Change([](DataDir &d) { d.addQuestion(3, 4, "Пусто", 1, {}); })
                                << "error: vopros row 4: "
                                << "has 0 answers in otvet" << 1;
    QTest::newRow("wright 0") << sql("vopros", "update vopros set wright = 0 where rowid = 2")
                              << "error: vopros row 2: "
                              << "wright is 0" << 1;
    QTest::newRow("wright 4") << sql("vopros", "update vopros set wright = 4 where rowid = 3")
                              << "error: vopros row 3: "
                              << "wright is 4" << 1;
    QTest::newRow("test ID twice") << sql("nazvanie", "insert into nazvanie values (3, 2, 'Копия')")
                                   << "error: nazvanie row 2: "
                                   << "ID 3 is also the ID of row 1" << 1;
    QTest::newRow("question id twice")
        << sql("vopros", "insert into vopros values (4, 3, 9, 'Копия', 1)")
        << "error: vopros row 4: "
        << "id 4 is also the id of row 1" << 1;
    QTest::newRow("text in an integer field")
        << sql("tema", "insert into tema values ('семь', 1, 'Тема')") << "error: tema row 2: "
        << "ID holds \"семь\", which the program cannot read as a 32-bit whole number" << 1;
    QTest::newRow("fraction in an integer field")
        << sql("vopros", "update vopros set number = 2.5 where rowid = 1")
        << "error: vopros row 1: "
        << "number holds \"2.5\"" << 1;
    QTest::newRow("integer beyond 32 bits")
        << sql("nazvanie", "insert into nazvanie values (3000000000, 2, 'Н')")
        << "error: nazvanie row 2: "
        << "ID holds \"3000000000\"" << 1;

    // A null in each field the program reads, in a row of its own (or an answer's text).
    const QList<std::tuple<QString, QString, QStringList, QVariantList, QString>> nullRows = {
        { "predmet", "insert into predmet values (?, ?)", { "ID", "name" }, { 60, "Физика" }, "2" },
        { "tema", "insert into tema values (?, ?, ?)", { "ID", "id_p", "name" }, { 60, 1, "Т" },
            "2" },
        { "nazvanie", "insert into nazvanie values (?, ?, ?)", { "ID", "id_t", "name" },
            { 60, 2, "Н" }, "2" },
        { "vopros", "insert into vopros values (?, ?, ?, ?, ?)",
            { "id", "id_t", "number", "name", "wright" }, { 60, 3, 9, "В", 1 }, "4" },
        { "otvet", "insert into otvet values (?, ?)", { "Id_v" }, { 4, "ответ" }, "10" },
    };
    for (const auto &[table, statement, fields, values, row] : nullRows) {
        for (int i = 0; i < fields.size(); ++i) {
            QVariantList withNull = values;
            withNull[i] = QVariant();
            QTest::addRow("null %s.%s", qPrintable(table), qPrintable(fields.at(i)))
                << sql(table, statement, withNull)
                << QStringLiteral("error: %1 row %2: ").arg(table, row)
                << QStringLiteral("%1 is empty (null)").arg(fields.at(i)) << 1;
        }
    }
    QTest::newRow("null otvet.name")
        << sql("otvet", "update otvet set name = null where rowid = 5") << "error: otvet row 5: "
        << "name is empty (null)" << 1;
}

void TestdbCheck::reportsEachProblemOnce()
{
    QFETCH(Change, change);
    QFETCH(QString, where);
    QFETCH(QString, message);
    QFETCH(int, exitCode);

    DataDir data;
    addCleanCatalogue(data);
    change(data);
    const TestdbRun run = runTestdb({ "check", data.data() });
    QVERIFY2(run.exitCode == exitCode, qPrintable(run.out + run.err));

    QStringList findings;
    for (const QString &line : run.out.split('\n'))
        if (line.startsWith("error:") || line.startsWith("note:"))
            findings << line;
    if (where.isEmpty()) {
        QVERIFY2(findings.isEmpty(), qPrintable(run.out));
        return;
    }
    QVERIFY2(findings.size() == 1, qPrintable(run.out));
    QVERIFY2(findings.first().startsWith(where), qPrintable(run.out));
    QVERIFY2(findings.first().contains(message), qPrintable(run.out));
}

void TestdbCheck::unreadableDirectory()
{
    DataDir data;
    const TestdbRun missing = runTestdb({ "check", data.root() + "/nowhere" });
    QCOMPARE(missing.exitCode, 2);
    QVERIFY2(missing.err.contains("nowhere"), qPrintable(missing.err));

    const TestdbRun file = runTestdb({ "check", data.file("res.db") });
    QCOMPARE(file.exitCode, 2);
}

QTEST_GUILESS_MAIN(TestdbCheck)
#include "tst_testdb_check.moc"
