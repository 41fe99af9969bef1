// The program on a server data directory: a result that the server refuses, or cannot take
// for want of a connection, is kept and stored later exactly once; a connection that the
// server ended is made again, and the result is stored at once.
#include "app/ttest.h"
#include "catalogue/serverconf.h"
#include "results/resultsgrid.h"
#include "support/driver.h"
#include "support/fixture.h"
#include "support/messagelog.h"
#include "support/pgcluster.h"
#include "support/programrun.h"
#include "support/spoolfile.h"
#include "support/ui.h"

#include <QApplication>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>

namespace {

const QByteArray noLimits = "0\r\n15\r\n0\r\n45\r\n1\r\n";
const QString endOtherBackends
    = QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity where datname = "
                     "current_database() and pid <> pg_backend_pid()");
const QString refuseByTrigger = QStringLiteral(
    "create function refuse() returns trigger language plpgsql as $$ begin raise exception "
    "'results are closed'; end $$; create trigger refuse before insert on res for each row "
    "execute function refuse()");
const QString repairTrigger = QStringLiteral("drop trigger refuse on res; drop function refuse()");
// Run from another database: the server lets no one close the database of the session.
const QString allowConnections = QStringLiteral("alter database \"%1\" with allow_connections %2");
const QString tokens = QStringLiteral("select count(token) from res");
const QString spooledTokens = QStringLiteral("select token from spool");
const QString storeWithToken = QStringLiteral(
    "insert into res (Sirname, Name, Mark, Predmet, Tema, Nazvanie, DateTest, token) "
    "select :sirname, 'Иван', '5', 'Физика', 'Механика', 'Кинематика', current_date, "
    ":token::uuid");

// A server data directory with one test of one question, and an administrator's connection
// that outlives every other one.
struct ServerRoom
{
    ServerRoom()
        : dir(schema::Engine::Server)
    {
        dir.addSimpleTest("Физика", "Механика", "Кинематика", 1);
        dir.writeOptions(noLimits);
        QFile conf(dir.file(QString::fromLatin1(serverconf::fileName)));
        if (!conf.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", qPrintable(conf.fileName()));
        admin = std::make_unique<PgConnection>(QString::fromUtf8(conf.readAll()).trimmed());
        QSqlQuery name = admin->exec(QStringLiteral("select current_database()"));
        if (!name.next())
            qFatal("no database name");
        database = name.value(0).toString();
    }
    ~ServerRoom() { allowConnections(true); }

    void allowConnections(bool allowed) const
    {
        const PgConnection cluster(pgcluster::connectionString(
            pgcluster::socketDir(), QStringLiteral("postgres"), pgcluster::adminRole));
        cluster.exec(::allowConnections.arg(database, allowed ? "true" : "false"));
    }
    // Puts res out of the program's reach, or back.
    void refuse(const QString &how) const
    {
        if (how == "trigger") {
            admin->exec(refuseByTrigger);
        } else {
            allowConnections(false);
            admin->exec(endOtherBackends);
        }
    }
    void repair(const QString &how) const
    {
        if (how == "trigger")
            admin->exec(repairTrigger);
        else
            allowConnections(true);
    }

    QString spool() const { return spoolfile::of(dir.home()); }
    QStringList storedRow(const QString &surname) const
    {
        return { surname, "Иван", "5", "Физика", "Механика", "Кинематика",
            QDate::currentDate().toString(Qt::ISODate) };
    }
    int count(const QString &statement) const
    {
        QSqlQuery q = admin->exec(statement);
        return q.next() ? q.value(0).toInt() : -1;
    }

    DataDir dir;
    std::unique_ptr<PgConnection> admin;
    QString database;
    MessageLog log;
};

// Starts the test as "Иванов" "Иван"; its one question waits for its answer, 2.
void startTest(TTest &w)
{
    driver::choose(ui::find<QAction>(w, "N3"));
    driver::enterNames(w, "Иванов", "Иван");
    driver::chooseTest(w, "Физика", "Механика", "Кинематика");
    driver::click(ui::find<QPushButton>(w, "ok"));
    QVERIFY(ui::find<QGroupBox>(w, "vid2")->isVisible());
}

} // namespace

