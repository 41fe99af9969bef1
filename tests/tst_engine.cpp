// The query object and the results table over real SQLite files and on a real PostgreSQL
// server: every test runs once on each engine.
#include "catalogue/database.h"
#include "catalogue/query.h"
#include "catalogue/resultstable.h"
#include "catalogue/rowwriter.h"
#include "catalogue/serverconf.h"
#include "common/failure.h"
#include "support/engines.h"
#include "support/fixture.h"
#include "support/pgcluster.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QThread>
#include <QUuid>
#include <algorithm>
#include <future>

namespace {

// Expects the statement to throw DatabaseError whose text contains `part`.
template <typename Fn> void expectEngineError(Fn fn, const QString &part)
{
    try {
        fn();
    } catch (const DatabaseError &e) {
        QVERIFY2(e.text().contains(part, Qt::CaseInsensitive), qPrintable(e.text()));
        return;
    }
    QFAIL(qPrintable(QStringLiteral("no error containing '%1'").arg(part)));
}

// A second connection to a table file, as a second copy of the program would have.
class OtherCopy
{
public:
    explicit OtherCopy(const QString &file)
        : m_name(QUuid::createUuid().toString())
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        QVERIFY(db.open());
    }
    ~OtherCopy() { QSqlDatabase::removeDatabase(m_name); }
    bool exec(const QString &statement)
    {
        QSqlQuery q(QSqlDatabase::database(m_name));
        return q.exec(statement);
    }

private:
    QString m_name;
};

} // namespace

