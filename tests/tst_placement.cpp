#include "run/placement.h"

#include <QTest>

// Where the three answers of a question stand for every draw of the right position and the
// swap, and when nothing may be shown.
class TestPlacement : public QObject
{
    Q_OBJECT

private slots:
    void arrangement_data();
    void arrangement();
    void everyDrawGivesADifferentArrangement_data();
    void everyDrawGivesADifferentArrangement();
    void noArrangementOutsideTheStoredPositions_data();
    void noArrangementOutsideTheStoredPositions();
};

namespace {

const QString a1 = QStringLiteral("первый");
const QString a2 = QStringLiteral("второй");
const QString a3 = QStringLiteral("третий");

} // namespace

void TestPlacement::arrangement_data()
{
    QTest::addColumn<int>("rightpos");
    QTest::addColumn<int>("wrightstored");
    QTest::addColumn<int>("swapflag");
    QTest::addColumn<QString>("var1");
    QTest::addColumn<QString>("var2");
    QTest::addColumn<QString>("var3");

    const QString stored[] = { a1, a2, a3 };
    // rightpos, wrightstored, swapflag, then the stored numbers shown at positions 1, 2, 3.
    const int table[18][6] = {
        { 1, 1, 0, 1, 2, 3 },
        { 1, 1, 1, 1, 3, 2 },
        { 1, 2, 0, 2, 1, 3 },
        { 1, 2, 1, 2, 3, 1 },
        { 1, 3, 0, 3, 1, 2 },
        { 1, 3, 1, 3, 2, 1 },
        { 2, 1, 0, 2, 1, 3 },
        { 2, 1, 1, 3, 1, 2 },
        { 2, 2, 0, 1, 2, 3 },
        { 2, 2, 1, 3, 2, 1 },
        { 2, 3, 0, 1, 3, 2 },
        { 2, 3, 1, 2, 3, 1 },
        { 3, 1, 0, 3, 2, 1 },
        { 3, 1, 1, 2, 3, 1 },
        { 3, 2, 0, 3, 1, 2 },
        { 3, 2, 1, 1, 3, 2 },
        { 3, 3, 0, 2, 1, 3 },
        { 3, 3, 1, 1, 2, 3 },
    };
    for (const auto &row : table)
        QTest::addRow("right at %d, stored %d, swap %d", row[0], row[1], row[2])
            << row[0] << row[1] << row[2] << stored[row[3] - 1] << stored[row[4] - 1]
            << stored[row[5] - 1];
}

void TestPlacement::arrangement()
{
    QFETCH(int, rightpos);
    QFETCH(int, wrightstored);
    QFETCH(int, swapflag);
    QFETCH(QString, var1);
    QFETCH(QString, var2);
    QFETCH(QString, var3);

    const auto shown = placeAnswers(rightpos, wrightstored, swapflag, a1, a2, a3);
    QVERIFY(shown);
    QCOMPARE((*shown)[0], var1);
    QCOMPARE((*shown)[1], var2);
    QCOMPARE((*shown)[2], var3);
}

void TestPlacement::everyDrawGivesADifferentArrangement_data()
{
    QTest::addColumn<int>("wrightstored");
    for (int stored = 1; stored <= 3; ++stored)
        QTest::addRow("right answer stored %d", stored) << stored;
}

// Uniform draws give every arrangement the same chance only if the six draws give six
// different arrangements, each with the right answer where the draw put it.
void TestPlacement::everyDrawGivesADifferentArrangement()
{
    QFETCH(int, wrightstored);
    const QString right = QList<QString> { a1, a2, a3 }[wrightstored - 1];
    QSet<QStringList> arrangements;
    for (int rightpos = 1; rightpos <= 3; ++rightpos) {
        for (int swapflag = 0; swapflag <= 1; ++swapflag) {
            const auto shown = placeAnswers(rightpos, wrightstored, swapflag, a1, a2, a3);
            QVERIFY(shown);
            QCOMPARE((*shown)[rightpos - 1], right);
            arrangements.insert(QStringList((*shown).begin(), (*shown).end()));
        }
    }
    QCOMPARE(arrangements.size(), 6);
}

void TestPlacement::noArrangementOutsideTheStoredPositions_data()
{
    QTest::addColumn<int>("rightpos");
    QTest::addColumn<int>("wrightstored");
    QTest::addColumn<int>("swapflag");
    QTest::newRow("stored 0") << 2 << 0 << 0;
    QTest::newRow("stored 4") << 1 << 4 << 1;
    QTest::newRow("stored -1") << 3 << -1 << 0;
    QTest::newRow("position 0") << 0 << 2 << 0;
    QTest::newRow("position 4") << 4 << 2 << 1;
    QTest::newRow("swap 2") << 1 << 2 << 2;
}

void TestPlacement::noArrangementOutsideTheStoredPositions()
{
    QFETCH(int, rightpos);
    QFETCH(int, wrightstored);
    QFETCH(int, swapflag);
    QVERIFY(!placeAnswers(rightpos, wrightstored, swapflag, a1, a2, a3));
}

QTEST_GUILESS_MAIN(TestPlacement)
#include "tst_placement.moc"
