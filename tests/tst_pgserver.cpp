// The program's statements on a real PostgreSQL server, against the same rows in SQLite.
#include "catalogue/database.h"
#include "catalogue/dialect.h"
#include "catalogue/schema.h"
#include "catalogue/serverconf.h"
#include "catalogue/sittingstore.h"
#include "catalogue/statements.h"
#include "support/pgcluster.h"
#include "support/roomserver.h"

#include <QFile>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <memory>

namespace {

// A finished result's row, as the program stores it.
const QString resultRowSql
    = QStringLiteral("insert into res (sirname,name,mark,predmet,tema,nazvanie,datetest) values "
                     "(:sirname,:name,:mark,:predmet,:tema,:nazvanie,:datetest)");
// The placeholder names must match the keys of the value maps in the catalogue below, since
// execNamed receives the two side by side.
const QString insertSubject = QStringLiteral("insert into predmet (ID, name) values (:id, :name)");
const QString insertTopic
    = QStringLiteral("insert into tema (ID, id_p, name) values (:id, :parent, :name)");
const QString insertTest
    = QStringLiteral("insert into nazvanie (ID, id_t, name) values (:id, :parent, :name)");
// The field wright holds the number of the right answer, counted from 1 in the order the answers
// are stored. Question 10 has the answers 3, 4, 5 and the key 2, so 4 is right; question 11 has 9,
// 6, 3 and the key 1, so 9 is right.
const QString insertQuestion = QStringLiteral("insert into vopros (id, id_t, number, name, wright) "
                                              "values (:id, :parent, :number, :name, :wright)");
// An answer is stored with its question and its text alone. No position is given, so the order of
// these inserts is what decides which answer a question's key points to.
const QString insertAnswer
    = QStringLiteral("insert into otvet (Id_v, name) values (:parent, :name)");
// The old text picks the answer, as these statements give an answer no id of its own. Two answers
// of one question with the same text would both be changed.
const QString changeAnswer
    = QStringLiteral("update otvet set name=:name where Id_v=:parent and name=:old");
// The field list is left open on purpose of comparison: the server returns two fields more than
// SQLite here, token and pos, and resultRowRoundTrips checks for them by name.
const QString allResults = QStringLiteral("select * from res");

// One statement with the values to bind to it. Keeping both together lets the same list be
// replayed on either engine.
struct Row
{
    QString statement;
    QVariantMap values;
};

// The same catalogue on both engines: names that differ only in letter case, trailing
// blanks, ё and е, composed and decomposed letters, and a quote and a backslash.
const QList<Row> catalogue = {
    { insertSubject, { { "id", 1 }, { "name", "Математика" } } },
    { insertSubject, { { "id", 2 }, { "name", "История" } } },
    { insertSubject, { { "id", 3 }, { "name", "O'Brien \\ ; -- x" } } },
    { insertSubject, { { "id", 4 }, { "name", "Ёлка" } } },
    { insertSubject, { { "id", 5 }, { "name", QString::fromUtf8("\u0419од") } } },
    { insertTopic, { { "id", 1 }, { "parent", 1 }, { "name", "Алгебра" } } },
    { insertTopic, { { "id", 2 }, { "parent", 1 }, { "name", "Геометрия" } } },
    { insertTopic, { { "id", 3 }, { "parent", 2 }, { "name", "Алгебра" } } },
    { insertTest, { { "id", 1 }, { "parent", 1 }, { "name", "Уравнения" } } },
    { insertTest, { { "id", 2 }, { "parent", 3 }, { "name", "Уравнения" } } },
    { insertQuestion,
        { { "id", 10 }, { "parent", 1 }, { "number", 1 }, { "name", "2+2?" }, { "wright", 2 } } },
    { insertQuestion,
        { { "id", 11 }, { "parent", 1 }, { "number", 3 }, { "name", "3*3?" }, { "wright", 1 } } },
    { insertAnswer, { { "parent", 10 }, { "name", "3" } } },
    { insertAnswer, { { "parent", 10 }, { "name", "4" } } },
    { insertAnswer, { { "parent", 10 }, { "name", "5" } } },
    { insertAnswer, { { "parent", 11 }, { "name", "9" } } },
    { insertAnswer, { { "parent", 11 }, { "name", "6" } } },
    { insertAnswer, { { "parent", 11 }, { "name", "3" } } },
};

// Runs the rows strictly in list order. Parents stand before their children in the catalogue, and
// answers take their stored order from it, so sorting or regrouping the list would change what the
// tests expect.
void load(const QSqlDatabase &db, const QList<Row> &rows)
{
    for (const Row &row : rows)
        execNamed(db, row.statement, row.values);
}

// Brings values of both engines to one form. SQLite has no date type and gives a date back as
// text, while the server gives a QDate; both become, say, 2026-12-31. The number 2 and the text
// "2" also become equal, as do null and empty text, so a test that cares about types must check
// them separately.
QString asText(const QVariant &value)
{
    return value.typeId() == QMetaType::QDate ? value.toDate().toString(Qt::ISODate)
                                              : value.toString();
}

// Takes the names from the query's record and not from a row, so it also works for a select that
// found nothing.
QStringList fieldNames(const QSqlQuery &query)
{
    QStringList names;
    for (int i = 0; i < query.record().count(); ++i)
        names << query.record().fieldName(i);
    return names;
}

// The rows of a select, every value as text, in the order the engine returned them.
QList<QStringList> textRows(QSqlQuery &query)
{
    QList<QStringList> rows;
    for (const QVariantList &row : allRows(query)) {
        QStringList texts;
        for (const QVariant &v : row)
            texts << asText(v);
        rows << texts;
    }
    return rows;
}

// The rows of a select on the server, without its last field, the row key that the program
// never reads.
QList<QStringList> rowsWithoutKey(QSqlQuery &query)
{
    // Call this only for a select whose last field really is the row key. It drops the last value
    // unseen, so with a select that names its own fields it would remove real data.
    QList<QStringList> rows = textRows(query);
    for (QStringList &row : rows)
        row.removeLast();
    return rows;
}

// The keys are the field names in lower case. They serve as placeholder names for resultRowSql and
// again as lookup keys when resultRowRoundTrips compares what came back. The date is passed as a
// QDate, which leaves its conversion to each driver.
QVariantMap resultValues(const QString &surname, const QString &mark, const QDate &date)
{
    return { { "sirname", surname }, { "name", "Анна" }, { "mark", mark },
        { "predmet", "Математика" }, { "tema", "Алгебра" }, { "nazvanie", "Уравнения" },
        { "datetest", date } };
}

// The same database as the data tool makes it, in one SQLite file.
class SqliteSide
{
public:
    // Qt keeps connections in a registry by name, and adding a second one under a used name
    // replaces the first. The random part of the name keeps the instances apart.
    SqliteSide()
        : m_name(QStringLiteral("sqlite-") + QUuid::createUuid().toString())
    {
        // This local handle goes out of scope with the constructor. Later users fetch their own
        // through db().
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(m_dir.filePath(QStringLiteral("all.db")));
        if (!db.open())
            throw PgError(db.lastError().text());
        // The tables come from the same schema description that the program uses, written out in
        // the file dialect, so the comparison does not rest on a second, handmade set of tables.
        for (const schema::Table &table : schema::all())
            for (const QString &sql : Dialect::ofFiles()->createSql(table))
                execNamed(db, sql, {});
    }
    ~SqliteSide()
    {
        // The false stops Qt from opening the connection merely because it is looked up. The
        // temporary handle is gone at the end of this statement, before removeDatabase, which
        // warns and leaves handles unusable if one is still in use.
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    // Returns a handle that shares the connection. It and the queries made from it must be gone
    // before this object is destroyed; the tests keep theirs in local variables, which end before
    // cleanup runs.
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

private:
    // Members are destroyed after the destructor's body has run, so the database file is closed
    // before its directory is removed.
    QTemporaryDir m_dir;
    QString m_name;
};

} // namespace

// Qt Test runs init and cleanup around every data row, not just around every function. Each row
// therefore starts with a new server and a new file holding the plain catalogue, and may change or
// delete data without regard to the others.
class TestPgServer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void statementsReturnWhatSqliteReturns_data();
    void statementsReturnWhatSqliteReturns();
    void answersKeepTheirStoredOrderWhateverThePlan_data();
    void answersKeepTheirStoredOrderWhateverThePlan();
    void resultRowRoundTrips_data();
    void resultRowRoundTrips();
    void rolesMayDoTheirPartOnly_data();
    void rolesMayDoTheirPartOnly();
    void passwordComesFromThePasswordFile_data();
    void passwordComesFromThePasswordFile();
    void studentKeepsItsSittingsThroughTheStore();

private:
    // The connection string of a role of the room: "teacher", or a PC's role for "student".
    QString connectionAs(const QString &role) const
    {
        // Whatever is not exactly "teacher" becomes the role of pc1, so a misspelt role in a data
        // table would run as a PC and not fail here.
        return role == QLatin1String("teacher") ? m_room->teacher() : m_room->pc("pc1");
    }

