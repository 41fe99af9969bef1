// A room's server runs every sitting itself: what a student's PC may and may not do there, as
// a curious student with psql and the PC's own password would try it.
#include "catalogue/database.h"
#include "catalogue/failuretext.h"
#include "catalogue/gradingserver.h"
#include "catalogue/query.h"
#include "catalogue/resultspool.h"
#include "catalogue/roomstore.h"
#include "catalogue/roomwatch.h"
#include "catalogue/sittingstore.h"
#include "common/failure.h"
#include "options/optionsfile.h"
#include "run/testrun.h"
#include "support/pgcluster.h"
#include "support/replycut.h"
#include "support/roomserver.h"
#include "tst_testdb_run.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <array>
#include <barrier>
#include <functional>
#include <memory>
#include <thread>

namespace {

// One test "Уравнения" of three questions, one "Дроби" of one, and a test of eleven.
const QString subject = QStringLiteral("Математика");
const QString topic = QStringLiteral("Алгебра");
struct TestOf
{
    int id;
    QString name;
    QList<int> rights; // each question's wright, in number order
    QList<int> numbers = {}; // each question's number, when not 1, 2, 3, ...
};
const QList<TestOf> tests = {
    { 1, QStringLiteral("Уравнения"), { 2, 1, 3 } },
    { 2, QStringLiteral("Дроби"), { 1 } },
    { 3, QStringLiteral("Длинный"), { 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2 } },
    // Its first two questions share a number: the first of them is asked twice.
    { 4, QStringLiteral("Повтор"), { 1, 2, 3 }, { 1, 1, 2 } },
};
// A question's id: its test's id times 100 plus its number.
int questionId(int test, int number)
{
    return test * 100 + number;
}

QVariant nullOf(QMetaType::Type type)
{
    return QVariant(QMetaType(type));
}

QVariant single(
    const PgConnection &connection, const QString &statement, const QVariantList &values)
{
    QSqlQuery query = call(connection, statement, values);
    if (!query.next())
        throw PgError(statement + QStringLiteral(": no row"));
    return query.value(0);
}

void fillCatalogue(const PgConnection &teacher)
{
    teacher.exec("insert into predmet (ID, name) values (1, :name)", { { "name", subject } });
    teacher.exec("insert into tema (ID, id_p, name) values (1, 1, :name)", { { "name", topic } });
    for (const TestOf &test : tests) {
        teacher.exec("insert into nazvanie (ID, id_t, name) values (:id, 1, :name)",
            { { "id", test.id }, { "name", test.name } });
        for (int number = 1; number <= test.rights.size(); ++number) {
            const int id = questionId(test.id, number);
            teacher.exec("insert into vopros (id, id_t, number, name, wright) values "
                         "(:id, :test, :number, :name, :wright)",
                { { "id", id }, { "test", test.id },
                    { "number", test.numbers.isEmpty() ? number : test.numbers.at(number - 1) },
                    { "name", QStringLiteral("Вопрос %1").arg(id) },
                    { "wright", test.rights.at(number - 1) } });
            for (int k = 1; k <= 3; ++k)
                teacher.exec("insert into otvet (Id_v, name) values (:q, :name)",
                    { { "q", id }, { "name", QStringLiteral("Ответ %1.%2").arg(id).arg(k) } });
        }
    }
}

// A PC's connection, and what its program asks of the server.
class Seat
{
public:
    explicit Seat(const QString &connectionString)
        : m_connection(connectionString)
    {
    }
    const PgConnection &connection() const { return m_connection; }

    // The begin asks for no limits: the room's count.
    QString begin(int test, const QString &surname = QStringLiteral("Иванова"),
        const QString &uuid = QUuid::createUuid().toString(QUuid::WithoutBraces)) const
    {
        const TestOf &of = testOf(test);
        return single(m_connection, grading::beginCall,
            { uuid, surname, QStringLiteral("Анна"), subject, topic, of.name, of.id,
                QStringLiteral("pc-host"), int(of.rights.size()), QStringLiteral("plan"), 0.0,
                0.0 })
            .toString();
    }
    // The key of stored answer k (1..3) of a question, as the program reads it from otvet.
    qint64 key(int question, int k) const
    {
        QSqlQuery query = call(m_connection, "select pos from otvet where Id_v = ?", { question });
        for (int i = 0; i < k; ++i)
            if (!query.next())
                throw PgError(QStringLiteral("no answer %1 of %2").arg(k).arg(question));
        return query.value(0).toLongLong();
    }
    // The answer function's reply as it comes, null included.
    QVariant reply(const QString &uuid, int question, int k) const
    {
        return single(m_connection, grading::answerCall, { uuid, question, key(question, k), k });
    }
    bool answer(const QString &uuid, int question, int k) const
    {
        return reply(uuid, question, k).toBool();
    }
    bool timeOut(const QString &uuid, int question) const
    {
        return single(m_connection, grading::answerCall,
            { uuid, question, nullOf(QMetaType::LongLong), nullOf(QMetaType::Int) })
            .toBool();
    }
    void finish(const QString &uuid, const QString &mark) const
    {
        call(m_connection, grading::finishCall, { uuid, mark });
    }

    static const TestOf &testOf(int id)
    {
        for (const TestOf &test : tests)
            if (test.id == id)
                return test;
        qFatal("no test %d", id);
    }

private:
    PgConnection m_connection;
};

// The teacher moves a sitting to another seat in the console.
void moveSitting(const RoomServer &room, const QString &uuid, const QString &seat)
{
    Database teacher(room.dataDir(), {}, Database::Access::Write);
    RoomStore(teacher).moveSitting(uuid, seat, QStringLiteral("учитель"));
}

// The room's limits, as its teacher sets them (testdb options); 0 for none.
void setRoomLimits(const PgConnection &teacher, double questionSeconds, double testMinutes)
{
    const auto on = [](double limit) { return QString::number(limit > 0 ? 1 : 0); };
    call(teacher,
        "update room_option set line1 = ?, line2 = ?, line3 = ?, line4 = ?, question_seconds = "
        "?, test_minutes = ?",
        { on(questionSeconds), QString::number(questionSeconds), on(testMinutes),
            QString::number(testMinutes), questionSeconds, testMinutes });
}

// Moves a sitting's times back by so many seconds, as if that much time had passed.
struct Elapsed
{
    int started = 0; // the begin (and the last time seen)
    int answers = 0; // every answer given so far
};

void letTimePass(const PgConnection &admin, const QString &uuid, const Elapsed &elapsed)
{
    call(admin,
        "update sitting set started = started - ? * interval '1 second', "
        "seen = seen - ? * interval '1 second' where uuid = ?::uuid",
        { elapsed.started, elapsed.started, uuid });
    call(admin,
        "update sitting_answer set at = at - ? * interval '1 second' where sitting = ?::uuid",
        { elapsed.answers, uuid });
}

QList<QStringList> textRows(
    const PgConnection &connection, const QString &statement, const QVariantList &values = {})
{
    QSqlQuery query = call(connection, statement, values);
    QList<QStringList> rows;
    while (query.next()) {
        QStringList row;
        for (int i = 0; i < query.record().count(); ++i)
            row << (query.isNull(i) ? QString() : query.value(i).toString());
        rows << row;
    }
    return rows;
}

SittingStart startOf(int test, const QString &surname)
{
    const TestOf &of = Seat::testOf(test);
    return { surname, QStringLiteral("Анна"), subject, topic, of.name, of.id, int(of.rights.size()),
        QStringLiteral("plan"), 0, 0 };
}

ResultRow rowOf(int test, const QString &surname, const QString &mark)
{
    return { surname, QStringLiteral("Анна"), mark, subject, topic, Seat::testOf(test).name,
        QDate::currentDate() };
}

// Listens on the room's channel as the console does: each payload heard goes into payloads
// while context lives.
void listen(const PgConnection &connection, QObject *context, QStringList &payloads)
{
    QSqlDriver *driver = connection.db().driver();
    if (!driver->subscribeToNotification(QString::fromLatin1(grading::notifyChannel)))
        throw PgError(QStringLiteral("cannot listen: ") + driver->lastError().text());
    QObject::connect(driver, &QSqlDriver::notification, context,
        [&payloads](const QString &, QSqlDriver::NotificationSource, const QVariant &payload) {
            payloads << payload.toString();
        });
}

// A step of a refusal's story, run by a PC: it gets the sitting begun on pc1 before it.
using Step = std::function<void(const Seat &pc1, const Seat &pc2, const QString &uuid)>;

} // namespace

class TestServerGrading : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pcIsRefused_data();
    void pcIsRefused();
    void pcCannotEndOrReadAnotherPc();
    void roomsAreApart();
    void pcHasASmallConnectionLimit();
    void sittingRefuses_data();
    void sittingRefuses();
    void gradeIsTheServersAndStoredOnce_data();
    void gradeIsTheServersAndStoredOnce();
    void aBeginCannotWidenTheRoomsLimits();
    void verdictByTheServersClock_data();
    void verdictByTheServersClock();
    void finishWithUnansweredQuestionsOnlyAfterTheTestLimit_data();
    void finishWithUnansweredQuestionsOnlyAfterTheTestLimit();
    void aQuestionIsAnsweredAsOftenAsItsNumberStands();
    void resumeThroughTheServer();
    void samePcResumesAtOnceOnceItsConnectionEnds();
    void theNewestInterruptedSittingIsOffered();
    void attemptsRunOutUntilTheTeacherAllowsOneMore();
    void examTellsNothingBeforeTheFinish_data();
    void examTellsNothingBeforeTheFinish();
    void examRefusalsNameNoCount();
    void anotherSeatsSittingOnlyOnceTheTeacherMovesIt_data();
    void anotherSeatsSittingOnlyOnceTheTeacherMovesIt();
    void namesOfTheFieldsFullLengthBegin();
    void repeatedBeginAndFinishStoreOnce();
    void aBeginMeetingTheSameBeginUncommitted_data();
    void aBeginMeetingTheSameBeginUncommitted();
    void aBeginSentTwiceAtOnceMakesOneSitting();
    void aFinishHeldOpenStallsNoOtherPc();
    void aFloodedQueueStallsNoPc();
    void resultDateIsTheServersInAnyTimeZone_data();
    void resultDateIsTheServersInAnyTimeZone();
    void programSetsItsOwnSearchPath();
    void eachStepNotifies();
    void storeTakesTheServersVerdicts();
    void storeResumesTheServersSitting();
    void keptFinishMovesThroughTheServer_data();
    void keptFinishMovesThroughTheServer();
    void wholeTestThroughTheRunModel();
    void arrangementsAreUniformWithoutTheKey();
    void aLostReplyStoresNothingTwice_data();
    void aLostReplyStoresNothingTwice();
    void aBeginCutOffGoesAgainWithItsKey_data();
    void aBeginCutOffGoesAgainWithItsKey();

