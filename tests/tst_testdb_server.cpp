#include "catalogue/schema.h"
#include "support/fixture.h"
#include "support/pgcluster.h"
#include "testdb_source.h"
#include "tst_testdb_run.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <functional>

// testdb init --server and testdb migrate against the test cluster.
class TestdbServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void initByRoleWithoutRightsPrintsTheStatements();
    void initRefuses_data();
    void initRefuses();
    void migrateCopiesEveryRow();
    void migrateKeepsEveryValueAsItIs_data();
    void migrateKeepsEveryValueAsItIs();
    void migrateRefusesServerWithRows();
    void migrateWritesNothingWhenItFailsHalfway_data();
    void migrateWritesNothingWhenItFailsHalfway();

private:
    QTemporaryDir m_passwords;
    QString m_owner; // may create tables in its own database, but no roles and no rights
};

namespace {

const QString ownerPassword = QStringLiteral("owner-secret");
const QString tablesOnServerSql
    = QStringLiteral("select count(*) from pg_tables where schemaname = current_schema()");

qint64 count(const PgConnection &server, const QString &sql)
{
    QSqlQuery query = server.exec(sql);
    if (!query.next())
        throw PgError(sql + ": no row");
    return query.value(0).toLongLong();
}

// Rows of every table on the server, in the order of the schema.
QList<qint64> serverRowCounts(const PgDatabase &db)
{
    const PgConnection admin(db.connectionString());
    QList<qint64> counts;
    for (const QString &table : schema::tableNames())
        counts << count(admin, "select count(*) from " + table);
    return counts;
}

QList<qint64> fileRowCounts(const DataDir &data)
{
    QList<qint64> counts;
    for (const QString &table : schema::tableNames())
        counts << data.rows(table, "select count(*) from " + table).value(0).value(0).toLongLong();
    return counts;
}

// A data directory of table files with the catalogue of the source tree, imported by testdb,
// and three results.
void fillFiles(DataDir &files)
{
    QTemporaryDir source;
    writeSourceTree(source.path());
    const TestdbRun import = runTestdb({ "import", files.data(), source.path() });
    if (import.exitCode != 0)
        qFatal("testdb import: %s", qPrintable(import.err));
    for (const QString &surname : { "Иванов", "Петров", "Сидоров" })
        files.exec("res", "insert into res values (?, 'Анна', '5', 'Физика', 'Оптика', 'Линзы', ?)",
            { surname, QDate(2024, 5, 6) });
}

// testdb init NEWDIR --server CONNINFO by the cluster's administrator.
void initServer(const QString &dir, const PgDatabase &db)
{
    const TestdbRun init = runTestdb({ "init", dir, "--server", db.connectionString() });
    if (init.exitCode != 0)
        qFatal("testdb init --server: %s", qPrintable(init.err));
}

} // namespace

void TestdbServer::initTestCase()
try {
    const PgConnection admin(pgcluster::connectionString(
        pgcluster::socketDir(), QStringLiteral("postgres"), pgcluster::adminRole));
    m_owner = QStringLiteral("room_owner_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    // CREATE ROLE takes no parameters; the name and the password are the constants above.
    admin.exec(QStringLiteral("create role %1 login password '%2'").arg(m_owner, ownerPassword));
    const QString passFile = m_passwords.filePath(QStringLiteral("pgpass"));
    QFile file(passFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("*:*:*:%1:%2\n").arg(m_owner, ownerPassword).toUtf8());
    file.close();
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    // The data tool, a process of its own, finds the password where a room's PCs keep it.
    qputenv("PGPASSFILE", passFile.toLocal8Bit());
} catch (const PgError &e) {
    QFAIL(e.what());
}

void TestdbServer::initByRoleWithoutRightsPrintsTheStatements()
try {
    PgDatabase db;
    {
        const PgConnection admin(db.connectionString());
        admin.exec(QStringLiteral("alter database %1 owner to %2").arg(db.name(), m_owner));
    }
    QTemporaryDir dir;
    const QString data = dir.filePath("data");
    const TestdbRun init = runTestdb({ "init", data, "--server", db.connectionString(m_owner) });
    QCOMPARE(init.err, QString());
    QCOMPARE(init.exitCode, 0);

    QStringList lines = init.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.value(0),
        QStringLiteral("created the six tables on the server and %1/server.conf").arg(data));
    QCOMPARE(lines.value(1),
        QStringLiteral("The roles tester_teacher and tester_student and their rights need an "
                       "administrator of the server; have one run:"));
    const QStringList statements = lines.mid(2);
    QVERIFY2(statements.size() > 2 && statements.first().contains("create role tester_teacher")
            && statements.contains("alter table otvet_rows owner to tester_teacher;")
            && statements.last().startsWith("grant insert (Sirname, Name, Mark, Predmet, Tema, "
                                            "Nazvanie, DateTest, ")
            && statements.last().endsWith(") on res to tester_student;"),
        qPrintable(init.out));
    QFile conf(data + "/server.conf");
    QVERIFY(conf.open(QIODevice::ReadOnly));
    QVERIFY(!conf.readAll().contains("password"));

    // What the administrator is given runs as it stands and hands the tables over.
    const PgConnection admin(db.connectionString());
    for (const QString &statement : statements)
        admin.exec(statement);
    QSqlQuery owners = admin.exec(
        "select distinct tableowner from pg_tables where schemaname = current_schema()");
    QCOMPARE(allRows(owners), QList<QVariantList> { { QStringLiteral("tester_teacher") } });
} catch (const PgError &e) {
    QFAIL(e.what());
}

