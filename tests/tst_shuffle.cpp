/*
 * Tests a random source and a shuffle by counting outcomes over many trials. init pins the seed
 * before each test function and each data row, so the counts come out the same on every run. The
 * tests all draw from one generator state kept behind rng, so the number of draws made so far
 * decides what the next shuffle does. clockSeedsDiffer removes the pinned source, and the
 * following init puts it back.
 */
#include "run/random.h"
#include "run/shuffle.h"

#include <QTest>
#include <map>
#include <numeric>

// The program's random draws and the shuffle of the question order.
class TestShuffle : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanupTestCase() { rng::setSeedSource({}); }
    void drawsStayInRange_data();
    void drawsStayInRange();
    void sameSeedRepeatsTheSequence();
    void clockSeedsDiffer();
    void everyQuestionReachesEveryPosition_data();
    void everyQuestionReachesEveryPosition();
    void everyOrderEquallyLikely();
    void twoQuestionsSwap();
    void onlyTheFilledPositionsMove();
};

namespace {

// The counts below are those of this seed's sequence, so after changing it check that the
// tolerances still hold.
constexpr quint64 fixedSeed = 20240517;

// order[1..n] = 1..n, with marks in order[0] and after n that must not move.
std::vector<qint32> numbered(int n, int extra = 0)
{
    // -7 is no question number, so a mark that is moved or overwritten shows. For n = 3 and extra
    // = 1 the result is -7, 1, 2, 3, -7.
    std::vector<qint32> order(n + 1 + extra, -7);
    std::iota(order.begin() + 1, order.begin() + 1 + n, 1);
    return order;
}

} // namespace

void TestShuffle::init()
{
    rng::setSeedSource([] { return fixedSeed; });
    // Restarts the sequence, so draws made by an earlier test or row do not shift this one's.
    rng::reseed();
}

void TestShuffle::drawsStayInRange_data()
{
    QTest::addColumn<int>("m");
    QTest::newRow("Random(1)") << 1;
    QTest::newRow("Random(2)") << 2;
    QTest::newRow("Random(3)") << 3;
    QTest::newRow("Random(100)") << 100;
}

// Random(m) gives every value of 0..m-1 and nothing else; Random(0) and below give 0.
void TestShuffle::drawsStayInRange()
{
    QFETCH(int, m);
    std::vector<int> seen(m, 0);
    // With 200 draws expected per value, a value missed by chance is out of the question: for m =
    // 100 that is 20000 draws.
    for (int i = 0; i < 200 * m; ++i) {
        const qint32 value = rng::Random(m);
        // Must come before the count: a failed check returns from the function, so a bad value
        // never indexes seen.
        QVERIFY2(value >= 0 && value < m, qPrintable(QString::number(value)));
        ++seen[value];
    }
    for (int value = 0; value < m; ++value)
        QVERIFY2(seen[value] > 0, qPrintable(QString::number(value)));
    QCOMPARE(rng::Random(0), 0);
    QCOMPARE(rng::Random(-5), 0);
}

void TestShuffle::sameSeedRepeatsTheSequence()
{
    std::vector<qint32> first, second;
    for (int i = 0; i < 50; ++i)
        first.push_back(rng::Random(1000));
    // The source still returns the same seed, so the next 50 draws must equal the first 50, which
    // also followed a reseed.
    rng::reseed();
    for (int i = 0; i < 50; ++i)
        second.push_back(rng::Random(1000));
    QCOMPARE(first, second);
}

// Without a fixed source, two starts get different sequences.
void TestShuffle::clockSeedsDiffer()
{
    rng::setSeedSource({});
    rng::reseed();
    std::vector<qint32> first;
    for (int i = 0; i < 20; ++i)
        first.push_back(rng::Random(1000000));
    // Keeps the two reseeds apart in time, as seeds taken within one clock tick could be equal.
    QTest::qWait(2);
    rng::reseed();
    std::vector<qint32> second;
    for (int i = 0; i < 20; ++i)
        second.push_back(rng::Random(1000000));
    QVERIFY(first != second);
}