private:
    std::unique_ptr<RoomServer> m_room;
};

void TestServerGrading::init()
try {
    m_room = std::make_unique<RoomServer>();
    const PgConnection teacher(m_room->teacher());
    fillCatalogue(teacher);
    // A room without limits unless a test sets them.
    setRoomLimits(teacher, 0, 0);
} catch (const PgError &e) {
    QFAIL(e.what());
}

void TestServerGrading::cleanup()
{
    m_room.reset();
}

void TestServerGrading::pcIsRefused_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("refusal");

    QTest::newRow("insert into res")
        << "insert into res (sirname, name, mark, predmet, tema, nazvanie, datetest) values "
           "('Forged', 'Student', '5', 'Математика', 'Алгебра', 'Уравнения', '2020-01-01')"
        << "permission denied for table res";
    QTest::newRow("update res") << "update res set mark = '5'"
                                << "permission denied for table res";
    QTest::newRow("delete from res") << "delete from res"
                                     << "permission denied for table res";
    QTest::newRow("the key through the catalogue") << "select name, wright from vopros"
                                                   << "column \"wright\" does not exist";
    QTest::newRow("the key in the questions' own table") << "select name, wright from public.vopros"
                                                         << "permission denied for table vopros";
    QTest::newRow("the verdicts of the sittings") << "select correct from sitting_answer"
                                                  << "permission denied for table sitting_answer";
    QTest::newRow("the sittings") << "select * from sitting"
                                  << "permission denied for table sitting";
    QTest::newRow("a seat") << "update sitting_seat set pc = current_user"
                            << "permission denied for table sitting_seat";
    QTest::newRow("a temporary table") << "create temp table x (a integer)"
                                       << "permission denied to create temporary tables";
    QTest::newRow("a table") << "create table x (a integer)"
                             << "permission denied for schema";
    QTest::newRow("a table in public") << "create table public.x (a integer)"
                                       << "permission denied for schema public";
    QTest::newRow("a view in the student's schema") << "create view student_view.x as select 1"
                                                    << "permission denied for schema student_view";
    QTest::newRow("acting as the teacher") << "set role TEACHER"
                                           << "permission denied to set role";
    QTest::newRow("the room's options") << "update room_option set question_seconds = 0"
                                        << "permission denied for table room_option";
    QTest::newRow("a large object") << "select lo_create(0)"
                                    << "permission denied for function lo_create";
    QTest::newRow("a large object from bytes") << "select lo_from_bytea(0, 'x')"
                                               << "permission denied for function lo_from_bytea";
    QTest::newRow("a large object the old way") << "select lo_creat(-1)"
                                                << "permission denied for function lo_creat";
}

void TestServerGrading::pcIsRefused()
{
    QFETCH(QString, statement);
    QFETCH(QString, refusal);
    try {
        const PgConnection pc(m_room->pc("pc1"));
        pc.exec(QString(statement).replace("TEACHER", m_room->roles().teacher()));
        QFAIL("allowed, but should be refused");
    } catch (const PgError &e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(refusal), e.what());
    }
}

void TestServerGrading::pcCannotEndOrReadAnotherPc()
try {
    const PgConnection pc1(m_room->pc("pc1"));
    const PgConnection pc2(m_room->pc("pc2"));
    const QVariant pid2 = single(pc2, "select pg_backend_pid()", {});
    call(pc2, "select count(*) from predmet where name = ?", { subject });

    QSqlQuery seen = call(pc1, "select query from pg_stat_activity where pid = ?", { pid2 });
    QVERIFY(seen.next());
    QCOMPARE(seen.value(0).toString(), QStringLiteral("<insufficient privilege>"));
    try {
        call(pc1, "select pg_terminate_backend(?)", { pid2 });
        QFAIL("pc1 ended pc2's session");
    } catch (const PgError &e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains("permission denied to terminate process")
                || QString::fromUtf8(e.what()).contains("must be a member of the role"),
            e.what());
    }
    QCOMPARE(single(pc2, "select 1", {}).toInt(), 1);
} catch (const PgError &e) {
    QFAIL(e.what());
}

void TestServerGrading::roomsAreApart()
try {
    const RoomServer other({ QStringLiteral("pc9") });
    const auto refusal = [](const QString &connectionString) {
        try {
            PgConnection connection(connectionString);
        } catch (const PgError &e) {
            return QString::fromUtf8(e.what());
        }
        return QString();
    };
    QVERIFY(refusal(other.pc("pc9")).isEmpty());
    // With its password for any database, pc9 still cannot reach this room's; nor can the
    // student's role log in, even once someone gave it a password.
    const QString studentPassword = QStringLiteral("student-secret");
    PgConnection(other.admin())
        .exec(QStringLiteral("alter role %1 password '%2'")
                  .arg(other.roles().student(), studentPassword));
    QTemporaryDir dir;
    QFile passFile(dir.filePath("pgpass"));
    QVERIFY(passFile.open(QIODevice::WriteOnly));
    passFile.write(QStringLiteral("*:*:*:%1:%2\n*:*:*:%3:%4\n")
                       .arg(other.pcRole("pc9"), other.pcPassword("pc9"), other.roles().student(),
                           studentPassword)
                       .toUtf8());
    passFile.close();
    QVERIFY(passFile.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    const QByteArray roomsFile = qgetenv("PGPASSFILE");
    qputenv("PGPASSFILE", passFile.fileName().toLocal8Bit());
    const auto restore = qScopeGuard([&] { qputenv("PGPASSFILE", roomsFile); });
    const QString toOther = pgcluster::connectionString(
        pgcluster::socketDir(), m_room->database().name(), other.pcRole("pc9"));
    QVERIFY2(refusal(toOther).contains("permission denied for database"), qPrintable(toOther));
    const QString asStudent = other.database().connectionString(other.roles().student());
    QVERIFY2(refusal(asStudent).contains("is not permitted to log in"), qPrintable(asStudent));
} catch (const PgError &e) {
    QFAIL(e.what());
}

void TestServerGrading::pcHasASmallConnectionLimit()
try {
    // The program's own and a spare, as the room's guide says: a PC with more could hold
    // the server's connections from the others.
    constexpr int guideLimit = 3;
    std::vector<std::unique_ptr<PgConnection>> open;
    for (int i = 0; i < guideLimit; ++i)
        open.push_back(std::make_unique<PgConnection>(m_room->pc("pc1")));
    try {
        PgConnection oneMore(m_room->pc("pc1"));
        QFAIL("a connection past the limit was allowed");
    } catch (const PgError &e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains("too many connections for role"), e.what());
    }
    // Another PC is not held up by it.
    PgConnection pc2(m_room->pc("pc2"));
} catch (const PgError &e) {
    QFAIL(e.what());
}