void TestdbServer::initRefuses_data()
{
    using Setup = std::function<void(const QString &dataDir, const PgConnection &admin)>;
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QString>("extra"); // added to CONNINFO
    QTest::addColumn<QString>("message");
    QTest::addColumn<qint64>("tablesLeft"); // on the server afterwards

    const Setup nothing = [](const QString &, const PgConnection &) {};
    QTest::newRow("password in CONNINFO") << nothing << " password=secret"
                                          << "password" << qint64(0);
    QTest::newRow("directory with table files")
        << Setup([](const QString &dir, const PgConnection &) {
               QDir().mkpath(dir);
               DataDir::createTables(dir);
           })
        << ""
        << "predmet.db" << qint64(0);
    QTest::newRow("directory with server.conf")
        << Setup([](const QString &dir, const PgConnection &) {
               writeTextFile(dir + "/server.conf", "host=elsewhere\n");
           })
        << ""
        << "server.conf exists already" << qint64(0);
    QTest::newRow("server with a table") << Setup([](const QString &, const PgConnection &admin) {
        admin.exec("create table tema (ID integer)");
    }) << ""
                                         << "table tema on the server exists already" << qint64(1);
    QTest::newRow("server with a sitting table")
        << Setup([](const QString &, const PgConnection &admin) {
               admin.exec("create table sitting_answer (sitting uuid)");
           })
        << ""
        << "table sitting_answer on the server exists already" << qint64(1);
}

void TestdbServer::initRefuses()
try {
    using Setup = std::function<void(const QString &dataDir, const PgConnection &admin)>;
    QFETCH(Setup, setup);
    QFETCH(QString, extra);
    QFETCH(QString, message);
    QFETCH(qint64, tablesLeft);
    PgDatabase db;
    const PgConnection admin(db.connectionString());
    QTemporaryDir dir;
    const QString data = dir.filePath("data");
    setup(data, admin);
    const QByteArray before = folderDigest(data);

    const TestdbRun init = runTestdb({ "init", data, "--server", db.connectionString() + extra });
    QCOMPARE(init.exitCode, 2);
    QVERIFY2(init.err.contains(message), qPrintable(init.err));
    QCOMPARE(folderDigest(data), before);
    QCOMPARE(count(admin, tablesOnServerSql), tablesLeft);
} catch (const PgError &e) {
    QFAIL(e.what());
}

void TestdbServer::migrateCopiesEveryRow()
try {
    DataDir files;
    fillFiles(files);
    PgDatabase db;
    QTemporaryDir room;
    const QString roomData = room.filePath("data");
    initServer(roomData, db);

    const TestdbRun migrate
        = runTestdb({ "migrate", files.data(), "--server", db.connectionString() });
    QCOMPARE(migrate.err, QString());
    QCOMPARE(migrate.exitCode, 0);
    QCOMPARE(migrate.out.section('\n', 0, 0),
        QStringLiteral("copied to the server: predmet 1, tema 2, nazvanie 2, vopros 3, otvet 9, "
                       "res 3"));
    QCOMPARE(serverRowCounts(db), fileRowCounts(files));
    QCOMPARE(serverRowCounts(db), (QList<qint64> { 1, 2, 2, 3, 9, 3 }));
    QCOMPARE(count(PgConnection(db.connectionString()), "select rows from res_count"), 3);

    // The room's data directory now reads as the files did, answers in their order.
    const PgConnection admin(db.connectionString());
    QSqlQuery answers = admin.exec("select name from otvet");
    QStringList names;
    for (const QVariantList &row : allRows(answers))
        names << row.at(0).toString();
    QCOMPARE(names, sourceAnswers);
    QCOMPARE(
        runTestdb({ "export", roomData }).outBytes, runTestdb({ "export", files.data() }).outBytes);
    QCOMPARE(runTestdb({ "check", roomData }).out, QStringLiteral("check: no problems\n"));
} catch (const PgError &e) {
    QFAIL(e.what());
}

