// What each engine's dialect does its own way, on a real data directory of each engine: its
// times sort as the times do, whatever wrote them; a result with a token is stored once where
// res keys its rows by one.
#include "catalogue/database.h"
#include "catalogue/dialect.h"
#include "catalogue/resultrow.h"
#include "support/engines.h"
#include "support/fixture.h"
#include "support/pgcluster.h"

#include <QSqlQuery>
#include <QTest>
#include <memory>

namespace {

const ResultRow finishedRow { "Иванов", "Пётр", "4", "Физика", "Механика", "Кинематика",
    QDate(2026, 12, 31) };

} // namespace

class TestDialect : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data() { addEngineRows(); }

    void init()
    {
        QFETCH_GLOBAL(bool, onServer);
        dir = std::make_unique<DataDir>(engineOf(onServer));
        dir->addSittingTables();
        db = std::make_unique<Database>(dir->data());
    }

    void cleanup()
    {
        db.reset();
        dir.reset();
    }

    // A running sitting is judged interrupted by comparing the time its PC wrote with the
    // engine's "a while ago": the times that the program binds, the engine's own now and the
    // moment before it must order as the times do, and read back as they were written.
    void timesSortAsTheyHappen()
    {
        const Dialect &dialect = db->dialect();
        const QDateTime now = dialect.now(*db);
        QVERIFY2(qAbs(now.secsTo(QDateTime::currentDateTimeUtc())) < 5,
            qPrintable(now.toString(Qt::ISODateWithMs)));
        const QList<QPair<QString, QDateTime>> written { { "long ago", now.addSecs(-3600) },
            { "40 s ago", now.addSecs(-40).addMSecs(-1) }, { "20 s ago", now.addSecs(-20) },
            { "in a minute", now.addSecs(60).addMSecs(7) } };
        for (const auto &[who, at] : written)
            dir->exec("sitting", "insert into sitting_action (at, who, action) values (?, ?, 'x')",
                { dialect.timeValue(at), who });
        dir->exec("sitting",
            "insert into sitting_action (at, who, action) values (" + dialect.nowSql()
                + ", 'now', 'x')");
        QCOMPARE(
            whoseTimes("at < " + dialect.agoSql(30)), (QStringList { "long ago", "40 s ago" }));
        QCOMPARE(whoseTimes("at >= " + dialect.agoSql(30) + " and at <= " + dialect.nowSql()),
            (QStringList { "20 s ago", "now" }));
        QCOMPARE(whoseTimes("at > " + dialect.nowSql()), QStringList { "in a minute" });
        for (const auto &[who, at] : written)
            QCOMPARE(timeOf(who), at);
    }

    // Kept and stored again, as after a lost reply or a move killed halfway.
    void tokenStoresAResultOnceWhereResKeysByIt()
    {
        const QString token = QStringLiteral("8d3c0f2e-6a4b-4c1d-9e2f-0a1b2c3d4e5f");
        const bool keyed = !db->dialect().resultToken().isEmpty();
        QVERIFY(storeResultRow(*db, finishedRow, token));
        QCOMPARE(storeResultRow(*db, finishedRow, token), !keyed);
        QVERIFY(storeResultRow(*db, finishedRow));
        QCOMPARE(dir->results().size(), keyed ? 2 : 3);
        if (keyed)
            QCOMPARE(dir->rows("res",
                         "select count(*) from res where " + db->dialect().resultToken() + " = '"
                             + token + "'"),
                QList<QStringList> { { "1" } });
    }

private:
    // Who wrote the times of sitting_action that the condition holds for, oldest first.
    QStringList whoseTimes(const QString &condition) const
    {
        QStringList who;
        for (const QStringList &row : dir->rows(
                 "sitting", "select who from sitting_action where " + condition + " order by at"))
            who << row.value(0);
        return who;
    }

    QDateTime timeOf(const QString &who) const
    {
        QSqlQuery query
            = db->runBound(QStringLiteral("select at from sitting_action where who = ?"), { who },
                Database::Rerun::Allowed);
        if (!query.next())
            qFatal("no time of %s", qPrintable(who));
        const QDateTime at = Dialect::timeOf(query.value(0));
        db->finishRead(query);
        return at;
    }

    std::unique_ptr<DataDir> dir;
    std::unique_ptr<Database> db;
};

QTEST_GUILESS_MAIN(TestDialect)
#include "tst_dialect.moc"