    // Both are set in init and dropped in cleanup, and hold nothing between two data rows.
    std::unique_ptr<RoomServer> m_room;
    std::unique_ptr<SqliteSide> m_sqlite;
};

// The try covers the whole function, so a PgError from the server's start, a connection or a
// statement ends as a test failure with its text. SqliteSide throws the same type, which is why
// one handler is enough. When init fails, Qt Test does not run the test function.
void TestPgServer::init()
try {
    m_room = std::make_unique<RoomServer>();
    // The catalogue is the teacher's to write.
    const PgConnection teacher(m_room->teacher());
    load(teacher.db(), catalogue);

    m_sqlite = std::make_unique<SqliteSide>();
    // The very same list goes into both engines, so a difference found later comes from the
    // engines or their schemas and not from the data.
    load(m_sqlite->db(), catalogue);
} catch (const PgError &e) {
    QFAIL(e.what());
}

// If init stopped early, one or both pointers are still null; reset on a null pointer does
// nothing.
void TestPgServer::cleanup()
{
    m_room.reset();
    m_sqlite.reset();
}

void TestPgServer::statementsReturnWhatSqliteReturns_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QVariantMap>("values");
    // The expected count is written by hand. Comparing the engines with each other alone would
    // pass if both wrongly returned nothing.
    QTest::addColumn<int>("rows");

    using M = QVariantMap;
    QTest::newRow("all subjects") << sql::allSubjects << M {} << 5;
    QTest::newRow("subject by name") << sql::subjectByName << M { { "gth", "История" } } << 1;
    QTest::newRow("subject by name with quote, backslash, semicolon")
        << sql::subjectByName << M { { "gth", "O'Brien \\ ; -- x" } } << 1;
    // From here to the composed letter, the rows pin down that names match exactly. A fixed-length
    // character type on the server would ignore the trailing blank, and a case-insensitive
    // collation would find the subject here.
    QTest::newRow("subject by name in other letter case")
        << sql::subjectByName << M { { "gth", "история" } } << 0;
    QTest::newRow("subject by name with a trailing blank")
        << sql::subjectByName << M { { "gth", "История " } } << 0;
    QTest::newRow("subject by name with е for ё")
        << sql::subjectByName << M { { "gth", "Елка" } } << 0;
    // И followed by the combining breve U+0306 looks the same as the single letter Й, U+0419,
    // which is stored. The code points differ, so neither engine may find it; the next row, with
    // the stored form, must match.
    QTest::newRow("subject by name, letter decomposed")
        << sql::subjectByName << M { { "gth", QString::fromUtf8("\u0418\u0306од") } } << 0;
    QTest::newRow("subject by name, letter composed")
        << sql::subjectByName << M { { "gth", QString::fromUtf8("\u0419од") } } << 1;
    QTest::newRow("topics of a subject") << sql::topicsOfSubject << M { { "id", 1 } } << 2;
    // Two topics are called Алгебра, topic 1 in subject 1 and topic 3 in subject 2. The count of 1
    // shows that the subject narrows the search.
    QTest::newRow("topic by name in its subject")
        << sql::topicByName << M { { "gth", "Алгебра" }, { "id", 2 } } << 1;
    QTest::newRow("topic by name in another subject")
        << sql::topicByName << M { { "gth", "Геометрия" }, { "id", 2 } } << 0;
    QTest::newRow("tests of a topic") << sql::testsOfTopic << M { { "id", 3 } } << 1;
    // The same check one level down: tests 1 and 2 share their name, and only test 2 belongs to
    // topic 3.
    QTest::newRow("test by name") << sql::testByName << M { { "gth", "Уравнения" }, { "id", 3 } }
                                  << 1;
    QTest::newRow("question numbers of a test") << sql::questionNumbers << M { { "id", 1 } } << 2;
    QTest::newRow("question numbers of an empty test")
        << sql::questionNumbers << M { { "id", 2 } } << 0;
    // Test 1 has questions numbered 1 and 3, with a gap. Number 3 finds question 11, and number 2
    // in the next row finds nothing.
    QTest::newRow("one question") << sql::oneQuestion << M { { "id", 1 }, { "numb", 3 } } << 1;
    QTest::newRow("one question, no such number")
        << sql::oneQuestion << M { { "id", 1 }, { "numb", 2 } } << 0;
    // Here :numb is bound to a question's id, 11, whereas for oneQuestion it is the number within
    // the test.
    QTest::newRow("answers of a question") << sql::answersOfQuestion << M { { "numb", 11 } } << 3;
    QTest::newRow("answers of no question") << sql::answersOfQuestion << M { { "numb", 99 } } << 0;
}