// The rows stream to the server in its text form: what that form escapes comes through as it
// was, and only a null is a null.
void TestdbServer::migrateKeepsEveryValueAsItIs_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::newRow("tab") << QVariant("a\tb");
    QTest::newRow("line feed and carriage return") << QVariant("a\nb\r\nc");
    QTest::newRow("backslashes") << QVariant("C:\\tests\\new\\");
    QTest::newRow("a text that reads as the null mark") << QVariant("\\N");
    QTest::newRow("dot alone, as ends a copy") << QVariant("\\.");
    QTest::newRow("null") << QVariant(QMetaType(QMetaType::QString));
    QTest::newRow("empty text") << QVariant("");
    QTest::newRow("cyrillic and quotes") << QVariant("Ёлкина \"O'Brien\"");
}

void TestdbServer::migrateKeepsEveryValueAsItIs()
try {
    QFETCH(QVariant, value);
    DataDir files;
    files.exec("res", "insert into res (Sirname, Name, DateTest) values (?, 'Анна', '2024-05-06')",
        { value });
    files.exec("otvet", "insert into otvet (Id_v, name) values (1, ?)", { value });
    PgDatabase db;
    QTemporaryDir room;
    initServer(room.filePath("data"), db);
    const TestdbRun migrate
        = runTestdb({ "migrate", files.data(), "--server", db.connectionString() });
    QCOMPARE(migrate.err, QString());
    QCOMPARE(migrate.exitCode, 0);
    const PgConnection admin(db.connectionString());
    for (const QString &sql : { QStringLiteral("select Sirname, Name, DateTest from res"),
             QStringLiteral("select name, Id_v from otvet") }) {
        QSqlQuery server = admin.exec(sql);
        const QList<QVariantList> rows = allRows(server);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0][0].isNull(), value.isNull());
        QCOMPARE(rows[0][0].toString(), value.toString());
        QCOMPARE(rows[0][1].toString(), sql.contains("otvet") ? QStringLiteral("1") : "Анна");
    }
    QCOMPARE(count(admin, "select count(*) from res where DateTest = '2024-05-06'"), 1);
} catch (const PgError &e) {
    QFAIL(e.what());
}

void TestdbServer::migrateRefusesServerWithRows()
try {
    DataDir files;
    fillFiles(files);
    PgDatabase db;
    QTemporaryDir room;
    initServer(room.filePath("data"), db);
    PgConnection(db.connectionString()).exec("insert into res (Sirname) values ('Раньше')");

    const TestdbRun migrate
        = runTestdb({ "migrate", files.data(), "--server", db.connectionString() });
    QCOMPARE(migrate.exitCode, 2);
    QVERIFY2(
        migrate.err.contains("the server's table res holds rows already"), qPrintable(migrate.err));
    QCOMPARE(serverRowCounts(db), (QList<qint64> { 0, 0, 0, 0, 0, 1 }));
} catch (const PgError &e) {
    QFAIL(e.what());
}

void TestdbServer::migrateWritesNothingWhenItFailsHalfway_data()
{
    using Spoil = std::function<void(DataDir & files, const PgConnection &admin)>;
    QTest::addColumn<Spoil>("spoil");
    QTest::addColumn<QString>("message");

    // res is copied last, after the whole catalogue.
    QTest::newRow("a source row cannot be read") << Spoil([](DataDir &files, const PgConnection &) {
        files.exec("res",
            "insert into res select 'Ученик ' || n, 'Анна', '4', 'Физика', 'Оптика', "
            "'Линзы', '2024-05-07' from (with recursive k(n) as (select 1 union all "
            "select n + 1 from k where n < 3000) select n from k)");
        files.damageMiddlePage("res");
    }) << "malformed";
    // vopros comes after predmet, tema and nazvanie.
    QTest::newRow("the server refuses a row") << Spoil([](DataDir &, const PgConnection &admin) {
        admin.exec("alter table vopros add constraint short_questions check "
                   "(length(name) < 12)");
    }) << "short_questions";
}

void TestdbServer::migrateWritesNothingWhenItFailsHalfway()
try {
    using Spoil = std::function<void(DataDir & files, const PgConnection &admin)>;
    QFETCH(Spoil, spoil);
    QFETCH(QString, message);
    DataDir files;
    fillFiles(files);
    PgDatabase db;
    QTemporaryDir room;
    initServer(room.filePath("data"), db);
    spoil(files, PgConnection(db.connectionString()));

    const TestdbRun migrate
        = runTestdb({ "migrate", files.data(), "--server", db.connectionString() });
    QCOMPARE(migrate.exitCode, 2);
    QVERIFY2(migrate.err.contains(message), qPrintable(migrate.err));
    QCOMPARE(serverRowCounts(db), (QList<qint64> { 0, 0, 0, 0, 0, 0 }));
} catch (const PgError &e) {
    QFAIL(e.what());
}

QTEST_GUILESS_MAIN(TestdbServer)
#include "tst_testdb_server.moc"
