// Items made on several threads and handed out in their order: every item once, in order,
// whatever item takes longest; never more than the allowed number made ahead; a failure
// met at its own item, after every item before it.
#include "testdb/readahead.h"

#include <QTest>
#include <atomic>
#include <stdexcept>

class TestReadAhead : public QObject
{
    Q_OBJECT

private slots:
    void handsOutInOrder_data();
    void handsOutInOrder();
};

void TestReadAhead::handsOutInOrder_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("ahead");
    QTest::addColumn<int>("failing"); // the item whose making throws; -1 for none

    QTest::newRow("one thread, one ahead") << 20 << 1 << 1 << -1;
    QTest::newRow("more threads than items") << 3 << 8 << 64 << -1;
    QTest::newRow("slow early items, fewer ahead than threads") << 200 << 4 << 2 << -1;
    QTest::newRow("slow early items, many ahead") << 200 << 4 << 16 << -1;
    QTest::newRow("no items") << 0 << 4 << 8 << -1;
    QTest::newRow("failure in the middle") << 50 << 4 << 8 << 17;
    QTest::newRow("failure of the first") << 10 << 4 << 4 << 0;
    QTest::newRow("failure of the last") << 10 << 3 << 4 << 9;
}

void TestReadAhead::handsOutInOrder()
{
    QFETCH(int, count);
    QFETCH(int, threads);
    QFETCH(int, ahead);
    QFETCH(int, failing);

    // Counted before each take, so never behind the items that the reader has handed out.
    std::atomic<int> takes { 0 };
    std::atomic<int> tooFarAhead { -1 };
    const auto make = [&](qsizetype i) {
        if (i >= takes.load() + ahead)
            tooFarAhead.store(int(i));
        // Every third item slow: the ones after it are made first.
        if (i % 3 == 0)
            QThread::usleep(2000);
        if (i == failing)
            throw std::runtime_error("item " + std::to_string(i));
        return QString::number(i * i);
    };

    int handedOut = 0;
    {
        ReadAhead<QString> items(count, threads, ahead, make);
        for (int i = 0; i < count; ++i) {
            ++takes;
            try {
                QCOMPARE(items.take(), QString::number(i * i));
                ++handedOut;
            } catch (const std::runtime_error &error) {
                QCOMPARE(i, failing);
                QCOMPARE(QString::fromStdString(error.what()), QStringLiteral("item %1").arg(i));
                break; // the items still being made are let go
            }
        }
    }
    QCOMPARE(handedOut, failing < 0 ? count : failing);
    QCOMPARE(tooFarAhead.load(), -1);
}

QTEST_GUILESS_MAIN(TestReadAhead)
#include "tst_readahead.moc"