// Runs one statement, unchanged, on both engines and compares names, types, count and rows, in
// that order. The types are checked on their own because the rows are compared as text.
void TestPgServer::statementsReturnWhatSqliteReturns()
try {
    QFETCH(QString, statement);
    QFETCH(QVariantMap, values);
    QFETCH(int, rows);
    // The whole catalogue, key included; what a PC's role reads of it is the student's views'.
    const PgConnection teacher(m_room->teacher());
    QSqlQuery server = teacher.exec(statement, values);
    QSqlQuery sqlite = execNamed(m_sqlite->db(), statement, values);

    // The server gives the names in lower case; the engine matches them regardless of case.
    // Its last field is the row key, which the program never reads.
    QStringList serverNames = fieldNames(server);
    const QStringList sqliteNames = fieldNames(sqlite);
    // Only a select of all fields brings the server's row key along. The test is case-sensitive
    // and looks at the very start of the statement, so one written "SELECT *" would be taken for a
    // select with named fields and fail on the field count.
    const bool everyField = statement.startsWith(QLatin1String("select *"));
    if (everyField)
        QCOMPARE(serverNames.takeLast(), QString::fromLatin1(schema::serverRowKey));
    // Must stay ahead of the loop, which indexes both lists by the same i. QCOMPARE leaves the
    // function on failure, so unequal lists never reach it.
    QCOMPARE(serverNames.size(), sqliteNames.size());
    for (qsizetype i = 0; i < serverNames.size(); ++i) {
        QCOMPARE(serverNames[i], sqliteNames[i].toLower());
        // In these catalogue selects a field called name is text and the rest are whole numbers.
        // The key is not covered, as it has already been taken off serverNames.
        QCOMPARE(server.record().field(i).metaType().id(),
            sqliteNames[i].compare("name", Qt::CaseInsensitive) == 0 ? QMetaType::QString
                                                                     : QMetaType::Int);
    }
    const QList<QStringList> serverRows = everyField ? rowsWithoutKey(server) : textRows(server);
    QCOMPARE(serverRows.size(), rows);
    // Compares lists, so the order of the rows has to agree as well as their content.
    QCOMPARE(serverRows, textRows(sqlite));
} catch (const PgError &e) {
    QFAIL(e.what());
}