void TestServerGrading::sittingRefuses_data()
{
    QTest::addColumn<Step>("before"); // done first, allowed
    QTest::addColumn<Step>("refused");
    QTest::addColumn<QString>("refusal");

    const Step nothing = [](const Seat &, const Seat &, const QString &) {};
    const auto beginAs = [](QString surname, QString firstname, QString subjectName,
                             QString testName, int test, int questions) {
        return Step([=](const Seat &pc1, const Seat &, const QString &) {
            single(pc1.connection(), grading::beginCall,
                { QUuid::createUuid().toString(QUuid::WithoutBraces), surname, firstname,
                    subjectName, topic, testName, test, "h", questions, "p", 0.0, 0.0 });
        });
    };
    const QString name26 = QString(26, QChar(u'я'));
    QTest::newRow("a surname longer than the field")
        << nothing << beginAs(name26, "Анна", subject, "Уравнения", 1, 3)
        << "at most 25 characters";
    QTest::newRow("a first name longer than the field")
        << nothing << beginAs("Иванова", name26, subject, "Уравнения", 1, 3)
        << "at most 25 characters";
    QTest::newRow("a 10 MB surname")
        << nothing << beginAs(QString(10'000'000, QChar(u'x')), "Анна", subject, "Уравнения", 1, 3)
        << "at most 25 characters";
    QTest::newRow("a test that does not exist")
        << nothing << beginAs("Иванова", "Анна", subject, "BANANA", 77, 3) << "no test 77";
    QTest::newRow("a test under another subject's name")
        << nothing << beginAs("Иванова", "Анна", "История", "Уравнения", 1, 3) << "no test 1";
    QTest::newRow("fewer questions than the test has")
        << nothing << beginAs("Иванова", "Анна", subject, "Уравнения", 1, 1)
        << "has 3 questions, not 1";
    QTest::newRow("a second answer to a question") << Step(
        [](const Seat &pc1, const Seat &, const QString &uuid) {
            pc1.answer(uuid, questionId(1, 1), 1);
        }) << Step([](const Seat &pc1, const Seat &, const QString &uuid) {
        pc1.answer(uuid, questionId(1, 1), 2);
    }) << "is answered already";
    QTest::newRow("the same answer twice") << Step(
        [](const Seat &pc1, const Seat &, const QString &uuid) {
            pc1.answer(uuid, questionId(1, 2), 1);
        }) << Step([](const Seat &pc1, const Seat &, const QString &uuid) {
        pc1.answer(uuid, questionId(1, 2), 1);
    }) << "is answered already";
    QTest::newRow("a question of another test")
        << nothing << Step([](const Seat &pc1, const Seat &, const QString &uuid) {
               pc1.answer(uuid, questionId(2, 1), 1);
           })
        << "is not in the test";
    QTest::newRow("an answer of another question")
        << nothing << Step([](const Seat &pc1, const Seat &, const QString &uuid) {
               single(pc1.connection(), grading::answerCall,
                   { uuid, questionId(1, 1), pc1.key(questionId(1, 2), 2), 2 });
           })
        << "is not an answer of the question";
    QTest::newRow("a finish with unanswered questions") << Step(
        [](const Seat &pc1, const Seat &, const QString &uuid) {
            pc1.answer(uuid, questionId(1, 1), 2);
        }) << Step([](const Seat &pc1, const Seat &, const QString &uuid) {
        pc1.finish(uuid, "1,66666666666667");
    }) << "has 1 of 3 questions answered";
    QTest::newRow("a finish of a finished sitting") << Step(
        [](const Seat &pc1, const Seat &, const QString &uuid) {
            for (int number = 1; number <= 3; ++number)
                pc1.answer(uuid, questionId(1, number), 1);
            pc1.finish(uuid, "1,66666666666667");
        }) << Step([](const Seat &pc1, const Seat &, const QString &uuid) {
        pc1.finish(uuid, "1,66666666666667");
    }) << "is finished already";
    QTest::newRow("a finish of an abandoned sitting") << Step(
        [](const Seat &pc1, const Seat &, const QString &uuid) {
            for (int number = 1; number <= 3; ++number)
                pc1.answer(uuid, questionId(1, number), 1);
            call(pc1.connection(), grading::abandonCall, { uuid });
        }) << Step([](const Seat &pc1, const Seat &, const QString &uuid) {
        pc1.finish(uuid, "1,66666666666667");
    }) << "is abandoned already";
    QTest::newRow("an answer to an abandoned sitting") << Step(
        [](const Seat &pc1, const Seat &, const QString &uuid) {
            call(pc1.connection(), grading::abandonCall, { uuid });
        }) << Step([](const Seat &pc1, const Seat &, const QString &uuid) {
        pc1.answer(uuid, questionId(1, 1), 2);
    }) << "is abandoned already";
    QTest::newRow("another PC answers")
        << nothing << Step([](const Seat &, const Seat &pc2, const QString &uuid) {
               single(pc2.connection(), grading::answerCall, { uuid, questionId(1, 1), 1, 1 });
           })
        << "runs on another PC";
    QTest::newRow("another PC abandons")
        << nothing << Step([](const Seat &, const Seat &pc2, const QString &uuid) {
               call(pc2.connection(), grading::abandonCall, { uuid });
           })
        << "runs on another PC";
    QTest::newRow("another PC begins under the same uuid")
        << nothing << Step([](const Seat &, const Seat &pc2, const QString &uuid) {
               pc2.begin(1, "Иванова", uuid);
           })
        << "exists already";
    QTest::newRow("a finish with another grade")
        << Step([](const Seat &pc1, const Seat &, const QString &uuid) {
               for (int number = 1; number <= 3; ++number)
                   pc1.answer(uuid, questionId(1, number), 2);
           })
        << Step([](const Seat &pc1, const Seat &, const QString &uuid) { pc1.finish(uuid, "5"); })
        << "is not the grade";
    QTest::newRow("a finish with a grade that is no number") << Step(
        [](const Seat &pc1, const Seat &, const QString &uuid) {
            for (int number = 1; number <= 3; ++number)
                pc1.answer(uuid, questionId(1, number), 2);
        }) << Step([](const Seat &pc1, const Seat &, const QString &uuid) {
        pc1.finish(uuid, "BANANA");
    }) << "is not the grade";
}

void TestServerGrading::sittingRefuses()
{
    QFETCH(Step, before);
    QFETCH(Step, refused);
    QFETCH(QString, refusal);
    const Seat pc1(m_room->pc("pc1"));
    const Seat pc2(m_room->pc("pc2"));
    const PgConnection teacher(m_room->teacher());
    QString uuid;
    QList<QStringList> sittingsBefore;
    try {
        uuid = pc1.begin(1);
        before(pc1, pc2, uuid);
        sittingsBefore = textRows(teacher, "select * from sitting order by uuid");
    } catch (const PgError &e) {
        QFAIL(e.what());
    }
    const QList<QStringList> answersBefore
        = textRows(teacher, "select * from sitting_answer order by at");
    const QList<QStringList> resBefore = textRows(teacher, "select * from res");
    try {
        refused(pc1, pc2, uuid);
        QFAIL("allowed, but should be refused");
    } catch (const PgError &e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(refusal), e.what());
    }
    // A refusal changes nothing.
    QCOMPARE(textRows(teacher, "select * from sitting order by uuid"), sittingsBefore);
    QCOMPARE(textRows(teacher, "select * from sitting_answer order by at"), answersBefore);
    QCOMPARE(textRows(teacher, "select * from res"), resBefore);
}

void TestServerGrading::gradeIsTheServersAndStoredOnce_data()
{
    QTest::addColumn<int>("test");
    QTest::addColumn<int>("right");
    QTest::addColumn<QString>("mark");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("2 of 3") << 1 << 2 << "3,33333333333333" << true;
    QTest::newRow("2 of 3, a point for the separator") << 1 << 2 << "3.33333333333333" << true;
    QTest::newRow("2 of 3, a digit short") << 1 << 2 << "3,3333333333333" << false;
    QTest::newRow("10 of 11") << 3 << 10 << "4,54545454545455" << true;
    QTest::newRow("10 of 11, the neighbouring double") << 3 << 10 << "4,54545454545454" << false;
    QTest::newRow("all right") << 1 << 3 << "5" << true;
    QTest::newRow("none right") << 1 << 0 << "0" << true;
    QTest::newRow("none right, a forged 5") << 1 << 0 << "5" << false;
    QTest::newRow("1 of 1") << 2 << 1 << "5" << true;
}

// The verdicts are the server's, the grade text is the program's and stored byte for byte,
// and the row is keyed by the sitting.
void TestServerGrading::gradeIsTheServersAndStoredOnce()
try {
    QFETCH(int, test);
    QFETCH(int, right);
    QFETCH(QString, mark);
    QFETCH(bool, accepted);
    const Seat pc1(m_room->pc("pc1"));
    const QString uuid = pc1.begin(test, "Петрова");
    const TestOf &of = Seat::testOf(test);
    for (int number = 1; number <= of.rights.size(); ++number) {
        const int wright = of.rights.at(number - 1);
        const bool answerRight = number <= right;
        const int chosen = answerRight ? wright : wright % 3 + 1;
        QCOMPARE(pc1.answer(uuid, questionId(test, number), chosen), answerRight);
    }
    const PgConnection teacher(m_room->teacher());
    try {
        pc1.finish(uuid, mark);
        QVERIFY2(accepted, "a wrong grade was taken");
    } catch (const PgError &e) {
        QVERIFY2(!accepted && QString::fromUtf8(e.what()).contains("is not the grade"), e.what());
        QCOMPARE(textRows(teacher, "select count(*) from res"), QList<QStringList> { { "0" } });
        QCOMPARE(single(pc1.connection(), grading::stateCall, { uuid }).toString(), "running");
        return;
    }
    const QList<QStringList> rows = textRows(teacher,
        "select sirname, name, mark, predmet, tema, nazvanie, datetest = current_date, "
        "token::text from res");
    QCOMPARE(rows,
        (QList<QStringList> {
            { "Петрова", "Анна", mark, subject, topic, of.name, "true", uuid } }));
    QCOMPARE(textRows(teacher, "select state, grade from sitting where uuid = ?::uuid", { uuid }),
        (QList<QStringList> { { "finished", mark } }));
} catch (const PgError &e) {
    QFAIL(e.what());
}

// The room's limits are its teacher's, set with testdb options: a PC that asks for none at
// its begin still runs by them.
void TestServerGrading::aBeginCannotWidenTheRoomsLimits()
try {
    QTemporaryDir dir;
    const QString unreadable = dir.filePath("unreadable.txt");
    const QString limited = dir.filePath("option.txt");
    writeTextFile(unreadable, "1\r\nfifteen\r\n0\r\n45\r\n1\r\n");
    writeTextFile(limited, optionsFileContent(true, "15", false, "45", true));
    const TestdbRun refused = runTestdb({ "options", m_room->dataDir(), unreadable });
    QCOMPARE(refused.exitCode, 2);
    QVERIFY2(
        refused.err.contains("'fifteen' is not a valid integer value"), qPrintable(refused.err));
    QCOMPARE(runTestdb({ "options", m_room->dataDir() }).out, QString("0\n0\n0\n0\n1\n"));
    const TestdbRun stored = runTestdb({ "options", m_room->dataDir(), limited });
    QCOMPARE(stored.err, QString());
    QCOMPARE(stored.exitCode, 0);
    QCOMPARE(runTestdb({ "options", m_room->dataDir() }).out, QString("1\n15\n0\n45\n1\n"));

    const Seat pc1(m_room->pc("pc1"));
    const PgConnection admin(m_room->admin());
    const QString uuid = pc1.begin(1, "Сидоров");
    letTimePass(admin, uuid, { 20, 0 });
    // Question 1's right answer, 20 s after the begin.
    QVERIFY(!pc1.answer(uuid, questionId(1, 1), 2));
    QCOMPARE(textRows(admin, "select question_seconds, test_minutes from sitting"),
        (QList<QStringList> { { "15", "0" } }));
} catch (const PgError &e) {
    QFAIL(e.what());
}