void TestShuffle::everyQuestionReachesEveryPosition_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("trials");
    QTest::newRow("3 questions") << 3 << 6000;
    QTest::newRow("10 questions") << 10 << 20000;
    QTest::newRow("150 questions") << 150 << 30000;
}

// Each question lands at each position at about the same rate, the last question read at
// the first position too.
void TestShuffle::everyQuestionReachesEveryPosition()
{
    QFETCH(int, n);
    QFETCH(int, trials);
    // Indexed by question, then position, both from 1; row and column 0 stay unused.
    std::vector<std::vector<int>> count(n + 1, std::vector<int>(n + 1, 0));
    for (int t = 0; t < trials; ++t) {
        auto order = numbered(n);
        shuffleOrder(order, n);
        for (int position = 1; position <= n; ++position)
            ++count[order[position]][position];
    }
    // 2000 per cell for 3 and 10 questions, 200 for 150, so the tolerances allow 400 and 70 either
    // way.
    const double expected = double(trials) / n;
    // Wide enough for chance (about 5 standard deviations at 200 per cell), narrow enough
    // that a question stuck at its place or kept from one fails.
    const double tolerance = n > 20 ? 0.35 : 0.2;
    for (int question = 1; question <= n; ++question) {
        for (int position = 1; position <= n; ++position) {
            const int c = count[question][position];
            QVERIFY2(qAbs(c - expected) <= tolerance * expected,
                qPrintable(QStringLiteral("question %1 at %2: %3 times, %4 expected")
                               .arg(question)
                               .arg(position)
                               .arg(c)
                               .arg(expected)));
        }
    }
}

void TestShuffle::everyOrderEquallyLikely()
{
    std::map<std::vector<qint32>, int> orders;
    const int trials = 6000;
    for (int t = 0; t < trials; ++t) {
        auto order = numbered(3);
        shuffleOrder(order, 3);
        ++orders[order];
    }
    // An order that never came up has no entry in the map, so the loop below could not notice it;
    // 3 questions have 3! = 6 orders.
    QCOMPARE(orders.size(), std::size_t(6));
    // 1000 expected for each order, with 800 to 1200 accepted.
    for (const auto &[order, c] : orders)
        QVERIFY2(qAbs(c - trials / 6) <= trials / 6 / 5, qPrintable(QString::number(c)));
}

void TestShuffle::twoQuestionsSwap()
{
    int swapped = 0;
    const int trials = 2000;
    for (int t = 0; t < trials; ++t) {
        auto order = numbered(2);
        shuffleOrder(order, 2);
        QCOMPARE(order[1] + order[2], 3);
        swapped += order[1] == 2;
    }
    // Expects 1000 swaps and accepts 800 to 1200, so a shuffle that always swaps or never does
    // fails.
    QVERIFY2(qAbs(swapped - trials / 2) <= trials / 10, qPrintable(QString::number(swapped)));
}

void TestShuffle::onlyTheFilledPositionsMove()
{
    // 0 and 1 are the sizes with nothing to reorder; for 0 the vector holds only marks.
    for (int n : { 0, 1, 5 }) {
        auto order = numbered(n, 3);
        shuffleOrder(order, n);
        QCOMPARE(order[0], -7);
        for (std::size_t i = n + 1; i < order.size(); ++i)
            QCOMPARE(order[i], -7);
        std::vector<qint32> filled(order.begin() + 1, order.begin() + 1 + n);
        // Sorting takes the order out of the comparison, leaving a check that no question was lost
        // or doubled.
        std::sort(filled.begin(), filled.end());
        std::vector<qint32> all(n);
        std::iota(all.begin(), all.end(), 1);
        QCOMPARE(filled, all);
    }
}

QTEST_GUILESS_MAIN(TestShuffle)
#include "tst_shuffle.moc"