void TestPgServer::answersKeepTheirStoredOrderWhateverThePlan_data()
{
    // Each row switches off two of the three ways to scan a table, which pushes the planner to the
    // third. PostgreSQL treats these settings as a strong discouragement and not as a ban, so the
    // statements still run where the remaining way is impossible.
    QTest::addColumn<QStringList>("planner");
    QTest::newRow("sequential scan")
        << QStringList { "set enable_indexscan = off", "set enable_bitmapscan = off" };
    QTest::newRow("index scan") << QStringList { "set enable_seqscan = off",
        "set enable_bitmapscan = off" };
    QTest::newRow("bitmap scan") << QStringList { "set enable_seqscan = off",
        "set enable_indexscan = off" };
}

// An answer changed in place takes a new place in a table; the order in which the answers
// were stored must not change with it, nor with the plan that the server picks.
void TestPgServer::answersKeepTheirStoredOrderWhateverThePlan()
try {
    QFETCH(QStringList, planner);
    const QVariantMap change { { "parent", 11 }, { "old", "9" }, { "name", "9 (исправлено)" } };
    const PgConnection teacher(m_room->teacher());
    teacher.exec(changeAnswer, change);
    // Added after the change, so the two effects are told apart: the changed answer must keep the
    // first place and the new one must come last.
    teacher.exec(insertAnswer, { { "parent", 11 }, { "name", "четвёртый" } });
    execNamed(m_sqlite->db(), changeAnswer, change);
    execNamed(m_sqlite->db(), insertAnswer, { { "parent", 11 }, { "name", "четвёртый" } });

    const PgConnection student(m_room->pc("pc1"));
    // The settings belong to one session, so the selects below have to go through this same
    // connection.
    student.execAll(planner);
    // Question 11 was loaded with 9, 6, 3. The first text is changed where it stands and a fourth
    // is added, which gives this list; the leading 11 is the question's id.
    const QList<QStringList> stored { { "11", "9 (исправлено)" }, { "11", "6" }, { "11", "3" },
        { "11", "четвёртый" } };
    // SQLite is held against the written list first, so that list is known to be what the file
    // database yields as well. Its rows carry no key, hence textRows here and rowsWithoutKey for
    // the server.
    QSqlQuery sqlite = execNamed(m_sqlite->db(), sql::answersOfQuestion, { { "numb", 11 } });
    QCOMPARE(textRows(sqlite), stored);
    for (int run = 0; run < 3; ++run) {
        QSqlQuery server = student.exec(sql::answersOfQuestion, { { "numb", 11 } });
        QCOMPARE(rowsWithoutKey(server), stored);
    }
} catch (const PgError &e) {
    QFAIL(e.what());
}