void TestServerGrading::verdictByTheServersClock_data()
{
    QTest::addColumn<double>("questionSeconds");
    QTest::addColumn<double>("testMinutes");
    QTest::addColumn<int>("extraMinutes");
    QTest::addColumn<bool>("answerFirst"); // question 1 answered before the time passes
    QTest::addColumn<bool>("resume"); // the sitting resumed after the time passed
    QTest::addColumn<int>("startedBack");
    QTest::addColumn<int>("answersBack");
    QTest::addColumn<bool>("right");

    QTest::newRow("no limit, an hour later")
        << 0.0 << 0.0 << 0 << false << false << 3600 << 0 << true;
    QTest::newRow("10 s, 14 s later: within the grace")
        << 10.0 << 0.0 << 0 << false << false << 14 << 0 << true;
    QTest::newRow("10 s, 16 s later: past the grace")
        << 10.0 << 0.0 << 0 << false << false << 16 << 0 << false;
    QTest::newRow("10 s, the previous answer 3 s ago")
        << 10.0 << 0.0 << 0 << true << false << 100 << 3 << true;
    QTest::newRow("10 s, the previous answer 16 s ago")
        << 10.0 << 0.0 << 0 << true << false << 100 << 16 << false;
    QTest::newRow("10 s, resumed after 100 s")
        << 10.0 << 0.0 << 0 << false << true << 100 << 0 << true;
    QTest::newRow("1 min, 64 s after the begin")
        << 0.0 << 1.0 << 0 << true << false << 64 << 0 << true;
    QTest::newRow("1 min, 66 s after the begin")
        << 0.0 << 1.0 << 0 << true << false << 66 << 0 << false;
    QTest::newRow("1 min, 66 s after the begin, resumed")
        << 0.0 << 1.0 << 0 << false << true << 66 << 0 << false;
    QTest::newRow("1 min and 1 extra, 100 s after the begin")
        << 0.0 << 1.0 << 1 << true << false << 100 << 0 << true;
}

void TestServerGrading::verdictByTheServersClock()
try {
    QFETCH(double, questionSeconds);
    QFETCH(double, testMinutes);
    QFETCH(int, extraMinutes);
    QFETCH(bool, answerFirst);
    QFETCH(bool, resume);
    QFETCH(int, startedBack);
    QFETCH(int, answersBack);
    QFETCH(bool, right);
    const Seat pc1(m_room->pc("pc1"));
    const PgConnection admin(m_room->admin());
    setRoomLimits(admin, questionSeconds, testMinutes);
    const QString uuid = pc1.begin(1, "Сидоров");
    call(
        admin, "update sitting set extra_minutes = ? where uuid = ?::uuid", { extraMinutes, uuid });
    if (answerFirst)
        QVERIFY(pc1.answer(uuid, questionId(1, 1), 2));
    letTimePass(admin, uuid, { startedBack, answersBack });
    if (resume) {
        QSqlQuery found
            = call(pc1.connection(), grading::interruptedCall, { "Сидоров", "Анна", 1 });
        QVERIFY(found.next());
        QCOMPARE(found.value(0).toString(), uuid);
    }
    // Question 2's right answer is stored answer 1.
    QCOMPARE(pc1.answer(uuid, questionId(1, 2), 1), right);
    QCOMPARE(textRows(admin, "select correct from sitting_answer where question = ?",
                 { questionId(1, 2) }),
        QList<QStringList> { { right ? "1" : "0" } });
} catch (const PgError &e) {
    QFAIL(e.what());
}

void TestServerGrading::finishWithUnansweredQuestionsOnlyAfterTheTestLimit_data()
{
    QTest::addColumn<double>("testMinutes");
    QTest::addColumn<int>("startedBack");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("no limit") << 0.0 << 3600 << false;
    QTest::newRow("1 min, 30 s after the begin") << 1.0 << 30 << false;
    QTest::newRow("1 min, 61 s after the begin") << 1.0 << 61 << true;
}

void TestServerGrading::finishWithUnansweredQuestionsOnlyAfterTheTestLimit()
try {
    QFETCH(double, testMinutes);
    QFETCH(int, startedBack);
    QFETCH(bool, accepted);
    const Seat pc1(m_room->pc("pc1"));
    const PgConnection admin(m_room->admin());
    setRoomLimits(admin, 0, testMinutes);
    const QString uuid = pc1.begin(1, "Кузнецов");
    QVERIFY(pc1.answer(uuid, questionId(1, 1), 2));
    letTimePass(admin, uuid, { startedBack, 0 });
    try {
        // One right of three: the unanswered questions count as wrong.
        pc1.finish(uuid, "1,66666666666667");
        QVERIFY2(accepted, "finished with time left");
        QCOMPARE(
            textRows(admin, "select mark from res"), QList<QStringList> { { "1,66666666666667" } });
    } catch (const PgError &e) {
        QVERIFY2(!accepted && QString::fromUtf8(e.what()).contains("time left"), e.what());
    }
} catch (const PgError &e) {
    QFAIL(e.what());
}

void TestServerGrading::aQuestionIsAnsweredAsOftenAsItsNumberStands()
try {
    const Seat pc1(m_room->pc("pc1"));
    const QString uuid = pc1.begin(4, "Дубова");
    QVERIFY(pc1.answer(uuid, questionId(4, 1), 1));
    QVERIFY(pc1.answer(uuid, questionId(4, 1), 1));
    try {
        pc1.answer(uuid, questionId(4, 1), 1);
        QFAIL("a third answer to a question asked twice was taken");
    } catch (const PgError &e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains("is answered already"), e.what());
    }
    QVERIFY(pc1.answer(uuid, questionId(4, 3), 3));
    pc1.finish(uuid, "5");
    QCOMPARE(textRows(PgConnection(m_room->teacher()),
                 "select position, question from sitting_answer order by position"),
        (QList<QStringList> { { "1", QString::number(questionId(4, 1)) },
            { "2", QString::number(questionId(4, 1)) },
            { "3", QString::number(questionId(4, 3)) } }));
} catch (const PgError &e) {
    QFAIL(e.what());
}

// The connection that runs a sitting holds it: a second connection of the same PC finds it
// live, and takes it at once when that connection has ended; another PC does not take it.
void TestServerGrading::samePcResumesAtOnceOnceItsConnectionEnds()
try {
    const QVariantList person = { "Зайцева", "Анна", 1 };
    const Seat pc2(m_room->pc("pc2"));
    const Seat again(m_room->pc("pc1"));
    QString uuid;
    {
        const Seat crashing(m_room->pc("pc1"));
        uuid = crashing.begin(1, "Зайцева");
        QVERIFY(crashing.answer(uuid, questionId(1, 1), 2));
        QVERIFY(!call(again.connection(), grading::interruptedCall, person).next());
        QVERIFY(!call(pc2.connection(), grading::interruptedCall, person).next());
    }
    call(pc2.connection(), "select pg_advisory_unlock_all()", {});
    QVERIFY(!call(pc2.connection(), grading::interruptedCall, person).next());
    // The server ends the session of a closed connection a moment later.
    QString found;
    QElapsedTimer waited;
    waited.start();
    while (found.isEmpty() && waited.elapsed() < 5000) {
        QSqlQuery offer = call(again.connection(), grading::interruptedCall, person);
        found = offer.next() ? offer.value(0).toString() : QString();
    }
    QCOMPARE(found, uuid);
    QVERIFY(!call(pc2.connection(), grading::interruptedCall, person).next());
    QVERIFY(again.answer(uuid, questionId(1, 2), 1));
} catch (const PgError &e) {
    QFAIL(e.what());
}

// An interrupted sitting is the server's: its answers come back from it, a live one is never
// offered, and the PC that resumes it is the only one that may go on.
void TestServerGrading::resumeThroughTheServer()
try {
    const Seat pc1(m_room->pc("pc1"));
    const Seat pc2(m_room->pc("pc2"));
    const PgConnection admin(m_room->admin());
    setRoomLimits(admin, 20, 30);
    const QString uuid = pc1.begin(1, "Орлова");
    QVERIFY(pc1.answer(uuid, questionId(1, 1), 2));
    QVERIFY(!pc1.timeOut(uuid, questionId(1, 2)));
    const QVariantList person = { "Орлова", "Анна", 1 };

    call(admin, "update sitting set seen = now() - interval '20 seconds'", {});
    QVERIFY2(!call(pc2.connection(), grading::interruptedCall, person).next(),
        "a sitting seen 20 s ago was offered");
    call(admin, "update sitting set seen = now() - interval '31 seconds'", {});
    moveSitting(*m_room, uuid, m_room->pcRole("pc2"));
    QSqlQuery found = call(pc2.connection(), grading::interruptedCall, person);
    QVERIFY(found.next());
    QCOMPARE(found.value("uuid").toString(), uuid);
    QCOMPARE(found.value("plan").toString(), QStringLiteral("plan"));
    QCOMPARE(found.value("questions").toInt(), 3);
    QCOMPARE(found.value("question_seconds").toDouble(), 20.0);
    QCOMPARE(found.value("test_minutes").toDouble(), 30.0);
    // A second copy asking at once finds it live.
    QVERIFY(!call(pc1.connection(), grading::interruptedCall, person).next());

    QCOMPARE(textRows(pc2.connection(), grading::answersCall, { uuid }),
        (QList<QStringList> { { "1", QString::number(questionId(1, 1)),
                                  QString::number(pc2.key(questionId(1, 1), 2)), "2", "1" },
            { "2", QString::number(questionId(1, 2)), "", "", "0" } }));
    QSqlQuery timeOut = call(pc2.connection(), grading::answersCall, { uuid });
    try {
        pc1.answer(uuid, questionId(1, 3), 3);
        QFAIL("the PC that lost the sitting answered");
    } catch (const PgError &e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains("runs on another PC"), e.what());
    }
    QVERIFY(pc2.answer(uuid, questionId(1, 3), 3));
    pc2.finish(uuid, "3,33333333333333");
    QCOMPARE(textRows(admin, "select mark, token::text from res"),
        (QList<QStringList> { { "3,33333333333333", uuid } }));
} catch (const PgError &e) {
    QFAIL(e.what());
}

