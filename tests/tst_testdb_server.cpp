#include "catalogue/dialect.h"
#include "catalogue/schema.h"
#include "support/fixture.h"
#include "support/pgcluster.h"
#include "support/sittings.h"
#include "testdb_source.h"
#include "tst_testdb_run.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <algorithm>
#include <functional>

// testdb init --server and testdb migrate against the test cluster.
class TestdbServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void initByRoleWithoutRightsPrintsTheStatements();
    void initWritesThePcFolder();
    void initAsTheTeachersRole();
    void upgradeByRoleWithoutRightsWritesTheStatements();
    void missingDriverNamesItsPackage();
    void initRefuses_data();
    void initRefuses();
    void migrateCopiesEveryRow_data();
    void migrateCopiesEveryRow();
    void migrateKeepsEveryValueAsItIs_data();
    void migrateKeepsEveryValueAsItIs();
    void migrateRefusesServerWithRows_data();
    void migrateRefusesServerWithRows();
    void migrateWritesNothingWhenItFailsHalfway_data();
    void migrateWritesNothingWhenItFailsHalfway();
    void pcMakesALoginRolePerPc();
    void pcRefuses_data();
    void pcRefuses();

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
    for (const QString &surname : QStringList { "Иванов", "Петров", "Сидоров" })
        files.exec("res", "insert into res values (?, 'Анна', '5', 'Физика', 'Оптика', 'Линзы', ?)",
            { surname, QDate(2024, 5, 6) });
}

QList<qint64> serverSittingCounts(const PgDatabase &db)
{
    const PgConnection admin(db.connectionString());
    QList<qint64> counts;
    for (const QString &table : schema::sittingTableNames())
        counts << count(admin, "select count(*) from " + table);
    return counts;
}

// The sitting tables with what the program keeps in them: a finished sitting whose row is in
// res, with a right answer, a time-out and an answer whose row of otvet no longer has the key
// that the server will give it; a running sitting; a teacher's action. Times carry their
// milliseconds.
void addSittings(DataDir &files)
{
    files.addSittingTables();
    // The last answer's key moves away from the server's numbering, as a deleted and
    // re-imported answer leaves it.
    files.exec("otvet", "update otvet set rowid = 50 where rowid = (select max(rowid) from otvet)");
    QList<qint32> questions;
    for (const QStringList &row : files.rows("vopros", "select id from vopros order by rowid"))
        questions << row.at(0).toInt();
    const QDateTime started(QDate(2024, 5, 6), QTime(9, 15, 30, 123), Qt::UTC);
    const QString finished = sittings::add(files,
        { "Иванов", "Анна", "Физика", "Оптика", "Линзы", 1, "finished", started,
            { { questions.at(0), 1, true }, { questions.at(1), 0, false },
                { questions.at(2), 3, false } } });
    files.exec("sitting", "update sitting set in_res = 1, question_seconds = 12.5 where uuid = ?",
        { finished });
    const QString running = sittings::add(files,
        { "Петров", "Олег", "Физика", "Оптика", "Линзы", 1, "running", started.addMSecs(60007),
            {} });
    // Begun on the test's questions, none answered yet.
    files.exec("sitting", "update sitting set questions = ? where uuid = ?",
        { files.rows("vopros", "select count(*) from vopros where id_t = 1")[0][0], running });
    files.exec("sitting",
        "insert into sitting_action (at, who, action, sitting, detail) values "
        "('2024-05-06T09:20:00.009Z', 'teacher', 'extra time', ?, null)",
        { running });
}

// Every row of the statement on a connection, each value as text in one form for both
// engines: a time as UTC with milliseconds, a null as "null".
QList<QStringList> rowsAsText(QSqlQuery &query)
{
    QList<QStringList> rows;
    for (const QVariantList &row : allRows(query)) {
        QStringList texts;
        for (const QVariant &value : row) {
            if (value.isNull())
                texts << QStringLiteral("null");
            else if (value.typeId() == QMetaType::QDateTime)
                texts << value.toDateTime().toUTC().toString(Qt::ISODateWithMs);
            else if (value.typeId() == QMetaType::QUuid)
                texts << value.toUuid().toString(QUuid::WithoutBraces);
            else
                texts << value.toString();
        }
        rows << texts;
    }
    return rows;
}