void TestPgServer::resultRowRoundTrips_data()
{
    QTest::addColumn<QString>("surname");
    // The mark is text with a decimal comma and must come back character for character; a numeric
    // column or a conversion on the way would alter it.
    QTest::addColumn<QString>("mark");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QStringList>("session");
    QTest::newRow("ordinary") << "Иванова"
                              << "4,54545454545455" << QDate(2026, 12, 31) << QStringList {};
    QTest::newRow("leap day, quote in the name") << "Д'Артаньян"
                                                 << "5" << QDate(2024, 2, 29) << QStringList {};
    // Kiritimati is 14 hours ahead of UTC. Midnight of 1 January 2027 there is 10:00 on 31
    // December 2026 in UTC, so a date that passed through a point in time could come back a day
    // early.
    QTest::newRow("session in another time zone")
        << "Петров"
        << "0" << QDate(2027, 1, 1) << QStringList { "set time zone 'Pacific/Kiritimati'" };
}

void TestPgServer::resultRowRoundTrips()
try {
    QFETCH(QString, surname);
    QFETCH(QString, mark);
    QFETCH(QDate, date);
    QFETCH(QStringList, session);
    const QVariantMap values = resultValues(surname, mark, date);
    // The teacher's role: a PC's role stores no row itself, the server's functions do.
    const PgConnection teacher(m_room->teacher());
    teacher.execAll(session);
    teacher.exec(resultRowSql, values);
    // The second identical row is there for the key: it shows that equal results are both kept and
    // that their keys follow each other. SQLite gets the row once, as only one row is compared.
    teacher.exec(resultRowSql, values);
    execNamed(m_sqlite->db(), resultRowSql, values);

    QSqlQuery server = teacher.exec(allResults);
    const QStringList names = fieldNames(server);
    // The exact order matters below, where last() is taken to be the key because pos is the last
    // field.
    QCOMPARE(names,
        (QStringList { "sirname", "name", "mark", "predmet", "tema", "nazvanie", "datetest",
            "token", "pos" }));
    const auto rows = allRows(server);
    QCOMPARE(rows.size(), 2);
    // The key runs on with every row stored; the date comes back as a date.
    QCOMPARE(rows[1].last().toInt(), rows[0].last().toInt() + 1);
    QCOMPARE(rows[0][names.indexOf("datetest")].typeId(), QMetaType::QDate);
    QCOMPARE(rows[0][names.indexOf("datetest")].toDate(), date);

    QSqlQuery sqlite = execNamed(m_sqlite->db(), allResults, {});
    const QStringList sqliteFields = fieldNames(sqlite);
    const auto sqliteRow = textRows(sqlite).at(0);
    // Goes by SQLite's fields, so the server's token and pos stay out of the comparison, and finds
    // the server's value by name. The second check ties the text to the value that was bound;
    // otherwise both engines could agree on the same wrong value.
    for (qsizetype i = 0; i < sqliteFields.size(); ++i) {
        const QString field = sqliteFields[i].toLower();
        QCOMPARE(asText(rows[0][names.indexOf(field)]), sqliteRow[i]);
        QCOMPARE(sqliteRow[i], asText(values.value(field)));
    }
} catch (const PgError &e) {
    QFAIL(e.what());
}