class TestServerSpool : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The program's own name: the spool file lies under it.
        QApplication::setApplicationName(QStringLiteral("Test"));
    }

    // The server ends the program's connection while it waits; the next statement connects
    // again and runs, and the row is stored once, without a box.
    void endedConnectionMadeAgain_data()
    {
        QTest::addColumn<bool>("beforeStart");
        QTest::newRow("ended before the test starts") << true;
        QTest::newRow("ended before the last answer") << false;
    }

    void endedConnectionMadeAgain()
    {
        QFETCH(bool, beforeStart);
        ServerRoom room;
        TTest w(room.dir.data());
        w.show();
        if (beforeStart)
            room.admin->exec(endOtherBackends);
        startTest(w);
        if (!beforeStart)
            room.admin->exec(endOtherBackends);
        driver::answer(w, 2);
        QVERIFY(ui::find<QPushButton>(w, "ok3")->isEnabled());
        QCOMPARE(room.log.texts(), QStringList());
        QCOMPARE(room.dir.results(), QList<QStringList> { room.storedRow("Иванов") });
        QCOMPARE(ui::find<ResultsGrid>(w, "DBGrid1")->model()->rowCount(), 1);
        QVERIFY(spoolfile::rows(room.spool()).isEmpty());
        QVERIFY(!ui::find<QTimer>(w, "retryTimer")->isActive());
        QCOMPARE(room.count(tokens), 0); // stored at the first try
    }

    // A row that the server refuses, or that finds no connection, waits in the spool file
    // with its token and is stored once when the server takes it again: by the retry timer or
    // at the next start. A refusal shows the engine's words in a box; a server out of reach
    // the notice in the window, with no box.
    void keptRowStoredOnce_data()
    {
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("engineText"); // empty: no box
        QTest::addColumn<bool>("byTimer");
        QTest::newRow("insert refused, retry timer") << "trigger"
                                                     << "results are closed" << true;
        QTest::newRow("insert refused, next start") << "trigger"
                                                    << "results are closed" << false;
        QTest::newRow("no connection, retry timer") << "closed" << QString() << true;
        QTest::newRow("no connection, next start") << "closed" << QString() << false;
    }

    void keptRowStoredOnce()
    {
        QFETCH(QString, refusal);
        QFETCH(QString, engineText);
        QFETCH(bool, byTimer);
        const qsizetype boxes = engineText.isEmpty() ? 0 : 1;
        ServerRoom room;
        {
            TTest w(room.dir.data());
            w.show();
            startTest(w);
            room.refuse(refusal);
            driver::answer(w, 2);
            QCOMPARE(room.log.entries.size(), boxes);
            if (boxes > 0)
                QVERIFY2(room.log.entries[0].text.contains(engineText),
                    qPrintable(room.log.entries[0].text));
            QCOMPARE(ui::find<QLabel>(w, "outageNotice")->isVisible(), boxes == 0);
            QCOMPARE(room.count(QStringLiteral("select count(*) from res")), 0);
            QCOMPARE(spoolfile::rows(room.spool()).size(), 1);
            ui::tick(w, "retryTimer");
            QCOMPARE(room.log.entries.size(), boxes);
            QCOMPARE(spoolfile::rows(room.spool()).size(), 1);

            room.repair(refusal);
            if (byTimer) {
                ui::tick(w, "retryTimer");
                QVERIFY(!ui::find<QTimer>(w, "retryTimer")->isActive());
                QVERIFY(ui::find<QLabel>(w, "savedNotice")->isVisible());
                QCOMPARE(ui::find<ResultsGrid>(w, "DBGrid1")->model()->rowCount(), 1);
            }
        }
        if (!byTimer)
            QCOMPARE(runWith(room.dir.data(), [](TTest &) {}), 0);
        QCOMPARE(room.dir.results(), QList<QStringList> { room.storedRow("Иванов") });
        QCOMPARE(room.count(tokens), 1);
        QVERIFY(spoolfile::rows(room.spool()).isEmpty());
        QCOMPARE(room.log.entries.size(), boxes);

        QCOMPARE(runWith(room.dir.data(), [](TTest &) {}), 0);
        QCOMPARE(room.dir.results(), QList<QStringList> { room.storedRow("Иванов") });
    }

    // A move killed after the server stored the row and before the spool let it go: the
    // next move finds the token in res and stores nothing, and lets the row go.
    void interruptedMoveStoresNothingTwice()
    {
        ServerRoom room;
        room.admin->exec(refuseByTrigger);
        {
            TTest w(room.dir.data());
            completeOneQuestionTest(w, "Иванов");
        }
        room.admin->exec(repairTrigger);
        const auto spooled = spoolfile::fileRows(room.spool(), spooledTokens);
        QCOMPARE(spooled.size(), 1);
        room.admin->exec(storeWithToken, { { "sirname", "Иванов" }, { "token", spooled[0][0] } });

        QCOMPARE(runWith(room.dir.data(),
                     [](TTest &w) { QVERIFY(!ui::find<QLabel>(w, "savedNotice")->isVisible()); }),
            0);
        QCOMPARE(room.dir.results(), QList<QStringList> { room.storedRow("Иванов") });
        QVERIFY(spoolfile::rows(room.spool()).isEmpty());
        QCOMPARE(room.log.entries.size(), 1);
    }
};

QTEST_MAIN(TestServerSpool)
#include "tst_serverspool.moc"