// The sitting tables as the statistics read them: each answer by the name of the answer
// chosen. On files the tables of otvet and of the sittings are joined in one connection.
const QStringList sittingsAsReadSql = {
    QStringLiteral("select * from sitting order by uuid"),
    QStringLiteral("select a.sitting, a.position, a.question, o.name, a.typed, a.correct, a.at "
                   "from sitting_answer a left join otvet o on o.%1 = a.answer order by 1, 2"),
    QStringLiteral("select * from sitting_action order by at"),
};

QList<QList<QStringList>> fileSittings(const DataDir &files)
{
    QList<QList<QStringList>> tables;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "migrated sittings");
        db.setDatabaseName(files.data() + "/sitting.db");
        if (!db.open())
            qFatal("cannot open sitting.db");
        QSqlQuery attach(db);
        if (!attach.exec("attach database '" + files.data() + "/otvet.db' as answers"))
            qFatal("cannot attach otvet.db");
        for (const QString &sql : sittingsAsReadSql) {
            QSqlQuery query(db);
            if (!query.exec(QString(sql).replace("otvet o on o.%1", "answers.otvet o on o.rowid")))
                qFatal("%s", qPrintable(sql));
            tables << rowsAsText(query);
        }
    }
    QSqlDatabase::removeDatabase("migrated sittings");
    return tables;
}

QList<QList<QStringList>> serverSittings(const PgDatabase &db)
{
    const PgConnection admin(db.connectionString());
    QList<QList<QStringList>> tables;
    for (const QString &sql : sittingsAsReadSql) {
        QSqlQuery query = admin.exec(sql.arg(schema::serverRowKey));
        tables << rowsAsText(query);
    }
    return tables;
}

// testdb init NEWDIR --server CONNINFO by the cluster's administrator.
void initServer(const QString &dir, const PgDatabase &db)
{
    const TestdbRun init = runTestdb({ "init", dir, "--server", db.connectionString() });
    if (init.exitCode != 0)
        qFatal("testdb init --server: %s", qPrintable(init.err));
}

// psql with its arguments as the cluster's administrator on its socket, as a server's
// administrator runs what init leaves; the empty text when it succeeds, else its errors.
QString runPsqlAsAdministrator(const QStringList &arguments)
{
    QProcess psql;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PGHOST", pgcluster::socketDir());
    env.insert("PGUSER", pgcluster::adminRole);
    psql.setProcessEnvironment(env);
    psql.start("psql", arguments);
    if (!psql.waitForFinished(60000))
        return QStringLiteral("psql did not finish");
    return psql.exitCode() == 0 ? QString()
                                : QStringLiteral("psql exit code %1: %2")
                                      .arg(psql.exitCode())
                                      .arg(QString::fromUtf8(psql.readAllStandardError()));
}