void TestPgServer::rolesMayDoTheirPartOnly_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QVariantMap>("values");
    // A part of the server's message is enough. It names the table, view or sequence, so a
    // statement refused for another reason does not pass.
    QTest::addColumn<QString>("refusal"); // empty: allowed

    using M = QVariantMap;
    const QString student = QStringLiteral("student");
    const QString teacher = QStringLiteral("teacher");
    // Used for the PC's role and for the teacher's. As the teacher's insert succeeds with the same
    // statement and values, the PC's refusal can only come from its rights.
    const M result = resultValues("Сидоров", "5", QDate(2026, 5, 4));
    QTest::newRow("student reads answers")
        << student << sql::answersOfQuestion << M { { "numb", 10 } } << "";
    QTest::newRow("student reads results") << student << allResults << M {} << "";
    QTest::newRow("student reads the results' count")
        << student << "select rows from res_count" << M {} << "";
    QTest::newRow("student changes the results' count")
        << student << "update res_count set rows = 0" << M {}
        << "permission denied for table res_count";
    // On a room's server the server's functions store each result; a PC's role stores none.
    QTest::newRow("student stores a result")
        << student << resultRowSql << result << "permission denied for table res";
    QTest::newRow("student changes a result")
        << student << "update res set mark=:mark" << M { { "mark", "5" } }
        << "permission denied for table res";
    QTest::newRow("student removes results")
        << student << "delete from res" << M {} << "permission denied for table res";
    QTest::newRow("student empties results")
        << student << "truncate res" << M {} << "permission denied for table res";
    QTest::newRow("student stores a kept result with its token")
        << student
        << "insert into res (sirname, token) values (:sirname, :token::uuid) "
           "on conflict (token) do nothing"
        << M { { "sirname", "x" }, { "token", "0b6e2f4c-35b1-4c8e-9d0a-6f7c1e2d3b4a" } }
        << "permission denied for table res";
    // PostgreSQL takes an explicit value for a column generated always as identity only with this
    // overriding clause. With it, the statement asks for exactly what the role must not do, choose
    // a key.
    QTest::newRow("student stores a result under a key of its own")
        << student
        << "insert into res (pos, sirname) overriding system value values (:pos, :sirname)"
        << M { { "pos", 1000 }, { "sirname", "x" } } << "permission denied for table res";
    // A drawn number is not given back, even on rollback, so a role that could draw keys could
    // leave gaps in the run of results.
    QTest::newRow("student draws a key") << student << "select nextval('res_pos_seq')" << M {}
                                         << "permission denied for sequence res_pos_seq";
    QTest::newRow("student reads the count of results")
        << student << "select rows from res_count" << M {} << "";
    QTest::newRow("student changes the count of results")
        << student << "update res_count set rows = 0" << M {}
        << "permission denied for table res_count";
    QTest::newRow("student adds a subject")
        << student << insertSubject << M { { "id", 9 }, { "name", "x" } }
        << "permission denied for table predmet";
    QTest::newRow("student adds an answer")
        << student << insertAnswer << M { { "parent", 10 }, { "name", "x" } }
        << "permission denied for view otvet";
    QTest::newRow("student changes an answer")
        << student << changeAnswer << M { { "parent", 10 }, { "old", "3" }, { "name", "4" } }
        << "permission denied for view otvet";
    // A PC's role reads answers through the view otvet, as the first row of this table shows,
    // while the table beneath it stays closed to it.
    QTest::newRow("student reads the answers' table")
        << student << "select * from otvet_rows" << M {}
        << "permission denied for table otvet_rows";
    QTest::newRow("student makes a table") << student << "create table public.x (a integer)" << M {}
                                           << "permission denied for schema public";
    QTest::newRow("student reads the catalogue without the key")
        << student << sql::oneQuestion << M { { "id", 1 }, { "numb", 3 } } << "";
    // The refusal is a missing column and not a missing right: what a PC's role reaches under the
    // name vopros has no field wright at all.
    QTest::newRow("student reads the key")
        << student << "select wright from vopros" << M {} << "column \"wright\" does not exist";
    QTest::newRow("teacher stores a result") << teacher << resultRowSql << result << "";
    // A PC keeps its sittings through the server's functions alone.
    QTest::newRow("student starts a sitting")
        << student
        << "insert into sitting (uuid, surname, firstname, subject, topic, testname, testid, "
           "host, questions, plan, question_seconds, test_minutes, started, seen, state) values "
           "(:uuid::uuid, 'a', 'b', 'c', 'd', 'e', 1, 'pc', 1, 'p', 0, 0, now(), now(), "
           "'running')"
        << M { { "uuid", "6c3a1f0e-2b4d-4e8f-9a1b-2c3d4e5f6a7b" } }
        << "permission denied for table sitting";
    // No sitting with this uuid exists. PostgreSQL checks the rights before it looks for rows, so
    // the refusal comes even with an empty table; the same holds for the updates and deletes
    // below.
    QTest::newRow("student keeps its sitting seen")
        << student << "update sitting set seen = now() where uuid = :uuid::uuid"
        << M { { "uuid", "6c3a1f0e-2b4d-4e8f-9a1b-2c3d4e5f6a7b" } }
        << "permission denied for table sitting";
    QTest::newRow("student gives itself extra time")
        << student << "update sitting set extra_minutes = 60" << M {}
        << "permission denied for table sitting";
    QTest::newRow("student moves its start") << student << "update sitting set started = now()"
                                             << M {} << "permission denied for table sitting";
    QTest::newRow("student removes sittings")
        << student << "delete from sitting" << M {} << "permission denied for table sitting";
    QTest::newRow("student changes a kept answer")
        << student << "update sitting_answer set correct = 1" << M {}
        << "permission denied for table sitting_answer";
    QTest::newRow("student writes the console's log")
        << student << "insert into sitting_action (at, who, action) values (now(), 'x', 'y')"
        << M {} << "permission denied for table sitting_action";
    // The id 9 is not used by the catalogue, so the insert cannot fail on a duplicate.
    QTest::newRow("teacher adds a subject")
        << teacher << insertSubject << M { { "id", 9 }, { "name", "x" } } << "";
    QTest::newRow("teacher changes an answer")
        << teacher << changeAnswer << M { { "parent", 10 }, { "old", "3" }, { "name", "4" } } << "";
    QTest::newRow("teacher removes results") << teacher << "delete from res" << M {} << "";
}

