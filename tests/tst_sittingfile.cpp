// sitting.db as the program opens it, on real files: a write-ahead log, flushed once a commit,
// where res keeps the sittings whose rows it holds, and the journal that commits with res
// where res does not keep them yet. A finish whose two commits a stop has parted, in either order,
// and a sitting finished before res kept them, are each stored once.
#include "catalogue/database.h"
#include "catalogue/sittingstore.h"
#include "common/failure.h"
#include "support/fixture.h"

#include <QTest>
#include <memory>

namespace {

const ResultRow finishedRow { "Иванов", "Пётр", "4", "Физика", "Механика", "Кинематика",
    QDate(2026, 12, 31) };

template <typename Fn> QString engineErrorOf(Fn fn)
{
    try {
        fn();
    } catch (const DatabaseError &e) {
        return e.text();
    }
    return {};
}

// The journal mode that a connection of its own reads from the file.
QString journalOf(const DataDir &dir)
{
    return dir.rows("sitting", "pragma journal_mode")[0][0];
}

} // namespace

class TestSittingFile : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        dir = std::make_unique<DataDir>();
        testId = dir->addSimpleTest("Физика", "Механика", "Кинематика", 3);
        dir->addSittingTables();
    }
    void cleanup() { dir.reset(); }

    void theProgramKeepsALogWhereResKeepsTheSittings_data();
    void theProgramKeepsALogWhereResKeepsTheSittings();
    void aFinishPartedByAStopIsStoredOnce_data();
    void aFinishPartedByAStopIsStoredOnce();
    void sittingsStoredBeforeResKeptThemAreNotStoredAgain();

private:
    // A sitting begun by the program, as its uuid.
    QString begun(const QString &surname)
    {
        Database db(dir->data());
        SittingStore store(db);
        return store.begin({ surname, "Пётр", "Физика", "Механика", "Кинематика", testId, 3,
            "1 2 3|0 0 0", 0, 0 });
    }
    // The rows that `testdb recover` stores: the finished sittings whose row res lacks.
    QStringList recovered()
    {
        Database db(dir->data());
        SittingStore store(db);
        QStringList stored;
        for (const UnstoredResult &unstored : store.unstoredResults())
            if (store.storeResult(unstored.uuid, unstored.row))
                stored << unstored.row.sirname;
        return stored;
    }

    std::unique_ptr<DataDir> dir;
    int testId = 0;
};

void TestSittingFile::theProgramKeepsALogWhereResKeepsTheSittings_data()
{
    QTest::addColumn<bool>("resKeepsSittings");
    QTest::newRow("res keeps the sittings") << true;
    // A data directory whose sitting.db came before: the journal commits the finish with res.
    QTest::newRow("res made before it kept them") << false;
}

// Either way a finish whose row res refuses is kept for the spool and `testdb recover`.
void TestSittingFile::theProgramKeepsALogWhereResKeepsTheSittings()
{
    QFETCH(bool, resKeepsSittings);
    if (!resKeepsSittings)
        dir->exec("res", "drop table res_sitting");
    const QString uuid = begun("Иванов");
    QCOMPARE(journalOf(*dir) == QLatin1String("wal"), resKeepsSittings);

    dir->refuseResults();
    {
        Database db(dir->data());
        QVERIFY(!engineErrorOf([&] { SittingStore(db).finish(uuid, finishedRow); }).isEmpty());
    }
    QCOMPARE(dir->rows("sitting", "select state, in_res from sitting"),
        (QList<QStringList> { { "finished", "0" } }));
    dir->allowResults();
    QCOMPARE(recovered(), QStringList { "Иванов" });
    QCOMPARE(recovered(), QStringList());
    QCOMPARE(dir->results().size(), 1);
}

void TestSittingFile::aFinishPartedByAStopIsStoredOnce_data()
{
    QTest::addColumn<bool>("resCommitted");
    // The log commits first: a stop before res commits leaves the sitting finished and marked.
    QTest::newRow("the sitting's commit alone") << false;
    // The sitting's commit lost at a power cut, res's kept.
    QTest::newRow("res's commit alone") << true;
}

void TestSittingFile::aFinishPartedByAStopIsStoredOnce()
{
    QFETCH(bool, resCommitted);
    const QString uuid = begun("Иванов");
    if (resCommitted) {
        Database db(dir->data());
        QVERIFY(SittingStore(db).storeResult(uuid, finishedRow));
        dir->exec("sitting", "update sitting set state = 'running', in_res = 0");
    } else {
        dir->exec("sitting",
            "update sitting set state = 'finished', finished = '2026-12-31T10:00:00.000Z', "
            "grade = '4', in_res = 1");
    }

    QCOMPARE(recovered(), resCommitted ? QStringList() : QStringList { "Иванов" });
    if (resCommitted) {
        Database db(dir->data());
        SittingStore store(db);
        store.finish(uuid, finishedRow); // the test resumed and finished again
    }
    QCOMPARE(recovered(), QStringList());
    QCOMPARE(dir->results().size(), 1);
    QCOMPARE(dir->rows("sitting", "select state, in_res from sitting"),
        (QList<QStringList> { { "finished", "1" } }));
}

// A data directory whose sitting.db came before res kept the sittings, as testdb upgrade finds
// it: the sitting file committed with res, and in_res told the stored ones.
void TestSittingFile::sittingsStoredBeforeResKeptThemAreNotStoredAgain()
{
    dir->exec("res", "drop table res_sitting");
    const QString stored = begun("Сохранён");
    begun("Отказан");
    dir->exec("sitting",
        "update sitting set state = 'finished', finished = '2026-12-31T10:00:00.000Z', "
        "grade = '4', in_res = (uuid = ?)",
        { stored });

    QVERIFY(Database::addResSittings(dir->data()));
    QVERIFY(!Database::addResSittings(dir->data()));
    QCOMPARE(recovered(), QStringList { "Отказан" });
    QCOMPARE(recovered(), QStringList());
    QCOMPARE(journalOf(*dir), QStringLiteral("wal"));
}

QTEST_MAIN(TestSittingFile)
#include "tst_sittingfile.moc"