// A call repeated after its reply was lost stores nothing twice: the begin finds its sitting,
// the finish is refused and the state tells that it was done.
// One attempt a day: an abandoned sitting counts, the next begin is refused in words that
// send the person to the teacher, and the teacher's one more lets exactly one through.
void TestServerGrading::attemptsRunOutUntilTheTeacherAllowsOneMore()
try {
    const TestdbRun limited = runTestdb({ "options", m_room->dataDir(), "--attempts", "1" });
    QCOMPARE(limited.err, QString());
    QCOMPARE(limited.exitCode, 0);
    const Seat pc1(m_room->pc("pc1"));
    const auto refused = [&] {
        try {
            pc1.begin(2, "Белов");
        } catch (const PgError &e) {
            return failuretext::saidOfEngine(QString::fromUtf8(e.what()))
                .contains(QStringLiteral("Попросите учителя разрешить ещё одну"));
        }
        return false;
    };
    call(pc1.connection(), grading::abandonCall, { pc1.begin(2, "Белов") });
    QVERIFY(refused());
    pc1.begin(2, "Орлова"); // another person's attempts are her own
    Database teacher(m_room->dataDir(), {}, Database::Access::Write);
    RoomStore(teacher).allowAnotherAttempt("Белов", "Анна", 2, QStringLiteral("учитель"));
    const QString allowed = pc1.begin(2, "Белов");
    QVERIFY(refused());
    // The same begin again, its reply lost, is no new attempt.
    QCOMPARE(pc1.begin(2, "Белов", allowed), allowed);
    QCOMPARE(textRows(PgConnection(m_room->admin()), "select action, detail from sitting_action"),
        (QList<QStringList> { { "another_attempt", "Белов Анна, тест 2" } }));
    QCOMPARE(runTestdb({ "options", m_room->dataDir(), "--attempts", "0" }).exitCode, 0);
    pc1.begin(2, "Белов");
} catch (const PgError &e) {
    QFAIL(e.what());
} catch (const Failure &e) {
    QFAIL(qPrintable(e.text()));
}

namespace {

void setMode(const RoomServer &room, const char *mode)
{
    const TestdbRun set = runTestdb({ "options", room.dataDir(), mode });
    if (set.exitCode != 0)
        throw PgError(set.err);
}

} // namespace

void TestServerGrading::examTellsNothingBeforeTheFinish_data()
{
    QTest::addColumn<QStringList>("modes"); // set in turn before the begin
    QTest::addColumn<QString>("after"); // set after the begin: the sitting keeps its own
    QTest::addColumn<bool>("exam");

    QTest::newRow("exam") << QStringList { "--exam" } << QString() << true;
    QTest::newRow("exam, turned off after the begin")
        << QStringList { "--exam" } << "--practice" << true;
    QTest::newRow("practice, as at first") << QStringList() << QString() << false;
    QTest::newRow("practice again") << QStringList { "--exam", "--practice" } << QString() << false;
    QTest::newRow("practice, turned to exam after the begin") << QStringList() << "--exam" << false;
}

// A student with psql, trying answers in exam mode, learns nothing of the key before the
// finish: the reply to a right answer is the reply to a wrong one, the sitting's answers
// carry no verdicts, and the grade is the server's whatever the PC sends. Outside exam mode
// everything is as before.
void TestServerGrading::examTellsNothingBeforeTheFinish()
try {
    QFETCH(QStringList, modes);
    QFETCH(QString, after);
    QFETCH(bool, exam);
    for (const QString &mode : std::as_const(modes))
        setMode(*m_room, qPrintable(mode));
    const Seat pc1(m_room->pc("pc1"));
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QCOMPARE(textRows(pc1.connection(), grading::beginCall,
                 { uuid, QStringLiteral("Петрова"), QStringLiteral("Анна"), subject, topic,
                     Seat::testOf(1).name, 1, QStringLiteral("pc-host"), 3, QStringLiteral("plan"),
                     0.0, 0.0 }),
        (QList<QStringList> { { uuid, exam ? "true" : "false" } }));
    if (!after.isEmpty())
        setMode(*m_room, qPrintable(after));
    // Question 1 right, 2 wrong, 3 right: 2 of 3.
    const QList<int> rights = Seat::testOf(1).rights;
    const QVariant right = pc1.reply(uuid, questionId(1, 1), rights.at(0));
    const QVariant wrong = pc1.reply(uuid, questionId(1, 2), rights.at(1) % 3 + 1);
    if (exam) {
        QVERIFY(right.isNull());
        QCOMPARE(wrong, right);
    } else {
        QCOMPARE(right, QVariant(true));
        QCOMPARE(wrong, QVariant(false));
    }
    pc1.answer(uuid, questionId(1, 3), rights.at(2));
    const QString answersSql = "select place, correct from tester_answers(?::uuid)";
    QCOMPARE(textRows(pc1.connection(), answersSql, { uuid }),
        exam ? (QList<QStringList> { { "1", "" }, { "2", "" }, { "3", "" } })
             : (QList<QStringList> { { "1", "1" }, { "2", "0" }, { "3", "1" } }));
    // A forged 5: the exam's grade is the server's, elsewhere the forgery is refused.
    try {
        QCOMPARE(textRows(pc1.connection(), grading::finishCall, { uuid, "5" }),
            (QList<QStringList> { { "2", "3.33333333333333" } }));
        QVERIFY2(exam, "a forged grade was taken");
    } catch (const PgError &e) {
        QVERIFY2(
            !exam && QString::fromUtf8(e.what()).contains("of 2 right answers of 3"), e.what());
        return;
    }
    const PgConnection teacher(m_room->teacher());
    QCOMPARE(textRows(teacher, "select mark, token::text from res"),
        (QList<QStringList> { { "3.33333333333333", uuid } }));
    // The verdicts are known once the sitting is finished.
    QCOMPARE(textRows(pc1.connection(), answersSql, { uuid }),
        (QList<QStringList> { { "1", "1" }, { "2", "0" }, { "3", "1" } }));
} catch (const PgError &e) {
    QFAIL(e.what());
}

// No refusal of an exam sitting's finish names a count: neither the answers given nor the
// right ones. The mode is set with the room's options file, and the two modes at once are
// refused with nothing stored.
void TestServerGrading::examRefusalsNameNoCount()
try {
    QTemporaryDir dir;
    const QString file = dir.filePath("option.txt");
    writeTextFile(file, optionsFileContent(true, "15", false, "45", true));
    const PgConnection teacher(m_room->teacher());
    const QString keptSql = "select line2, exam from room_option";
    const TestdbRun both
        = runTestdb({ "options", m_room->dataDir(), file, "--exam", "--practice" });
    QVERIFY2(both.exitCode != 0 && both.err.contains("exclude each other"), qPrintable(both.err));
    QCOMPARE(textRows(teacher, keptSql), (QList<QStringList> { { "0", "false" } }));
    const TestdbRun exam = runTestdb({ "options", m_room->dataDir(), file, "--exam" });
    QCOMPARE(exam.err, QString());
    QCOMPARE(exam.exitCode, 0);
    QCOMPARE(textRows(teacher, keptSql), (QList<QStringList> { { "15", "true" } }));
    const Seat pc1(m_room->pc("pc1"));
    const QString uuid = pc1.begin(1, "Петрова");
    pc1.answer(uuid, questionId(1, 1), Seat::testOf(1).rights.at(0));
    for (const QString &mark : { QStringLiteral("5"), QStringLiteral("0"), QString() }) {
        try {
            pc1.finish(uuid, mark);
            QFAIL("an exam with questions unanswered and time left was finished");
        } catch (const PgError &e) {
            const QString text = QString::fromUtf8(e.what());
            QVERIFY2(text.contains("has questions unanswered and time left"), e.what());
            // The engine's message, without the place in the function that raised it.
            const QString message = text.section(QLatin1Char('\n'), 0, 0).remove(uuid);
            QVERIFY2(!message.contains(QRegularExpression("\\d")), e.what());
            const QString said = failuretext::saidOfEngine(text);
            QVERIFY2(said.startsWith(QStringLiteral("Тест нельзя завершить")), qPrintable(said));
        }
    }
} catch (const PgError &e) {
    QFAIL(e.what());
}

void TestServerGrading::anotherSeatsSittingOnlyOnceTheTeacherMovesIt_data()
{
    QTest::addColumn<QString>("movedTo"); // a PC's name, "*" for any, empty for not moved

    QTest::newRow("not moved") << "";
    QTest::newRow("moved to another seat") << "pc1";
    QTest::newRow("moved to this seat") << "pc2";
    QTest::newRow("moved to any seat") << "*";
}

// A sitting begun on pc1 in a person's name, interrupted there (or planted there): pc2 is
// told to ask the teacher until the teacher moves it to pc2 or to any seat.
void TestServerGrading::anotherSeatsSittingOnlyOnceTheTeacherMovesIt()
try {
    QFETCH(QString, movedTo);
    const Seat pc1(m_room->pc("pc1"));
    const Seat pc2(m_room->pc("pc2"));
    const PgConnection admin(m_room->admin());
    const QString uuid = pc1.begin(1, "Орлова");
    QVERIFY(pc1.answer(uuid, questionId(1, 1), 2));
    call(admin, "update sitting set seen = now() - interval '31 seconds'", {});
    if (!movedTo.isEmpty())
        moveSitting(*m_room, uuid, movedTo == "*" ? movedTo : m_room->pcRole(movedTo));
    const QVariantList person = { "Орлова", "Анна", 1 };
    if (movedTo == "*" || movedTo == "pc2") {
        QSqlQuery found = call(pc2.connection(), grading::interruptedCall, person);
        QVERIFY(found.next());
        QCOMPARE(found.value("uuid").toString(), uuid);
        QVERIFY(pc2.answer(uuid, questionId(1, 2), 1));
        QCOMPARE(textRows(admin, "select action from sitting_action"),
            QList<QStringList> { { "moved" } });
        return;
    }
    try {
        call(pc2.connection(), grading::interruptedCall, person);
        QFAIL("another seat's sitting was offered");
    } catch (const PgError &e) {
        QVERIFY2(failuretext::saidOfEngine(QString::fromUtf8(e.what()))
                     .contains(QStringLiteral("Попросите учителя перенести его на этот компьютер")),
            e.what());
    }
    QVERIFY_THROWS_EXCEPTION(PgError, pc2.answer(uuid, questionId(1, 2), 1));
} catch (const PgError &e) {
    QFAIL(e.what());
} catch (const Failure &e) {
    QFAIL(qPrintable(e.text()));
}