// The try stands inside the function, because here a PgError may be the expected outcome. Which of
// the two checks applies depends on whether exec returned or threw.
void TestPgServer::rolesMayDoTheirPartOnly()
{
    QFETCH(QString, role);
    QFETCH(QString, statement);
    QFETCH(QVariantMap, values);
    QFETCH(QString, refusal);
    try {
        const PgConnection connection(connectionAs(role));
        connection.exec(statement, values);
        QVERIFY2(refusal.isEmpty(), qPrintable("allowed, but should be refused: " + refusal));
    } catch (const PgError &e) {
        // The test for an empty refusal is needed, since contains is true for an empty text and an
        // allowed statement that failed would otherwise pass.
        QVERIFY2(!refusal.isEmpty() && QString::fromUtf8(e.what()).contains(refusal), e.what());
    }
}

void TestPgServer::passwordComesFromThePasswordFile_data()
{
    // A line of the password file reads host:port:database:user:password, where * matches
    // everything. libpq takes the password from the first line that fits.
    QTest::addColumn<QByteArray>("passFile");
    QTest::addColumn<QString>("refusal"); // empty: connected

    // ROLE and PASSWORD stand for the PC's role and its password.
    QTest::newRow("right password") << QByteArray("*:*:*:ROLE:PASSWORD\n") << "";
    QTest::newRow("wrong password")
        << QByteArray("*:*:*:ROLE:guess\n") << "password authentication failed for user";
    // The line names another role, so libpq finds no password and gives up itself, before the
    // server can judge one. Hence the different message.
    QTest::newRow("no password") << QByteArray("*:*:*:somebody_else:PASSWORD\n")
                                 << "no password supplied";
}

