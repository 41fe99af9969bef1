// A sitting's result that res refused: the spool keeps it with the sitting's finish, and
// however the row reaches res later (the spool's move, a second finish, a recovery from the
// sitting), it is stored once. On real SQLite files and on a real PostgreSQL server.
#include "catalogue/database.h"
#include "catalogue/resultspool.h"
#include "catalogue/schema.h"
#include "catalogue/sittingstore.h"
#include "common/failure.h"
#include "support/engines.h"
#include "support/fixture.h"
#include "support/pgcluster.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <functional>
#include <memory>

namespace {

// The comma in the mark lets the tests see that it reaches both res and the sitting's grade as
// unchanged text.
const ResultRow finishedRow { "Иванов", "Пётр", "2,5", "Физика", "Механика", "Кинематика",
    QDate(2026, 12, 31) };
const SittingStart started { "Иванов", "Пётр", "Физика", "Механика", "Кинематика", 3, 2, "plan", 0,
    0 };
const int waitMs = 2000;

// A spool file as an earlier version of the program made it, with one kept row.
void writeOldSpool(const QString &file, const QString &dataKey)
{
    const QString name = QUuid::createUuid().toString();
    {
        // The inner block destroys the connection object and its query before removeDatabase,
        // which otherwise warns that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        QVERIFY(db.open());
        QSqlQuery q(db);
        // This table has no column for a sitting, so its row can reach res only by itself, with no
        // sitting to mark.
        QVERIFY(q.exec("create table spool (id integer primary key, datadir text not null, "
                       "sirname text, name text, mark text, predmet text, tema text, nazvanie "
                       "text, datetest date, token text not null unique)"));
        QVERIFY(q.prepare("insert into spool (datadir, sirname, name, mark, predmet, tema, "
                          "nazvanie, datetest, token) values (?, 'Петров', 'Иван', '5', "
                          "'Физика', 'Механика', 'Кинематика', '2026-12-30', ?)"));
        q.addBindValue(dataKey);
        q.addBindValue(QUuid::createUuid().toString(QUuid::WithoutBraces));
        QVERIFY(q.exec());
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

using Store = std::function<void(SittingStore &, const QString &uuid)>;

} // namespace

// Lets QTest carry a std::function in a data column. The macro specializes a template, so it has
// to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Store)

class TestSittingSpool : public QObject
{
    Q_OBJECT

private slots:
    // Rows added here are global: each test function runs once per engine row, and init reads the
    // row's onServer.
    void initTestCase_data() { addEngineRows(); }

    void init()
    {
        QFETCH_GLOBAL(bool, onServer);
        dir = std::make_unique<DataDir>(engineOf(onServer));
        dir->addSittingTables();
        // A new folder name for each run keeps rows of one test out of the next. The folder itself
        // is not created here, so a test that writes the file beforehand must make it first.
        spoolFile = home.filePath(QUuid::createUuid().toString(QUuid::Id128) + "/spool.db");
    }

    // Runs once the test function has returned, so its Database and store are gone before their
    // data directory is.
    void cleanup() { dir.reset(); }

    void keptWithItsFinishAndStoredOnce()
    {
        Database db(dir->data());
        SittingStore store(db);
        const QString uuid = refusedFinish(store);
        ResultSpool spool(dir->data(), spoolFile);
        spool.keep(finishedRow, uuid);
        spool.keep(finishedRow, uuid); // a second try of the same finish is kept once
        QCOMPARE(keptRows(), 1);
        // Still refused: the move stores nothing, and the row stays kept.
        QVERIFY(!engineError([&] { spool.storeKept(waitMs); }).isEmpty());
        QCOMPARE(keptRows(), 1);
        // in_res stays 0 while the row is only in the spool, so a recovery would still find the
        // sitting.
        QCOMPARE(
            dir->rows("sitting", "select in_res from sitting"), (QList<QStringList> { { "0" } }));
        dir->allowResults();

        // storeKept returns how many rows it stored in res, so the second call, with nothing left
        // to move, gives 0.
        QCOMPARE(spool.storeKept(waitMs), 1);
        QCOMPARE(spool.storeKept(waitMs), 0);
        QVERIFY(!spool.holdsRows());
        QCOMPARE(dir->results().size(), 1);
        QCOMPARE(dir->results().value(0).value(2), finishedRow.mark);
        QCOMPARE(dir->rows("sitting", "select state, grade, in_res from sitting"),
            (QList<QStringList> { { "finished", finishedRow.mark, "1" } }));
        // Where res keys its rows by a token, the row's is its sitting's uuid.
        if (const QString token = Database(dir->data()).dialect().resultToken(); !token.isEmpty())
            QCOMPARE(dir->rows("res", "select " + token + " from res"),
                (QList<QStringList> { { uuid } }));
    }

    void storedMeanwhileIsNotStoredAgain_data()
    {
        QTest::addColumn<Store>("storeMeanwhile");
        QTest::newRow("a second finish") << Store(
            [](SittingStore &store, const QString &uuid) { store.finish(uuid, finishedRow); });
        // Ignores the uuid it is given and finds the sitting through unstoredResults, as a
        // recovery that knows nothing of the spool would.
        QTest::newRow("recovered from the sitting")
            << Store([](SittingStore &store, const QString &) {
                   const QList<UnstoredResult> unstored = store.unstoredResults();
                   QCOMPARE(unstored.size(), 1);
                   QVERIFY(store.storeResult(unstored[0].uuid, unstored[0].row));
               });
    }

    void storedMeanwhileIsNotStoredAgain()
    {
        QFETCH(Store, storeMeanwhile);
        Database db(dir->data());
        SittingStore store(db);
        const QString uuid = refusedFinish(store);
        ResultSpool spool(dir->data(), spoolFile);
        spool.keep(finishedRow, uuid);
        dir->allowResults();
        storeMeanwhile(store, uuid);

        // 0 counts rows newly stored, not rows cleared: res already has this sitting's row, yet
        // the spool must still let go of its copy.
        QCOMPARE(spool.storeKept(waitMs), 0);
        QVERIFY(!spool.holdsRows());
        QCOMPARE(dir->results().size(), 1);
    }

    void rowsTheSpoolFileCannotTakeGoStraightToResOnce()
    {
        Database db(dir->data());
        SittingStore store(db);
        const QString uuid = refusedFinish(store);
        // SQLite cannot open a folder as a database, so keep fails, but the row must survive that
        // failure.
        QDir().mkpath(spoolFile); // a folder where the spool file would be
        ResultSpool spool(dir->data(), spoolFile);
        QVERIFY(!engineError([&] { spool.keep(finishedRow, uuid); }).isEmpty());
        QVERIFY(spool.holdsRows()); // in memory
        dir->allowResults();

        QCOMPARE(spool.storeKept(waitMs), 1);
        // With the folder gone the spool file can be made again, so the 0 that follows shows the
        // row was dropped from memory and did not merely fail to move.
        QVERIFY(QDir(spoolFile).removeRecursively());
        QCOMPARE(spool.storeKept(waitMs), 0);
        store.finish(uuid, finishedRow);
        QCOMPARE(dir->results().size(), 1);
        QCOMPARE(
            dir->rows("sitting", "select in_res from sitting"), (QList<QStringList> { { "1" } }));
    }

    void oldSpoolFileTakesSittingsAndMovesItsOwnRows()
    {
        // SQLite creates a missing file but not its folder.
        QDir().mkpath(QFileInfo(spoolFile).path());
        // The old row is filed under the canonical path of the data directory; the 2 moved below
        // show that the spool takes it as this directory's own.
        writeOldSpool(spoolFile, QFileInfo(dir->data()).canonicalFilePath());
        Database db(dir->data());
        SittingStore store(db);
        const QString uuid = refusedFinish(store);
        ResultSpool spool(dir->data(), spoolFile);
        spool.keep(finishedRow, uuid);
        QCOMPARE(keptRows(), 2);
        dir->allowResults();

        QCOMPARE(spool.storeKept(waitMs), 2);
        QCOMPARE(spool.storeKept(waitMs), 0);
        QCOMPARE(dir->results().size(), 2);
        QCOMPARE(dir->results().value(0).value(0), QStringLiteral("Петров"));
        // One row only, as the old spool row belongs to no sitting.
        QCOMPARE(
            dir->rows("sitting", "select in_res from sitting"), (QList<QStringList> { { "1" } }));
    }

private:
    // Returns the text of the Failure that fn throws, or an empty string when it throws none, so
    // callers test for a refusal with isEmpty. Other exceptions pass through.
    template <typename Fn> static QString engineError(Fn fn)
    {
        try {
            fn();
        } catch (const Failure &e) {
            return e.text();
        }
        return {};
    }

    // A sitting whose finish res refuses: finished, its row still to come.
    QString refusedFinish(SittingStore &store)
    {
        const QString uuid = store.begin(started);
        // Refusal stays on after the return, so a caller must call allowResults before any row can
        // be stored. The sitting is begun before it.
        dir->refuseResults();
        // qFatal stands in for QVERIFY, whose bare return does not compile in a function that
        // returns a value.
        if (engineError([&] { store.finish(uuid, finishedRow); }).isEmpty())
            qFatal("res took the row it should refuse");
        return uuid;
    }

    int keptRows() const
    {
        const QString name = QUuid::createUuid().toString();
        // Stays -1 when the file does not open or has no spool table, which keeps that apart from
        // an empty spool's 0.
        int rows = -1;
        {
            // A connection of its own sees only what the spool has committed to the file, not rows
            // it holds in memory.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(spoolFile);
            if (db.open()) {
                QSqlQuery q(db);
                if (q.exec("select count(*) from spool") && q.next())
                    rows = q.value(0).toInt();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        return rows;
    }

    // Lives as long as the test object and removes the spool folders of all runs at the end.
    QTemporaryDir home;
    QString spoolFile;
    std::unique_ptr<DataDir> dir;
};

QTEST_GUILESS_MAIN(TestSittingSpool)
#include "tst_sittingspool.moc"