// A line of the tool's password file, which every test of this file shares.
void addPassword(const QString &role, const QString &password)
{
    QFile passwords(qEnvironmentVariable("PGPASSFILE"));
    if (!passwords.open(QIODevice::Append))
        qFatal("cannot add to %s", qPrintable(passwords.fileName()));
    passwords.write(QStringLiteral("*:*:*:%1:%2\n").arg(role, password).toUtf8());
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
    QCOMPARE(init.exitCode, 0);

    const QString teacher = db.name() + "_teacher";
    const QString student = db.name() + "_student";
    const QString adminFile = data + "/admin.sql";
    const QStringList lines = init.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.value(0),
        QStringLiteral("created the six tables on the server and %1/server.conf").arg(data));
    // What waits for an administrator goes to standard error, which no redirection hides.
    const QStringList notice = init.err.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(notice.value(0),
        QStringLiteral("The roles %1 and %2 and their rights need an administrator of the "
                       "server; the statements are in %3. Have one run them in the database "
                       "%4:")
            .arg(teacher, student, adminFile, db.name()));
    QCOMPARE(notice.value(1), QStringLiteral("    psql -d %1 -f %2").arg(db.name(), adminFile));
    QVERIFY2(!init.out.contains(adminFile), qPrintable(init.out));
    // The last line tells what a student's PC connects as.
    QVERIFY2(lines.last().endsWith("user=" + db.name() + "_NAME"), qPrintable(init.out));
    QFile statements(adminFile);
    QVERIFY(statements.open(QIODevice::ReadOnly));
    const QString sql = QString::fromUtf8(statements.readAll());
    QVERIFY2(sql.contains("create role " + teacher)
            && sql.contains("alter table otvet_rows owner to " + teacher + ";\n")
            && sql.contains("alter function tester_finish owner to " + teacher + ";\n")
            && sql.contains("grant execute on function tester_finish to " + student + ";\n")
            && sql.contains(QStringLiteral("grant connect on database \"%1\" to %2, %3;\ncommit;\n")
                                .arg(db.name(), teacher, student)),
        qPrintable(sql));
    QFile conf(data + "/server.conf");
    QVERIFY(conf.open(QIODevice::ReadOnly));
    QVERIFY(!conf.readAll().contains("password"));

    // The line as printed, run by the cluster's administrator on its socket.
    const QStringList command = notice.value(1).trimmed().split(' ');
    QCOMPARE(command.first(), QStringLiteral("psql"));
    const QString psqlErrors = runPsqlAsAdministrator(command.mid(1));
    QVERIFY2(psqlErrors.isEmpty(), qPrintable(psqlErrors));

    const PgConnection admin(db.connectionString());
    QSqlQuery owners = admin.exec(
        "select distinct tableowner from pg_tables where schemaname = current_schema()");
    QCOMPARE(allRows(owners), QList<QVariantList> { { teacher } });
    // The role that ran init is a member of the owner's role: its server.conf goes on working.
    QCOMPARE(runTestdb({ "check", data }).out, QStringLiteral("check: no problems\n"));

    // The same role may not create the PCs' roles either: the output, which the teacher keeps
    // in a file, holds the PCs' lines alone, and the notice names the roles that wait.
    const TestdbRun pc = runTestdb({ "pc", data, "pc01", "pc02" });
    QCOMPARE(pc.exitCode, 0);
    QCOMPARE(pc.out.count('\n'), 4);
    QVERIFY2(!pc.out.contains("administrator"), qPrintable(pc.out));
    QVERIFY2(pc.err.startsWith(QStringLiteral("The roles %1_pc01 and %1_pc02 and their rights "
                                              "need an administrator")
                                   .arg(db.name())),
        qPrintable(pc.err));
    QVERIFY2(runPsqlAsAdministrator(command.mid(1)).isEmpty(), "the PCs' statements failed");
    QCOMPARE(count(admin,
                 QStringLiteral("select count(*) from pg_roles where rolname like '%1_pc0_'")
                     .arg(db.name())),
        qint64(2));
} catch (const PgError &e) {
    QFAIL(e.what());
}

// The folder pc/ is a student's PC's whole set-up: the server as a PC's role, the
// options, and the line of ~/.pgpass with the password left to fill in, readable by its owner
// alone.
void TestdbServer::initWritesThePcFolder()
try {
    PgDatabase db;
    QTemporaryDir dir;
    const QString data = dir.filePath("data");
    initServer(data, db);

    QFile conf(data + "/pc/data/server.conf");
    QVERIFY(conf.open(QIODevice::ReadOnly));
    const QString line = QString::fromUtf8(conf.readAll());
    QVERIFY2(line.contains(" user=" + db.name() + "_NAME") && !line.contains(pgcluster::adminRole)
            && line.contains("dbname=" + db.name()),
        qPrintable(line));
    QFile options(data + "/pc/data/option.txt");
    QVERIFY(options.open(QIODevice::ReadOnly));
    QCOMPARE(options.readAll(), QByteArray("1\r\n15\r\n0\r\n45\r\n1\r\n"));
    QFile passwords(data + "/pc/pgpass");
    QVERIFY(passwords.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(passwords.readAll()),
        QStringLiteral("%1:*:%2:%2_NAME:PASSWORD\n").arg(pgcluster::socketDir(), db.name()));
    QCOMPARE(passwords.permissions() & ~(QFile::ReadUser | QFile::WriteUser),
        QFile::ReadOwner | QFile::WriteOwner);
    QVERIFY(QFileInfo::exists(data + "/option.txt"));
    QVERIFY(!QFileInfo::exists(data + "/admin.sql"));
} catch (const PgError &e) {
    QFAIL(e.what());
}