class TestEngine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data() { addEngineRows(); }

    void init()
    {
        QFETCH_GLOBAL(bool, onServer);
        dir = std::make_unique<DataDir>(engineOf(onServer));
        dir->addSubject(QStringLiteral("Математика"));
        dir->addSubject(QStringLiteral("История"));
        dir->addSubject(QStringLiteral("Математика"));
    }

    void openReadsRowsInEngineOrderAndNextStaysOnLastRow()
    {
        Database db(dir->data());
        Query q(db);
        q.setSql(QStringLiteral("select * from predmet"));
        q.open();
        QCOMPARE(q.recordCount(), 3);
        QVERIFY(!q.eof());
        QCOMPARE(q.asText("name"), QStringLiteral("Математика"));
        q.next();
        QCOMPARE(q.asText("name"), QStringLiteral("История"));
        q.next();
        QVERIFY(!q.eof());
        q.next();
        QVERIFY(q.eof());
        QCOMPARE(q.asText("name"), QStringLiteral("Математика"));
        QCOMPARE(q.asInteger("ID"), 3);
        q.next();
        QCOMPARE(q.asInteger("id"), 3);
    }

    void emptyResultIsAtEndAtOnce()
    {
        Database db(dir->data());
        Query q(db);
        q.setSql(QStringLiteral("select * from predmet where name=:gth"));
        q.setText("gth", QStringLiteral("Нет такого"));
        q.open();
        QCOMPARE(q.recordCount(), 0);
        QVERIFY(q.eof());
        expectEngineError([&] { q.asText("name"); }, "record");
    }

    void namesMatchWithoutRegardToCase()
    {
        Database db(dir->data());
        Query q(db);
        q.setSql(QStringLiteral("SELECT * FROM PREDMET where NAME=:GTH"));
        q.setText("gth", QStringLiteral("История"));
        q.open();
        QCOMPARE(q.recordCount(), 1);
        QCOMPARE(q.asInteger("Id"), 2);
        QCOMPARE(q.asText("NaMe"), QStringLiteral("История"));
    }

    void parameterOfEveryKind()
    {
        Database db(dir->data());
        Query q(db);
        q.setSql(
            QStringLiteral("insert into res (sirname,name,mark,predmet,tema,nazvanie,datetest) "
                           "values (:sirname,:name,:mark,:predmet,:tema,:nazvanie,:datetest)"));
        for (const char *p : { "sirname", "name", "predmet", "tema", "nazvanie" })
            q.setText(QLatin1String(p), QStringLiteral("текст ") + QLatin1String(p));
        q.setInteger("mark", 5);
        q.setDate("datetest", QDate(2026, 12, 31));
        q.execute();
        const auto rows = dir->results();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0],
            (QStringList { "текст sirname", "текст name", "5", "текст predmet", "текст tema",
                "текст nazvanie", "2026-12-31" }));
    }

    void rowWriterKeepsTheRowsAndValuesAsGiven_data()
    {
        QTest::addColumn<int>("rowsPerStatement");
        QTest::newRow("a row a statement") << 1;
        QTest::newRow("three a statement, the last batch short") << 3;
        QTest::newRow("more a statement than rows") << 10;
    }

    // Null, empty and quoted texts, a long one, in the order given across batches.
    void rowWriterKeepsTheRowsAndValuesAsGiven()
    {
        QFETCH(int, rowsPerStatement);
        const QList<QVariant> names = { QStringLiteral("текст"), QString(), QStringLiteral(""),
            QStringLiteral("a'b\"c"), QString(1000, QLatin1Char('x')), QStringLiteral("\t7"),
            QStringLiteral("последний") };
        {
            Database db(dir->data(), { QStringLiteral("vopros") }, Database::Access::Write);
            TransactionGuard transaction(db);
            RowWriter writer(db, QStringLiteral("vopros"),
                { "id", "id_t", "number", "name", "wright" }, rowsPerStatement);
            for (int i = 0; i < names.size(); ++i)
                writer.add({ 100 - i, 7, i + 1, names.at(i), 2 });
            writer.flush();
            transaction.commit();
        }
        QList<QStringList> expected;
        for (int i = 0; i < names.size(); ++i)
            expected << QStringList { QString::number(100 - i), "7", QString::number(i + 1),
                names.at(i).toString().isNull() ? "null" : "text:" + names.at(i).toString(), "2" };
        QCOMPARE(dir->rows("vopros",
                     "select id, id_t, number, case when name is null then 'null' else 'text:' "
                     "|| name end, wright from vopros order by number"),
            expected);
    }

    void sameParameterTwiceTakesOneValue()
    {
        Database db(dir->data());
        Query q(db);
        q.setSql(QStringLiteral("select * from predmet where ID=:id or ID=:id+1"));
        q.setInteger("id", 1);
        q.open();
        QCOMPARE(q.recordCount(), 2);
    }

    void colonInsideQuotesIsNoParameter()
    {
        Database db(dir->data());
        Query q(db);
        q.setSql(QStringLiteral("select * from predmet where name=':gth' or ID=:id"));
        q.setInteger("id", 2);
        q.open();
        QCOMPARE(q.recordCount(), 1);
    }

    void engineErrors_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("setParameter");
        QTest::addColumn<QString>("read");
        QTest::addColumn<QString>("error");
        QTest::newRow("unknown parameter") << "select * from predmet where name=:gth"
                                           << "GTX"
                                           << ""
                                           << "Parameter 'GTX' not found";
        QTest::newRow("parameter unset") << "select * from predmet where name=:gth"
                                         << ""
                                         << ""
                                         << "No value for parameter 'gth'";
        QTest::newRow("missing field") << "select * from predmet"
                                       << ""
                                       << "wright"
                                       << "Field 'wright' not found";
        QTest::newRow("null text") << "select ID, null as name from predmet"
                                   << ""
                                   << "name"
                                   << "has no value";
        QTest::newRow("null integer") << "select null as ID from predmet"
                                      << ""
                                      << "#ID"
                                      << "has no value";
        QTest::newRow("text that is no integer") << "select name as ID from predmet"
                                                 << ""
                                                 << "#ID"
                                                 << "not a valid integer value";
        QTest::newRow("refused statement") << "select * frm predmet"
                                           << ""
                                           << ""
                                           << "syntax error";
    }

    void engineErrors()
    {
        QFETCH(QString, statement);
        QFETCH(QString, setParameter);
        QFETCH(QString, read);
        QFETCH(QString, error);
        Database db(dir->data());
        Query q(db);
        q.setSql(statement);
        expectEngineError(
            [&] {
                if (!setParameter.isEmpty())
                    q.setText(setParameter, QStringLiteral("x"));
                q.open();
                if (read.startsWith(QLatin1Char('#')))
                    q.asInteger(read.mid(1));
                else if (!read.isEmpty())
                    q.asText(read);
            },
            error);
    }

    void missingTableFailsOnlyItsStatement()
    {
        if (serverData())
            dir->exec("vopros", "drop table vopros");
        else
            dir->removeFile("vopros.db");
        Database db(dir->data());
        Query q(db);
        q.setSql(QStringLiteral("select * from vopros where id_t=:id"));
        q.setInteger("id", 1);
        expectEngineError([&] { q.open(); },
            serverData() ? "relation \"vopros\" does not exist" : "no such table: vopros");
        q.setSql(QStringLiteral("select * from predmet"));
        q.open();
        QCOMPARE(q.recordCount(), 3);
    }

    // Each index that the schema makes is listed by its columns (on the server a table read in
    // stored order ends its indexes with the row key), and a dropped one is listed no more.
    void indexListFollowsTheIndexesPresent()
    {
        for (const schema::Table &table : schema::all()) {
            for (const schema::Index &index : table.indexes) {
                QList<QStringList> listed;
                {
                    const Database db(dir->data());
                    listed = db.indexesOf(table);
                }
                QStringList wanted;
                for (const QString &column : index.columns)
                    wanted << column.toLower();
                QVERIFY2(std::any_of(listed.cbegin(), listed.cend(),
                             [&](const QStringList &columns) {
                                 return columns.mid(0, wanted.size()) == wanted;
                             }),
                    qPrintable(table.name + QLatin1Char(' ') + index.name));
                dir->exec(table.name, QStringLiteral("drop index ") + index.name);
                const Database db(dir->data());
                QCOMPARE(db.indexesOf(table).size(), listed.size() - 1);
            }
        }
    }

    void catalogueIsReadOnlyAndResIsNeverCreated()
    {
        if (serverData())
            QSKIP("the server's roles decide what may be written: tst_pgserver");
        dir->removeFile("res.db");
        {
            Database db(dir->data());
            Query q(db);
            q.setSql(QStringLiteral("insert into predmet (ID, name) values (9, 'x')"));
            expectEngineError([&] { q.execute(); }, "readonly");
            q.setSql(QStringLiteral("select * from res"));
            expectEngineError([&] { q.open(); }, "no such table: res");
        }
        QVERIFY(!QFile::exists(dir->file("res.db")));
    }

    // The README promises that a copy of the program waits 8 s for another's lock before it
    // gives up: read back from the engine, on the program's connection and on the data
    // tool's.
    void sqliteWaitsEightSecondsForALock()
    {
        QFETCH_GLOBAL(bool, onServer);
        if (onServer)
            QSKIP("a server has no file locks to wait for");
        const Database program(dir->data());
        const Database tool(dir->data(), { "predmet", "res" }, Database::Access::Read);
        for (const Database *db : { &program, &tool })
            QCOMPARE(db->scalar(QStringLiteral("pragma busy_timeout")), 8000);
    }

    void missingDirectoryFails()
    {
        expectEngineError([&] { Database db(dir->root() + "/nowhere"); }, "nowhere");
    }

    void directoryNameWithQuoteAndHash()
    {
        if (serverData())
            QSKIP("names a folder of table files");
        QTemporaryDir base;
        const QString odd = base.path() + QStringLiteral("/it's #1 ?dir");
        QVERIFY(QDir().mkpath(odd + "/data"));
        DataDir::createTables(odd + "/data");
        Database db(odd + "/data");
        Query q(db);
        q.setSql(QStringLiteral("select * from predmet"));
        q.open();
        QCOMPARE(q.recordCount(), 0);
    }

    void resultsTableReadsWindowsAndKeepsItsSnapshot()
    {
        dir->exec("res",
            "insert into res (Sirname, Name, Mark) with recursive n(i) as (select 0 union all "
            "select i + 1 from n where i < 299) select 'Фамилия' || cast(i as text), 'Имя', '5' "
            "from n");
        dir->exec("res", "update res set DateTest = ?", { QDate(2026, 12, 30) });
        Database db(dir->data());
        ResultsTable table(db);
        table.open();
        QCOMPARE(table.rowCount(), 300);
        QCOMPARE(table.columnCount(), 7);
        QCOMPARE(
            table.headerData(6, Qt::Horizontal).toString(), QStringLiteral("Дата решения теста"));
        QCOMPARE(table.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Sirname"));
        QCOMPARE(table.data(table.index(0, 0)).toString(), QStringLiteral("Фамилия0"));
        QCOMPARE(table.data(table.index(299, 0)).toString(), QStringLiteral("Фамилия299"));
        QCOMPARE(table.data(table.index(130, 0)).toString(), QStringLiteral("Фамилия130"));
        QCOMPARE(table.data(table.index(5, 6)).toDate(), QDate(2026, 12, 30));
        QVERIFY(!(table.flags(table.index(0, 0)) & Qt::ItemIsEditable));

        // Another copy appends a row: it shows only after the next opening.
        dir->exec("res", "insert into res (Sirname) values ('Новый')");
        QCOMPARE(table.rowCount(), 300);
        QCOMPARE(table.data(table.index(299, 0)).toString(), QStringLiteral("Фамилия299"));
        table.close();
        table.open();
        QCOMPARE(table.rowCount(), 301);
        QCOMPARE(table.data(table.index(300, 0)).toString(), QStringLiteral("Новый"));
    }

    void resultsTableRowsWithGapsKeepTheirOrder()
    {
        addResults(0, 200);
        dir->exec("res", QStringLiteral("delete from res where %1 % 3 = 0").arg(dir->rowKey()));
        Database db(dir->data());
        ResultsTable table(db);
        table.open();
        const auto rows = dir->rows("res", "select Sirname from res order by " + dir->rowKey());
        QCOMPARE(table.rowCount(), rows.size());
        for (int i : { 0, 1, 127, 128, int(rows.size()) - 1 })
            QCOMPARE(table.data(table.index(i, 0)).toString(), rows[i][0]);
    }

    // A reopening counts only the rows past those the last opening saw; when another
    // program has removed rows meanwhile, reading finds the gap and the next opening
    // counts afresh.
    void reopeningCountsAppendedRowsAndRecoversFromRemovedOnes()
    {
        addResults(0, 300);
        Database db(dir->data());
        ResultsTable table(db);
        table.open();
        addResults(300, 310);
        table.close();
        table.open();
        QCOMPARE(table.rowCount(), 310);
        QCOMPARE(table.data(table.index(309, 0)).toString(), QStringLiteral("309"));

        dir->exec(
            "res", QStringLiteral("delete from res where %1 between 11 and 20").arg(dir->rowKey()));
        table.close();
        table.open();
        for (int row = 0; row < table.rowCount(); row += ResultsTable::windowRows)
            table.data(table.index(row, 0));
        table.close();
        table.open();
        const auto rows = dir->rows("res", "select Sirname from res order by " + dir->rowKey());
        QCOMPARE(table.rowCount(), 300);
        for (int i = 0; i < rows.size(); ++i)
            QCOMPARE(table.data(table.index(i, 0)).toString(), rows[i][0]);
    }

    // The count begun beside the event loop is this opening's: a row stored meanwhile waits
    // for the next opening, which counts only what came since.
    void countAheadCountsThisOpening()
    {
        addResults(0, 300);
        Database db(dir->data());
        ResultsTable table(db);
        table.open();
        table.countAhead();
        dir->exec("res", "insert into res (Sirname) values ('later')");
        QCOMPARE(table.rowCount(), 300);
        QCOMPARE(table.data(table.index(299, 0)).toString(), QStringLiteral("299"));
        table.close();
        table.open();
        table.countAhead();
        table.close();
        table.open();
        QCOMPARE(table.rowCount(), 301);
        QCOMPARE(table.data(table.index(300, 0)).toString(), QStringLiteral("later"));
    }

    void gridHoldsNoLockBetweenEvents()
    {
        addResults(0, 1000);
        Database db(dir->data());
        ResultsTable table(db);
        table.open();
        QCOMPARE(table.data(table.index(500, 0)).toString(), QStringLiteral("500"));
        Query q(db);
        q.setSql(QStringLiteral("select * from predmet"));
        q.open();
        if (serverData()) {
            // The strongest lock there is, without waiting: any statement still open on res
            // would refuse it.
            const PgConnection other(serverConnection());
            other.execAll({ "begin", "lock table res in access exclusive mode nowait",
                "insert into res (Sirname) values ('x')", "commit" });
            return;
        }
        OtherCopy other(dir->file("res.db"));
        QVERIFY(other.exec(QStringLiteral("begin exclusive")));
        QVERIFY(other.exec(QStringLiteral("insert into res (Sirname) values ('x')")));
        QVERIFY(other.exec(QStringLiteral("commit")));
    }

    // On the server a key drawn first may be committed last: a completion whose statement
    // draws its key and then takes long (here it sleeps before its second row) commits after
    // another copy's completion with a later key. Every opening counts exactly the rows then
    // committed and lists them in the order of their keys; also on a server made before the
    // count was kept, and after another program removes rows.
    void countStaysExactWhenAKeyDrawnFirstCommitsLast_data()
    {
        QTest::addColumn<bool>("countKept");
        QTest::newRow("count kept by the server") << true;
        QTest::newRow("server made before the count was kept") << false;
    }

    void countStaysExactWhenAKeyDrawnFirstCommitsLast()
    {
        QFETCH(bool, countKept);
        if (Database(dir->data()).dialect().commitsKeysInOrder())
            QSKIP("concerns an engine whose keys may commit out of order");
        if (!countKept)
            for (const QString &sql : pgcluster::withoutResultCountSql())
                dir->exec("res", sql);
        QCOMPARE(dir->rows("res",
                     QStringLiteral("select to_regclass('%1') is not null")
                         .arg(QString::fromLatin1(schema::serverResultCount))),
            QList<QStringList> { { countKept ? "true" : "false" } });
        addResults(0, 5);
        Database db(dir->data());
        ResultsTable table(db);
        const auto expectListed = [&](qint64 committed) {
            table.close();
            table.open();
            const auto rows = dir->rows("res", "select Sirname from res order by " + dir->rowKey());
            QCOMPARE(rows.size(), committed);
            QCOMPARE(table.rowCount(), committed);
            for (int i = 0; i < rows.size(); ++i)
                QCOMPARE(table.data(table.index(i, 0)).toString(), rows[i][0]);
        };
        expectListed(5);
        const QString server = serverConnection();
        auto slow = std::async(std::launch::async, [server] {
            const PgConnection own(server);
            own.execAll({ "begin",
                "insert into res (Sirname) select 'drawn first ' || k || (select '' from "
                "pg_sleep(case when k = 2 then 3 else 0 end)) from generate_series(1, 2) as k",
                "commit" });
        });
        const QString lastKey = QStringLiteral(
            "select coalesce(pg_sequence_last_value(pg_get_serial_sequence('res', '%1')), 0)")
                                    .arg(dir->rowKey());
        QDeadlineTimer drawn(10000);
        while (dir->rows("res", lastKey).at(0).at(0).toInt() < 6 && !drawn.hasExpired())
            QThread::msleep(5);
        dir->exec("res", "insert into res (Sirname) values ('drawn later, committed first')");
        QVERIFY2(slow.wait_for(std::chrono::seconds(0)) == std::future_status::timeout,
            "the slow completion ended before the later one: no key committed out of order");
        expectListed(6);
        slow.get();
        expectListed(8);
        dir->exec("res", "delete from res where Sirname like 'drawn first%'");
        expectListed(6);
    }

private:
    // Whether the data directory's tables are on the server, where a case is set up its own way.
    bool serverData() const { return dir->engine() == schema::Engine::Server; }

    // Results whose surnames are the numbers from first up to before end, in one statement.
    void addResults(int first, int end)
    {
        dir->exec("res",
            QStringLiteral("insert into res (Sirname) with recursive n(i) as (select %1 union all "
                           "select i + 1 from n where i < %2) select cast(i as text) from n")
                .arg(first)
                .arg(end - 1));
    }

    QString serverConnection() const
    {
        QFile conf(dir->file(QString::fromLatin1(serverconf::fileName)));
        if (!conf.open(QIODevice::ReadOnly))
            qFatal("no server.conf");
        return QString::fromUtf8(conf.readAll());
    }

    std::unique_ptr<DataDir> dir;
};

QTEST_GUILESS_MAIN(TestEngine)
#include "tst_engine.moc"
