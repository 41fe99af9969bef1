// Several copies of the program on one data directory: one scrolls the results grid of a
// large res while the others store their results, and then stores its own.
#include "copies/bulkdata.h"
#include "copies/copyprocess.h"
#include "support/fixture.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <memory>
#include <vector>

namespace {

constexpr int largeRes = 200000;
constexpr int viewSeconds
    = 6; // long enough for the others to store meanwhile, even on a busy two-core machine
const QByteArray noLimits = "0\r\n15\r\n0\r\n45\r\n1\r\n";

} // namespace

class TestTwoCopies : public QObject
{
    Q_OBJECT

private slots:
    void storingWhileAnotherCopyScrolls_data()
    {
        QTest::addColumn<int>("completers");
        QTest::newRow("one copy stores") << 1;
        QTest::newRow("three copies store at once") << 3;
    }

    void storingWhileAnotherCopyScrolls()
    {
        QFETCH(int, completers);
        DataDir dir;
        dir.addSimpleTest("Физика", "Механика", "Кинематика", 1);
        dir.writeOptions(noLimits);
        bulk::appendResults(dir.data(), largeRes);

        Copy viewer({ "view", dir.data(), QString::number(viewSeconds) });
        QVERIFY2(!viewer.waitForLine("showing").isEmpty(), qPrintable(viewer.lines().join('\n')));
        QVERIFY(!viewer.waitForLine("row " + QString::number(largeRes - 1)).isEmpty());

        std::vector<std::unique_ptr<Copy>> storers;
        for (int i = 0; i < completers; ++i)
            storers.push_back(std::make_unique<Copy>(
                QStringList { "complete", dir.data(), QStringLiteral("Копия %1").arg(i + 1) }));
        for (auto &storer : storers) {
            QCOMPARE(storer->finish(), 0);
            QCOMPARE(storer->linesStartingWith("message"), QStringList());
            QCOMPARE(storer->linesStartingWith("stored"), QStringList { "stored" });
        }
        // They did not wait for the viewer: it was still scrolling when they had stored.
        viewer.catchUp();
        QVERIFY(viewer.linesStartingWith("scrolled").isEmpty());

        QCOMPARE(viewer.finish(), 0);
        QCOMPARE(viewer.linesStartingWith("message"), QStringList());
        QCOMPARE(viewer.lines().mid(0, 3),
            (QStringList { QStringLiteral("showing %1").arg(largeRes),
                QStringLiteral("row %1 %2")
                    .arg(largeRes / 2)
                    .arg(bulk::surnameOf(largeRes / 2 + 1)),
                QStringLiteral("row %1 %2").arg(largeRes - 1).arg(bulk::surnameOf(largeRes)) }));
        const QString scrolled = viewer.waitForLine("scrolled");
        QVERIFY2(scrolled.section(' ', 1).toInt() > 10, qPrintable(scrolled));
        QCOMPARE(viewer.linesStartingWith("stored"), QStringList { "stored" });
        // Its grid, reopened by its own completion, lists every row of every copy.
        QCOMPARE(viewer.linesStartingWith("rows"),
            QStringList { QStringLiteral("rows %1").arg(largeRes + completers + 1) });

        QStringList expected;
        for (int i = 0; i < completers; ++i)
            expected << QStringLiteral("Копия %1").arg(i + 1);
        expected << QStringLiteral("Просмотр");
        const auto stored = dir.rows("res",
            "select Sirname, Name, Mark from res where rowid > " + QString::number(largeRes)
                + " order by Sirname");
        QStringList surnames;
        for (const QStringList &row : stored) {
            QCOMPARE(row.mid(1), (QStringList { "Копия", "0" }));
            surnames << row[0];
        }
        expected.sort();
        QCOMPARE(surnames, expected);
    }
};

QTEST_GUILESS_MAIN(TestTwoCopies)
#include "tst_twocopies.moc"