// A second room's database made by the first room's teacher: what it leaves for an
// administrator runs as it stands, and the tables are then the new room's teacher's, whose
// member it is.
void TestdbServer::initAsTheTeachersRole()
try {
    PgDatabase first;
    QTemporaryDir dir;
    initServer(dir.filePath("first"), first);
    const QString firstTeacher = first.name() + "_teacher";
    PgDatabase db;
    {
        const PgConnection admin(db.connectionString());
        // ALTER ROLE takes no parameters; the password is this constant.
        admin.exec(QStringLiteral("alter role %1 password 'teacher-secret'").arg(firstTeacher));
        admin.exec(QStringLiteral("alter database %1 owner to %2").arg(db.name(), firstTeacher));
    }
    addPassword(firstTeacher, "teacher-secret");

    const QString data = dir.filePath("data");
    const TestdbRun init
        = runTestdb({ "init", data, "--server", db.connectionString(firstTeacher) });
    QCOMPARE(init.exitCode, 0);
    QVERIFY2(init.err.contains("need an administrator"), qPrintable(init.err));
    QFile statements(data + "/admin.sql");
    QVERIFY(statements.open(QIODevice::ReadOnly));
    const QByteArray sql = statements.readAll();
    // The role that runs init becomes a member of the new room's teacher, to hand it the tables.
    QVERIFY2(sql.contains(
                 QStringLiteral("grant %1_teacher to %2;").arg(db.name(), firstTeacher).toUtf8()),
        sql.constData());
    const QString psqlErrors
        = runPsqlAsAdministrator({ "-d", db.name(), "-f", statements.fileName() });
    QVERIFY2(psqlErrors.isEmpty(), qPrintable(psqlErrors));

    QTemporaryDir source;
    writeSourceTree(source.path());
    const TestdbRun import = runTestdb({ "import", data, source.path() });
    QVERIFY2(import.exitCode == 0, qPrintable(import.err));
} catch (const PgError &e) {
    QFAIL(e.what());
}

// A room's server from before the sitting tables, upgraded by the database's owner who may
// give no rights: the statements go to admin.sql as init's do, and run as they stand.
void TestdbServer::upgradeByRoleWithoutRightsWritesTheStatements()
try {
    PgDatabase db;
    QTemporaryDir dir;
    const QString data = dir.filePath("data");
    // The six tables as a server kept them before the sitting tables and the rooms' own
    // roles: its owner's.
    const PgConnection admin(db.connectionString());
    admin.exec(QStringLiteral("alter database %1 owner to %2").arg(db.name(), m_owner));
    {
        const PgConnection owner(db.connectionString(m_owner));
        for (const schema::Table &table : schema::all())
            owner.execAll(Dialect::ofServer()->createSql(table));
    }
    writeTextFile(data + "/server.conf", db.connectionString(m_owner).toUtf8() + "\n");

    const TestdbRun upgrade = runTestdb({ "upgrade", data });
    QCOMPARE(upgrade.exitCode, 0);
    const QString adminFile = data + "/admin.sql";
    QVERIFY2(
        upgrade.err.contains(QStringLiteral("\n    psql -d %1 -f %2\n").arg(db.name(), adminFile)),
        qPrintable(upgrade.err));
    const QString psqlErrors = runPsqlAsAdministrator({ "-d", db.name(), "-f", adminFile });
    QVERIFY2(psqlErrors.isEmpty(), qPrintable(psqlErrors));
    QSqlQuery owners = admin.exec("select distinct tableowner from pg_tables where tablename in "
                                  "('sitting', 'sitting_answer', 'sitting_action')");
    QCOMPARE(allRows(owners), QList<QVariantList> { { QStringLiteral("tester_teacher") } });
} catch (const PgError &e) {
    QFAIL(e.what());
}