// Of two interrupted sittings of one person and test, the one begun last is offered.
void TestServerGrading::theNewestInterruptedSittingIsOffered()
try {
    const Seat pc1(m_room->pc("pc1"));
    const PgConnection admin(m_room->admin());
    const QString older = pc1.begin(1, "Орлова");
    const QString newer = pc1.begin(1, "Орлова");
    call(admin,
        "update sitting set started = now() - case when uuid = ?::uuid then interval '10 "
        "minutes' else interval '5 minutes' end, seen = now() - interval '1 minute'",
        { older });
    QSqlQuery found = call(pc1.connection(), grading::interruptedCall, { "Орлова", "Анна", 1 });
    QVERIFY(found.next());
    QCOMPARE(found.value("uuid").toString(), newer);
} catch (const PgError &e) {
    QFAIL(e.what());
}

// A surname and a first name that fill the program's field are taken whole.
void TestServerGrading::namesOfTheFieldsFullLengthBegin()
try {
    const Seat pc1(m_room->pc("pc1"));
    const QString name25 = QString(25, QChar(u'я'));
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QCOMPARE(single(pc1.connection(), grading::beginCall,
                 { uuid, name25, name25, subject, topic, QStringLiteral("Дроби"), 2, "h", 1, "p",
                     0.0, 0.0 })
                 .toString(),
        uuid);
    QCOMPARE(textRows(PgConnection(m_room->admin()), "select surname, firstname from sitting"),
        (QList<QStringList> { { name25, name25 } }));
} catch (const PgError &e) {
    QFAIL(e.what());
}

void TestServerGrading::repeatedBeginAndFinishStoreOnce()
try {
    const Seat pc1(m_room->pc("pc1"));
    const PgConnection admin(m_room->admin());
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QCOMPARE(pc1.begin(2, "Белов", uuid), uuid);
    QCOMPARE(pc1.begin(2, "Белов", uuid), uuid);
    QCOMPARE(textRows(admin, "select count(*) from sitting"), QList<QStringList> { { "1" } });
    QVERIFY(pc1.answer(uuid, questionId(2, 1), 1));
    pc1.finish(uuid, "5");
    QVERIFY_THROWS_EXCEPTION(PgError, pc1.finish(uuid, "5"));
    QCOMPARE(single(pc1.connection(), grading::stateCall, { uuid }).toString(), "finished");
    QCOMPARE(textRows(admin, "select count(*) from res where token = ?::uuid", { uuid }),
        QList<QStringList> { { "1" } });
} catch (const PgError &e) {
    QFAIL(e.what());
}

void TestServerGrading::aBeginMeetingTheSameBeginUncommitted_data()
{
    QTest::addColumn<bool>("committed"); // the first begin, while the second waits

    QTest::newRow("committed") << true;
    QTest::newRow("rolled back") << false;
}

// The second of two same begins waits for the first one's end, then finds the sitting that
// it made, or makes it itself.
void TestServerGrading::aBeginMeetingTheSameBeginUncommitted()
try {
    QFETCH(bool, committed);
    const Seat first(m_room->pc("pc1"));
    const PgConnection admin(m_room->admin());
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QVERIFY(first.connection().db().transaction());
    QCOMPARE(first.begin(2, "Белов", uuid), uuid);
    QString second;
    QString error;
    std::jthread again([&] {
        try {
            const Seat seat(m_room->pc("pc1"));
            // Should the first never end, this one does.
            seat.connection().exec(QStringLiteral("set lock_timeout = '20s'"));
            second = seat.begin(2, "Белов", uuid);
        } catch (const PgError &e) {
            error = QString::fromUtf8(e.what());
        }
    });
    QTRY_COMPARE_WITH_TIMEOUT(textRows(admin,
                                  "select count(*) from pg_stat_activity where datname = "
                                  "current_database() and wait_event_type = 'Lock'"),
        QList<QStringList> { { "1" } }, 10000);
    QVERIFY(committed ? first.connection().db().commit() : first.connection().db().rollback());
    again.join();
    QCOMPARE(error, QString());
    QCOMPARE(second, uuid);
    QCOMPARE(textRows(admin, "select count(*) from sitting"), QList<QStringList> { { "1" } });
    QCOMPARE(textRows(admin, "select count(*) from sitting_seat"), QList<QStringList> { { "1" } });
} catch (const PgError &e) {
    QFAIL(e.what());
}

// The same begin from two connections of one PC at the same moment, as a begin sent again
// after a lost reply may race the first: one sitting each time, and its uuid to both.
void TestServerGrading::aBeginSentTwiceAtOnceMakesOneSitting()
try {
    constexpr int rounds = 50;
    QStringList uuids;
    for (int i = 0; i < rounds; ++i)
        uuids << QUuid::createUuid().toString(QUuid::WithoutBraces);
    std::barrier together(2);
    std::array<QStringList, 2> replies;
    std::array<QString, 2> errors;
    auto send = [&](int sender) {
        try {
            const Seat seat(m_room->pc("pc1"));
            for (const QString &uuid : uuids) {
                together.arrive_and_wait();
                replies.at(sender) << seat.begin(2, "Белов", uuid);
            }
        } catch (const PgError &e) {
            errors.at(sender) = QString::fromUtf8(e.what());
            together.arrive_and_drop(); // the other sender goes on alone
        }
    };
    std::jthread other(send, 1);
    send(0);
    other.join();
    QCOMPARE(errors.at(0), QString());
    QCOMPARE(errors.at(1), QString());
    QCOMPARE(replies.at(0), uuids);
    QCOMPARE(replies.at(1), uuids);
    const PgConnection admin(m_room->admin());
    QCOMPARE(textRows(admin, "select count(*), count(distinct uuid) from sitting"),
        (QList<QStringList> { { QString::number(rounds), QString::number(rounds) } }));
    QCOMPARE(textRows(admin, "select count(*) from sitting_seat"),
        QList<QStringList> { { QString::number(rounds) } });
} catch (const PgError &e) {
    QFAIL(e.what());
}

// A PC that leaves its finish open inside a transaction, its own idle timeout off, holds up
// no other PC's finish, and the room's functions end its session.
void TestServerGrading::aFinishHeldOpenStallsNoOtherPc()
try {
    const Seat holder(m_room->pc("pc1"));
    const Seat other(m_room->pc("pc2"));
    const PgConnection admin(m_room->admin());
    holder.connection().exec(QStringLiteral("set idle_in_transaction_session_timeout = 0"));
    const QVariant holderPid = single(holder.connection(), "select pg_backend_pid()", {});
    const QString held = holder.begin(2, "Белов");
    QVERIFY(holder.answer(held, questionId(2, 1), 1));
    QVERIFY(holder.connection().db().transaction());
    holder.finish(held, "5");
    QElapsedTimer sinceHold;
    sinceHold.start();

    const QString uuid = other.begin(1, "Орлова");
    for (int number = 1; number <= 3; ++number)
        QVERIFY(other.answer(uuid, questionId(1, number), Seat::testOf(1).rights.at(number - 1)));
    other.finish(uuid, "5");
    QVERIFY2(sinceHold.elapsed() < 1000, qPrintable(QString::number(sinceHold.elapsed())));
    QCOMPARE(textRows(admin, "select token::text from res"), QList<QStringList> { { uuid } });

    // The other PC's program keeps its sitting seen, as it does every few seconds.
    const QString alive = other.begin(2, "Орлова");
    const QString holderLeftSql
        = QStringLiteral("select count(*) from pg_stat_activity where pid = %1")
              .arg(holderPid.toInt());
    while (textRows(admin, holderLeftSql) != QList<QStringList> { { "0" } }) {
        QVERIFY2(sinceHold.elapsed() < 15000, "the holder's session is still there after 15 s");
        single(other.connection(), grading::heartbeatCall, { alive });
        QTest::qWait(500);
    }
    // The held finish stored nothing, and the count of res is exact.
    QCOMPARE(textRows(admin, "select (select sum(rows) from res_count), count(*) from res"),
        (QList<QStringList> { { "1", "1" } }));
} catch (const PgError &e) {
    QFAIL(e.what());
}