// Writes a password file for this row alone, points libpq to it through PGPASSFILE and connects as
// pc1, whose connection string is the same in each row.
void TestPgServer::passwordComesFromThePasswordFile()
{
    QFETCH(QByteArray, passFile);
    QFETCH(QString, refusal);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pgpass"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // replace changes passFile in place, which is the local copy made by QFETCH. The row with a
    // wrong password has no PASSWORD in it, so the second replacement leaves it as it is.
    file.write(passFile.replace("ROLE", m_room->pcRole("pc1").toUtf8())
                   .replace("PASSWORD", m_room->pcPassword("pc1").toUtf8()));
    // Closing writes out the buffered text; without it the connection might read an empty file.
    file.close();
    // On Unix, libpq ignores a password file that group or others may access. The right password
    // would then fail as if none had been given.
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    const QByteArray roomsFile = qgetenv("PGPASSFILE");
    qputenv("PGPASSFILE", path.toLocal8Bit());
    // Puts the former value back on every way out, including the early return of a failed check,
    // so that the setting does not leak into the next row.
    const auto restore = qScopeGuard([&] { qputenv("PGPASSFILE", roomsFile); });
    try {
        const PgConnection student(m_room->pc("pc1"));
        QCOMPARE(student.exec(QStringLiteral("select current_user")).next(), true);
        QVERIFY2(refusal.isEmpty(), qPrintable("connected, but should be refused: " + refusal));
    } catch (const PgError &e) {
        QVERIFY2(!refusal.isEmpty() && QString::fromUtf8(e.what()).contains(refusal), e.what());
    }
}

void TestPgServer::studentKeepsItsSittingsThroughTheStore()
try {
    // Connects the way the program does, with a PC's role, so the sittings below are written with
    // that role's rights although it may not touch the tables directly.
    Database db(serverconf::parse(m_room->pc("pc1"), QStringLiteral("test")), {},
        Database::Access::Program);
    SittingStore store(db);
    QVERIFY(store.kept());
    const SittingStart start { "Сидоров", "Иван", "Математика", "Алгебра", "Уравнения", 1, 2,
        "plan", 0, 0 };
    // The returned text is the sitting's uuid. It is compared below with the uuid read from the
    // table and with the token of the stored result.
    const QString finished = store.begin(start);
    // The server's verdict counts: stored answer 2 of question 10, its key 2, is right.
    QVERIFY(store.recordAnswer(finished, { 1, 10, 2, 2, false }));
    // A question left without a choice is not right, but it is still recorded: the finished
    // sitting has two answers in the query below.
    QVERIFY(!store.recordAnswer(finished, { 2, 11, std::nullopt, std::nullopt, false }));
    QCOMPARE(store.heartbeat(finished), 0);
    store.finish(finished,
        { "Сидоров", "Иван", "2,5", "Математика", "Алгебра", "Уравнения", QDate(2026, 12, 31) });
    const QString abandoned = store.begin(start);
    store.abandon(abandoned);
    // Both sittings have ended, one finished and one abandoned, so there is nothing left to resume
    // for this student and test.
    QVERIFY(!store.findInterrupted("Сидоров", "Иван", 1));

    const PgConnection admin(m_room->admin());
    // The casts bring the values to the types of the expected list: uuid to text, and the count, a
    // bigint in PostgreSQL, to integer. A missing grade becomes "-". Sorting by the start puts the
    // finished sitting first, as it was begun first.
    QSqlQuery sittings = admin.exec(
        "select uuid::text, state, coalesce(grade, '-'), in_res, (select count(*)::integer from "
        "sitting_answer a where a.sitting = s.uuid) from sitting s order by started");
    QCOMPARE(allRows(sittings),
        (QList<QVariantList> {
            { finished, "finished", "2,5", 1, 2 }, { abandoned, "abandoned", "-", 0, 0 } }));
    // Exactly one result is expected. The finished sitting left it with its own uuid as the token,
    // and the abandoned one left none.
    QSqlQuery results = admin.exec("select sirname, mark, token::text from res");
    QCOMPARE(allRows(results), (QList<QVariantList> { { "Сидоров", "2,5", finished } }));
} catch (const PgError &e) {
    QFAIL(e.what());
}

// Builds a main without a GUI application, so the tests need no display.
QTEST_GUILESS_MAIN(TestPgServer)
#include "tst_pgserver.moc"