// A copy of the tool whose qt.conf points Qt at a folder without plugins, as on a PC where
// the driver's package is missing.
void TestdbServer::missingDriverNamesItsPackage()
{
    QTemporaryDir dir;
    const QString tool = dir.filePath("testdb");
    QVERIFY(QFile::copy(QStringLiteral(TESTDB_EXE), tool));
    writeTextFile(dir.filePath("qt.conf"), "[Paths]\nPlugins = " + dir.filePath("none").toUtf8());
    const QString data = dir.filePath("data");
    writeTextFile(data + "/server.conf", "host=school dbname=tests user=tester_teacher\n");

    QProcess process;
    process.start(tool, { "check", data });
    QVERIFY(process.waitForFinished(60000));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(process.exitCode(), 2);
    QVERIFY2(err.contains("Qt's PostgreSQL driver (QPSQL) is not installed, and data/server.conf "
                          "names a server: install the package libqt6sql6-psql"),
        qPrintable(err));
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

void TestdbServer::migrateCopiesEveryRow_data()
{
    QTest::addColumn<bool>("sittings");
    QTest::addColumn<QString>("copied"); // the first line of the output
    QTest::addColumn<QList<qint64>>("sittingRows");

    const QString catalogue = "copied to the server: predmet 1, tema 2, nazvanie 2, vopros 3, "
                              "otvet 9, res 3";
    QTest::newRow("without sitting tables") << false << catalogue << QList<qint64> { 0, 0, 0 };
    QTest::newRow("with sittings")
        << true << catalogue + ", sitting 2, sitting_answer 3, sitting_action 1"
        << QList<qint64> { 2, 3, 1 };
}

void TestdbServer::migrateCopiesEveryRow()
try {
    QFETCH(bool, sittings);
    QFETCH(QString, copied);
    QFETCH(QList<qint64>, sittingRows);
    DataDir files;
    fillFiles(files);
    if (sittings)
        addSittings(files);
    PgDatabase db;
    QTemporaryDir room;
    const QString roomData = room.filePath("data");
    initServer(roomData, db);

    const TestdbRun migrate
        = runTestdb({ "migrate", files.data(), "--server", db.connectionString() });
    QCOMPARE(migrate.err, QString());
    QCOMPARE(migrate.exitCode, 0);
    QCOMPARE(migrate.out.section('\n', 0, 0), copied);
    // The line for a student's PC names the room's PC role, not the role that ran migrate.
    const QString pcLine = migrate.out.section('\n', -2, -2);
    QVERIFY2(
        pcLine.endsWith(" user=" + db.name() + "_NAME") && !pcLine.contains(pgcluster::adminRole),
        qPrintable(migrate.out));
    // The PCs' roles are made on the room's folder; the files' folder has no server.conf.
    QVERIFY2(migrate.out.contains("\"testdb pc NEWDIR NAME\"")
            && !migrate.out.contains("testdb pc " + files.data()),
        qPrintable(migrate.out));
    QCOMPARE(serverRowCounts(db), fileRowCounts(files));
    QCOMPARE(serverRowCounts(db), (QList<qint64> { 1, 2, 2, 3, 9, 3 }));
    QCOMPARE(serverSittingCounts(db), sittingRows);
    if (sittings) {
        const QList<QList<QStringList>> kept = fileSittings(files);
        QCOMPARE(serverSittings(db), kept);
        // The answers still name the answers chosen, and the time-out none.
        QCOMPARE(kept.at(1).size(), 3);
        QList<bool> named;
        for (const QStringList &answer : kept.at(1))
            named << (answer.at(3) != "null");
        QCOMPARE(named, (QList<bool> { true, false, true }));
    }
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

void TestdbServer::migrateRefusesServerWithRows_data()
{
    QTest::addColumn<QString>("earlierRow"); // inserted on the server first
    QTest::addColumn<QString>("table");
    QTest::addColumn<QList<qint64>>("sittingRows"); // on the server afterwards

    QTest::newRow("a result") << "insert into res (Sirname) values ('Раньше')"
                              << "res" << QList<qint64> { 0, 0, 0 };
    QTest::newRow("a teacher's action")
        << "insert into sitting_action (at, who, action) values (now(), 'teacher', 'note')"
        << "sitting_action" << QList<qint64> { 0, 0, 1 };
}

void TestdbServer::migrateRefusesServerWithRows()
try {
    QFETCH(QString, earlierRow);
    QFETCH(QString, table);
    QFETCH(QList<qint64>, sittingRows);
    DataDir files;
    fillFiles(files);
    addSittings(files);
    PgDatabase db;
    QTemporaryDir room;
    initServer(room.filePath("data"), db);
    PgConnection(db.connectionString()).exec(earlierRow);

    const TestdbRun migrate
        = runTestdb({ "migrate", files.data(), "--server", db.connectionString() });
    QCOMPARE(migrate.exitCode, 2);
    QVERIFY2(migrate.err.contains("the server's table " + table + " holds rows already"),
        qPrintable(migrate.err));
    QCOMPARE(serverRowCounts(db), (QList<qint64> { 0, 0, 0, 0, 0, table == "res" ? 1 : 0 }));
    QCOMPARE(serverSittingCounts(db), sittingRows);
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
    // The sittings come after res.
    QTest::newRow("the server refuses a sitting's answer") << Spoil(
        [](DataDir &files, const PgConnection &admin) {
            addSittings(files);
            admin.exec("alter table sitting_answer add constraint answered check "
                       "(answer is not null)");
        }) << "answered";
    QTest::newRow("the server lacks the sitting tables") << Spoil(
        [](DataDir &files, const PgConnection &admin) {
            addSittings(files);
            admin.exec("drop table sitting_action");
        }) << "the server holds no table sitting_action for the sittings of sitting.db";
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
    const PgConnection admin(db.connectionString());
    for (const QString &table : QStringList { "sitting", "sitting_answer" })
        QCOMPARE(count(admin, "select count(*) from " + table), 0);
} catch (const PgError &e) {
    QFAIL(e.what());
}

// Each PC logs in with the lines that testdb prints for it, as its own role; a second run
// gives a PC a new password, and the old one no longer opens.
void TestdbServer::pcMakesALoginRolePerPc()
try {
    PgDatabase db;
    QTemporaryDir room;
    const QString data = room.filePath("data");
    initServer(data, db);
    const TestdbRun pc = runTestdb({ "pc", data, "pc1", "pc2" });
    QCOMPARE(pc.err, QString());
    QCOMPARE(pc.exitCode, 0);
    const QStringList lines = pc.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 4);

    const auto connectedAs = [&](const QStringList &passLines, const QString &conf) {
        const QString path = m_passwords.filePath("pc-pgpass");
        writeTextFile(path, (passLines.join('\n') + '\n').toUtf8());
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        const QByteArray before = qgetenv("PGPASSFILE");
        qputenv("PGPASSFILE", path.toLocal8Bit());
        const auto restore = qScopeGuard([&] { qputenv("PGPASSFILE", before); });
        try {
            const PgConnection connection(conf);
            QSqlQuery who = connection.exec("select current_user");
            return who.next() ? who.value(0).toString() : QString();
        } catch (const PgError &e) {
            return QString::fromUtf8(e.what());
        }
    };
    QStringList passLines;
    for (int i = 0; i < 2; ++i) {
        const QString name = QStringLiteral("pc%1").arg(i + 1);
        const QString conf = lines.at(2 * i);
        const QString pass = lines.at(2 * i + 1);
        QVERIFY2(conf.startsWith(name + ": data/server.conf: ")
                && conf.endsWith(" user=" + db.name() + "_" + name),
            qPrintable(conf));
        QVERIFY2(pass.startsWith(QStringLiteral("%1: ~/.pgpass: %2:*:%3:%3_%1:")
                                     .arg(name, pgcluster::socketDir(), db.name())),
            qPrintable(pass));
        passLines << pass.section(": ", 2);
        QCOMPARE(connectedAs(passLines, conf.section(": ", 2)), db.name() + "_" + name);
    }
    // The server keeps a verifier, made by testdb, never the password itself.
    const PgConnection admin(db.connectionString());
    QSqlQuery kept = admin.exec(QStringLiteral("select rolpassword from pg_authid where rolname "
                                               "= '%1_pc1'")
                                    .arg(db.name()));
    QVERIFY(kept.next());
    QVERIFY2(kept.value(0).toString().startsWith("SCRAM-SHA-256$4096:")
            && !kept.value(0).toString().contains(passLines.at(0).section(':', -1)),
        qPrintable(kept.value(0).toString()));
    const QString pc1Conf = lines.at(0).section(": ", 2);

    // A PC's set-up used to import: the command names the room's own teacher role.
    QTemporaryDir pcDir;
    writeTextFile(pcDir.filePath("data/server.conf"), pc1Conf.toUtf8() + "\n");
    const QByteArray before = qgetenv("PGPASSFILE");
    qputenv("PGPASSFILE", m_passwords.filePath("pc-pgpass").toLocal8Bit());
    QTemporaryDir source;
    writeSourceTree(source.path());
    const TestdbRun import = runTestdb({ "import", pcDir.filePath("data"), source.path() });
    qputenv("PGPASSFILE", before);
    QCOMPARE(import.exitCode, 2);
    QVERIFY2(import.err.contains(QStringLiteral("the role %1_pc1 may not change the table "
                                                "predmet, which is there: the tables belong to "
                                                "%1_teacher. Put user=%1_teacher into server.conf")
                                     .arg(db.name())),
        qPrintable(import.err));

    const TestdbRun again = runTestdb({ "pc", data, "pc1" });
    QCOMPARE(again.exitCode, 0);
    QVERIFY2(connectedAs(passLines, pc1Conf).contains("password authentication failed"),
        "the old password still opens");
    QCOMPARE(connectedAs({ again.out.section('\n', 1, 1).section(": ", 2) }, pc1Conf),
        db.name() + "_pc1");
} catch (const PgError &e) {
    QFAIL(e.what());
}

void TestdbServer::pcRefuses_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("onServer");
    QTest::addColumn<QString>("room"); // --room; the database's name when empty
    QTest::addColumn<QString>("message");

    QTest::newRow("capital letters") << QStringList { "PC1" } << true << ""
                                     << "\"PC1\" is no PC name";
    QTest::newRow("a quote") << QStringList { "pc1'; drop table res; --" } << true << ""
                             << "is no PC name";
    QTest::newRow("the teacher's name") << QStringList { "teacher" } << true << ""
                                        << "\"teacher\" is no PC name";
    QTest::newRow("one good, one bad") << QStringList { "pc1", "pc-2" } << true << ""
                                       << "\"pc-2\" is no PC name";
    QTest::newRow("no PC") << QStringList {} << true << ""
                           << "pc takes DIR NAME...";
    QTest::newRow("a directory of files") << QStringList { "pc1" } << false << ""
                                          << "holds no server.conf";
    // The login role would be made before the grant of a role that is not there.
    QTest::newRow("a room whose student role does not exist")
        << QStringList { "pc1", "pc2" } << true << "nosuchroom"
        << "role \"nosuchroom_student\" does not exist";
}

// A refused name makes no role, not even the names before it; a refused grant leaves no role
// behind either.
void TestdbServer::pcRefuses()
try {
    QFETCH(QStringList, names);
    QFETCH(bool, onServer);
    QFETCH(QString, room);
    QFETCH(QString, message);
    PgDatabase db;
    QTemporaryDir folder;
    const QString data = folder.filePath("data");
    if (onServer)
        initServer(data, db);
    else
        runTestdb({ "init", data });
    QStringList arguments = QStringList { "pc", data } + names;
    if (!room.isEmpty())
        arguments << "--room" << room;
    const TestdbRun pc = runTestdb(arguments);
    QCOMPARE(pc.exitCode, 2);
    QVERIFY2(pc.err.contains(message), qPrintable(pc.err));
    QCOMPARE(pc.out, QString());
    const PgConnection admin(db.connectionString());
    QCOMPARE(count(admin,
                 QStringLiteral("select count(*) from pg_roles where rolname like '%1_pc%'")
                     .arg(room.isEmpty() ? db.name() : room)),
        qint64(0));
} catch (const PgError &e) {
    QFAIL(e.what());
}

QTEST_GUILESS_MAIN(TestdbServer)
#include "tst_testdb_server.moc"