// A listener that never reads, in another database of the server, while a PC floods the
// room's channel. The queue is the server's 8 GB: the room's share of it is set low here, so
// that the flood passes it in a moment. An answer whose notification was queued before the
// flood commits after it; past the share the functions send no notification, and another
// PC's whole test goes on, nothing of it lost; once the listener reads again, so does the
// console.
void TestServerGrading::aFloodedQueueStallsNoPc()
try {
    const PgConnection admin(m_room->admin());
    const PgConnection console(m_room->teacher());
    QStringList heard;
    listen(console, this, heard);
    const Seat pc1(m_room->pc("pc1"));
    const QString early = pc1.begin(2, "Белов");
    QVERIFY(pc1.connection().db().transaction());
    QVERIFY(pc1.answer(early, questionId(2, 1), 1));

    const StalledQueue stalled(*m_room, "pc2");
    QVERIFY(pc1.connection().db().commit());
    pc1.finish(early, "5");
    // A quarter of a second on, the calls would notify but for the queue.
    QTest::qWait(RoomWatch::noticeEveryMs);
    const QString late = pc1.begin(1, "Орлова");
    for (int number = 1; number <= 3; ++number)
        QVERIFY(pc1.answer(late, questionId(1, number), Seat::testOf(1).rights.at(number - 1)));
    pc1.finish(late, "5");
    QCOMPARE(textRows(admin,
                 "select token::text, (select count(*) from sitting_answer a where a.sitting = "
                 "r.token) from res r order by sirname"),
        (QList<QStringList> { { early, "1" }, { late, "3" } }));
    QTRY_VERIFY(heard.contains(early));
    QTest::qWait(200);
    QVERIFY2(!heard.contains(late), "notified past the room's share of the queue");

    stalled.release();
    // The queue empties as the listener's server process reads it, which a busy machine
    // delays by seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!stalled.pastTheShare(), 30000);
    QTest::qWait(RoomWatch::noticeEveryMs);
    const QString next = pc1.begin(2, "Орлова");
    QTRY_VERIFY(heard.contains(next));
} catch (const PgError &e) {
    QFAIL(e.what());
}

void TestServerGrading::resultDateIsTheServersInAnyTimeZone_data()
{
    QTest::addColumn<QString>("zone"); // the PC's session's; one of the two is on another date

    QTest::newRow("a day ahead") << "Pacific/Kiritimati";
    QTest::newRow("a day behind") << "Pacific/Pago_Pago";
}

void TestServerGrading::resultDateIsTheServersInAnyTimeZone()
try {
    QFETCH(QString, zone);
    const Seat pc1(m_room->pc("pc1"));
    pc1.connection().exec(QStringLiteral("set time zone '%1'").arg(zone));
    const QString uuid = pc1.begin(2, "Белов");
    QVERIFY(pc1.answer(uuid, questionId(2, 1), 1));
    pc1.finish(uuid, "5");
    const PgConnection admin(m_room->admin());
    QCOMPARE(textRows(admin, "select datetest = current_date from res"),
        QList<QStringList> { { "true" } });
} catch (const PgError &e) {
    QFAIL(e.what());
}

// The search path that its role was given is the PC's to change: the program sets its own.
void TestServerGrading::programSetsItsOwnSearchPath()
try {
    PgConnection(m_room->pc("pc1"))
        .exec(QStringLiteral("alter role current_user reset search_path"));
    const PcDataDir pc(*m_room, "pc1", pgcluster::socketDir());
    const Database program(pc.data());
    QCOMPARE(program.scalar(QStringLiteral("select count(*) from vopros where id_t = 1")), 3);
} catch (const Failure &e) {
    QFAIL(qPrintable(e.text()));
} catch (const PgError &e) {
    QFAIL(e.what());
}

// Each step of a test notifies the console, but a PC's calls at most every quarter of a
// second however many come: a step after a pause is told, a burst of steps is told once for
// each quarter it takes. A write of the teacher's own is told each time.
void TestServerGrading::eachStepNotifies()
try {
    const PgConnection teacher(m_room->teacher());
    QStringList payloads;
    listen(teacher, this, payloads);
    const Seat pc1(m_room->pc("pc1"));
    const auto afterAPause = [](auto step) {
        QTest::qWait(RoomWatch::noticeEveryMs);
        return step();
    };
    const QString finished = afterAPause([&] { return pc1.begin(2); });
    afterAPause([&] { QVERIFY(pc1.answer(finished, questionId(2, 1), 1)); });
    afterAPause([&] { pc1.finish(finished, "5"); });
    const QString abandoned = afterAPause([&] { return pc1.begin(1); });
    afterAPause([&] { call(pc1.connection(), grading::abandonCall, { abandoned }); });
    // A heartbeat is no step of the test.
    afterAPause([&] { call(pc1.connection(), grading::heartbeatCall, { abandoned }); });
    QTRY_COMPARE(payloads, (QStringList { finished, finished, finished, abandoned, abandoned }));

    payloads.clear();
    QTest::qWait(RoomWatch::noticeEveryMs);
    QElapsedTimer burst;
    burst.start();
    const QString quick = pc1.begin(3);
    for (int number = 1; number <= 11; ++number)
        QVERIFY(pc1.answer(quick, questionId(3, number), Seat::testOf(3).rights.at(number - 1)));
    pc1.finish(quick, "5");
    const qint64 quarters = 1 + burst.elapsed() / RoomWatch::noticeEveryMs;
    QTRY_VERIFY(!payloads.isEmpty());
    QTest::qWait(RoomWatch::noticeEveryMs);
    QVERIFY2(payloads.size() <= quarters,
        qPrintable(QStringLiteral("%1 notifications of 13 calls in %2 ms")
                       .arg(payloads.size())
                       .arg(burst.elapsed())));

    payloads.clear();
    for (int minutes = 1; minutes <= 3; ++minutes)
        call(teacher, "update sitting set extra_minutes = ? where uuid = ?::uuid",
            { minutes, quick });
    QTRY_COMPARE(payloads, (QStringList { quick, quick, quick }));
} catch (const PgError &e) {
    QFAIL(e.what());
}

// The program's store on a PC: the verdicts and the grade are the server's, whatever the model
// thinks, and the teacher's extra time comes back with the heartbeat.
void TestServerGrading::storeTakesTheServersVerdicts()
try {
    const PcDataDir pc(*m_room, "pc1", pgcluster::socketDir());
    Database db(pc.data());
    SittingStore store(db);
    QVERIFY(store.kept());
    const Seat seat(m_room->pc("pc2"));
    const QString uuid = store.begin(startOf(1, "Волкова"));
    // Question 1's right answer is stored answer 2, question 2's stored answer 1.
    QCOMPARE(
        store.recordAnswer(uuid, { 1, questionId(1, 1), seat.key(questionId(1, 1), 1), 1, true }),
        false);
    QCOMPARE(
        store.recordAnswer(uuid, { 2, questionId(1, 2), seat.key(questionId(1, 2), 1), 1, false }),
        true);
    const PgConnection teacher(m_room->teacher());
    call(teacher, "update sitting set extra_minutes = 7 where uuid = ?::uuid", { uuid });
    QCOMPARE(store.heartbeat(uuid), 7);
    QCOMPARE(
        store.recordAnswer(uuid, { 3, questionId(1, 3), std::nullopt, std::nullopt, true }), false);
    QVERIFY_THROWS_EXCEPTION(DatabaseError, store.finish(uuid, rowOf(1, "Волкова", "5")));
    store.finish(uuid, rowOf(1, "Волкова", "1,66666666666667"));
    QCOMPARE(textRows(teacher, "select sirname, mark, token::text from res"),
        (QList<QStringList> { { "Волкова", "1,66666666666667", uuid } }));
    const QString abandoned = store.begin(startOf(2, "Волкова"));
    store.abandon(abandoned);
    QCOMPARE(textRows(teacher, "select state from sitting where uuid = ?::uuid", { abandoned }),
        QList<QStringList> { { "abandoned" } });
} catch (const Failure &e) {
    QFAIL(qPrintable(e.text()));
} catch (const PgError &e) {
    QFAIL(e.what());
}

void TestServerGrading::storeResumesTheServersSitting()
try {
    const Seat seat(m_room->pc("pc2"));
    QString uuid;
    SittingAnswer given;
    {
        const PcDataDir pc(*m_room, "pc1", pgcluster::socketDir());
        Database db(pc.data());
        SittingStore store(db);
        setRoomLimits(PgConnection(m_room->teacher()), 20, 30);
        uuid = store.begin(startOf(1, "Зайцев"));
        given = { 1, questionId(1, 1), seat.key(questionId(1, 1), 2), 2, true };
        QVERIFY(store.recordAnswer(uuid, given));
    }
    call(PgConnection(m_room->admin()),
        "update sitting set seen = now() - interval '31 seconds' where uuid = ?::uuid", { uuid });
    moveSitting(*m_room, uuid, QString::fromLatin1(grading::anySeat));
    const PcDataDir pc(*m_room, "pc2", pgcluster::socketDir());
    Database db(pc.data());
    SittingStore store(db);
    const std::optional<StoredSitting> found = store.findInterrupted("Зайцев", "Анна", 1);
    QVERIFY(found);
    QCOMPARE(found->uuid, uuid);
    QCOMPARE(found->plan, QStringLiteral("plan"));
    QCOMPARE(found->questions, 3);
    QCOMPARE(found->questionSeconds, 20.0);
    QCOMPARE(found->testMinutes, 30.0);
    QVERIFY(qAbs(found->started.secsTo(QDateTime::currentDateTimeUtc())) < 60);
    QCOMPARE(found->answers, QList<SittingAnswer> { given });
    QVERIFY(!store.findInterrupted("Зайцев", "Анна", 1));
    QCOMPARE(
        store.recordAnswer(uuid, { 2, questionId(1, 2), seat.key(questionId(1, 2), 1), 1, false }),
        true);
} catch (const Failure &e) {
    QFAIL(qPrintable(e.text()));
} catch (const PgError &e) {
    QFAIL(e.what());
}

// A finish that did not reach the server waits in the spool with its sitting: its move goes
// through the server's function, once.
void TestServerGrading::keptFinishMovesThroughTheServer_data()
{
    QTest::addColumn<bool>("exam");
    QTest::addColumn<QString>("kept"); // the grade text that the spool keeps
    QTest::newRow("practice") << false << "5";
    // The program knew no grade: the server gives its own.
    QTest::newRow("exam") << true << "";
}

void TestServerGrading::keptFinishMovesThroughTheServer()
try {
    QFETCH(bool, exam);
    QFETCH(QString, kept);
    if (exam)
        setMode(*m_room, "--exam");
    const PcDataDir pc(*m_room, "pc1", pgcluster::socketDir());
    Database db(pc.data());
    SittingStore store(db);
    const Seat seat(m_room->pc("pc2"));
    const QString uuid = store.begin(startOf(2, "Новиков"));
    QCOMPARE(
        store.recordAnswer(uuid, { 1, questionId(2, 1), seat.key(questionId(2, 1), 1), 1, false }),
        !exam);
    QTemporaryDir spoolDir;
    ResultSpool spool(pc.data(), spoolDir.filePath("spool.db"));
    spool.keep(rowOf(2, "Новиков", kept), uuid);
    QCOMPARE(spool.storeKept(1000), 1);
    QVERIFY(!spool.holdsRows());
    // Kept again (the move killed before it dropped its row, say): nothing stored twice.
    spool.keep(rowOf(2, "Новиков", kept), uuid);
    QCOMPARE(spool.storeKept(1000), 0);
    QCOMPARE(
        textRows(PgConnection(m_room->teacher()), "select sirname, mark, token::text from res"),
        (QList<QStringList> { { "Новиков", "5", uuid } }));
} catch (const Failure &e) {
    QFAIL(qPrintable(e.text()));
} catch (const PgError &e) {
    QFAIL(e.what());
}

namespace {

// The run model as the window drives it, on a PC's connection: what it shows is kept.
struct ModelRun
{
    explicit ModelRun(Database &db)
        : query(db)
        , run(query, db.rowKey())
    {
        QObject::connect(&run, &TestRun::questionShown, &run,
            [this](int, const QString &text) { question = text; });
        QObject::connect(
            &run, &TestRun::answersPlaced, &run, [this](const QStringList &t) { shown = t; });
        QObject::connect(&run, &TestRun::judged, &run, [this](bool right) { verdicts << right; });
        QObject::connect(
            &run, &TestRun::finished, &run, [this](const ResultRow &row) { rows << row; });
    }
    void start(int test)
    {
        const TestOf &of = Seat::testOf(test);
        run.start({ "Лебедева", "Анна", subject, topic, of.name, of.id });
    }
    // The question on screen, its wright and where its stored answer k stands.
    int questionOnScreen() const { return question.section(QLatin1Char(' '), 1).toInt(); }
    int shownAt(int k) const
    {
        return int(shown.indexOf(QStringLiteral("Ответ %1.%2").arg(questionOnScreen()).arg(k))) + 1;
    }

    Query query;
    TestRun run;
    QString question;
    QStringList shown;
    QList<bool> verdicts;
    QList<ResultRow> rows;
};

int wrightOf(int question)
{
    const TestOf &of = Seat::testOf(question / 100);
    return of.rights.at(question % 100 - 1);
}

} // namespace

// A whole test through the run model on a PC: the model never sees the key, the verdicts it
// shows are the server's, and the row it stores has the server's grade.
void TestServerGrading::wholeTestThroughTheRunModel()
try {
    const PcDataDir pc(*m_room, "pc1", pgcluster::socketDir());
    Database db(pc.data());
    SittingStore store(db);
    ModelRun model(db);
    model.run.keepSittingsIn(&store);
    model.start(1);
    model.run.beginSitting();
    QVERIFY(!model.run.sitting().isEmpty());
    const QList<bool> intended = { true, false, true };
    for (const bool right : intended) {
        const int wright = wrightOf(model.questionOnScreen());
        model.run.answer(QString::number(model.shownAt(right ? wright : wright % 3 + 1)));
    }
    QCOMPARE(model.verdicts, intended);
    QCOMPARE(model.run.rightcount(), 2);
    QCOMPARE(model.rows.size(), 1);
    const ResultRow row = model.rows.first();
    QCOMPARE(QString(row.mark).replace(',', '.'), QStringLiteral("3.33333333333333"));
    store.finish(model.run.sitting(), row);
    QCOMPARE(
        textRows(PgConnection(m_room->teacher()), "select sirname, mark, token::text from res"),
        (QList<QStringList> { { "Лебедева", row.mark, model.run.sitting() } }));
} catch (const Failure &e) {
    QFAIL(qPrintable(e.text()));
} catch (const PgError &e) {
    QFAIL(e.what());
}

// Without the key the program cannot put the right answer where it drew: each of the six
// orders of the three stored answers comes with the same odds, the first question's stored.
void TestServerGrading::arrangementsAreUniformWithoutTheKey()
try {
    const PcDataDir pc(*m_room, "pc1", pgcluster::socketDir());
    Database db(pc.data());
    ModelRun model(db);
    const int starts = 1200;
    QMap<QString, int> orders;
    for (int i = 0; i < starts; ++i) {
        model.start(1);
        QCOMPARE((QList<int> { model.shownAt(1), model.shownAt(2), model.shownAt(3) }),
            (QList<int> { 1, 2, 3 }));
        model.run.answer(QStringLiteral("1"));
        orders[QStringLiteral("%1%2%3")
                   .arg(model.shownAt(1))
                   .arg(model.shownAt(2))
                   .arg(model.shownAt(3))]
            += 1;
    }
    QCOMPARE(orders.keys(), (QStringList { "123", "132", "213", "231", "312", "321" }));
    // 200 each is expected; 60 is more than four and a half standard deviations.
    for (auto it = orders.cbegin(); it != orders.cend(); ++it)
        QVERIFY2(qAbs(it.value() - starts / 6) < 60,
            qPrintable(QStringLiteral("%1 shown %2 times of %3")
                           .arg(it.key())
                           .arg(it.value())
                           .arg(starts)));
} catch (const Failure &e) {
    QFAIL(qPrintable(e.text()));
}

void TestServerGrading::aLostReplyStoresNothingTwice_data()
{
    QTest::addColumn<QByteArray>("call");
    QTest::addColumn<bool>("exam");
    for (const bool exam : { false, true })
        for (const auto &[name, call] :
            { std::pair { "the begin", "tester_begin" }, std::pair { "an answer", "tester_answer" },
                std::pair { "the finish", "tester_finish" } })
            QTest::addRow("%s%s", name, exam ? ", exam" : "") << QByteArray(call) << exam;
}

// The connection drops after the server committed the call and before its reply: the store
// connects again and goes on, and every row is stored once.
void TestServerGrading::aLostReplyStoresNothingTwice()
try {
    QFETCH(QByteArray, call);
    QFETCH(bool, exam);
    if (exam)
        setMode(*m_room, "--exam");
    ReplyCut relay(pgcluster::socketDir());
    const PcDataDir pc(*m_room, "pc1", relay.socketDir());
    Database db(pc.data());
    SittingStore store(db);
    const Seat seat(m_room->pc("pc2"));
    relay.loseReplyTo(call);
    const QString uuid = store.begin(startOf(1, "Морозов"));
    QCOMPARE(store.runsExam(uuid), exam);
    const TestOf &of = Seat::testOf(1);
    for (int number = 1; number <= 3; ++number) {
        const int id = questionId(1, number);
        const int wright = of.rights.at(number - 1);
        QCOMPARE(
            store.recordAnswer(uuid, { number, id, seat.key(id, wright), wright, false }), !exam);
    }
    // In exam mode the program knows no grade: what the server stored comes back, also when
    // the finish's reply was lost.
    const std::optional<ServerGrade> graded
        = store.finish(uuid, rowOf(1, "Морозов", exam ? QString() : QStringLiteral("5")));
    QVERIFY(graded);
    QCOMPARE(graded->right, 3);
    QCOMPARE(graded->mark, QStringLiteral("5"));
    QCOMPARE(relay.lost(), 1);
    const PgConnection teacher(m_room->teacher());
    QCOMPARE(textRows(teacher, "select uuid::text, state, grade from sitting"),
        (QList<QStringList> { { uuid, "finished", "5" } }));
    QCOMPARE(textRows(teacher, "select position, correct from sitting_answer order by position"),
        (QList<QStringList> { { "1", "1" }, { "2", "1" }, { "3", "1" } }));
    QCOMPARE(textRows(teacher, "select mark, token::text from res"),
        (QList<QStringList> { { "5", uuid } }));
} catch (const Failure &e) {
    QFAIL(qPrintable(e.text()));
} catch (const PgError &e) {
    QFAIL(e.what());
}

void TestServerGrading::aBeginCutOffGoesAgainWithItsKey_data()
{
    QTest::addColumn<bool>("reachedTheServer");
    QTest::newRow("before the begin reaches the server") << false;
    QTest::newRow("after the begin reached the server, before its reply") << true;
}

// The network goes down at the begin and stays down past the store's own second try: the
// begin fails as the connection lost; made again with the same start once the network is back,
// it sends the same key, and the server holds one sitting. A begin that was answered gives the
// next one a key of its own.
void TestServerGrading::aBeginCutOffGoesAgainWithItsKey()
try {
    QFETCH(bool, reachedTheServer);
    ReplyCut relay(pgcluster::socketDir());
    const PcDataDir pc(*m_room, "pc1", relay.socketDir());
    Database db(pc.data());
    SittingStore store(db);
    if (reachedTheServer)
        relay.cutOffAfter("tester_begin");
    else
        relay.cutOffBefore("tester_begin");
    const SittingStart start = startOf(1, "Морозов");
    QVERIFY_THROWS_EXCEPTION(ConnectionLost, store.begin(start));
    const PgConnection teacher(m_room->teacher());
    // The server commits a begin that reached it, whenever it finds its client gone.
    QTRY_COMPARE(textRows(teacher, "select count(*) from sitting"),
        (QList<QStringList> { { reachedTheServer ? "1" : "0" } }));
    relay.restore();
    const QString uuid = store.begin(start);
    QCOMPARE(textRows(teacher, "select uuid::text, state from sitting"),
        (QList<QStringList> { { uuid, "running" } }));
    QVERIFY(store.begin(start) != uuid);
    QCOMPARE(textRows(teacher, "select count(*) from sitting"), (QList<QStringList> { { "2" } }));
} catch (const Failure &e) {
    QFAIL(qPrintable(e.text()));
} catch (const PgError &e) {
    QFAIL(e.what());
}

QTEST_GUILESS_MAIN(TestServerGrading)
#include "tst_servergrading.moc"
