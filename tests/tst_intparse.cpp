// The program's one text-to-integer conversion: which texts are integers, their values, and
// the error text of those that are not.

#include "common/failure.h"
#include "common/intparse.h"

#include <QTest>
#include <limits>
#include <optional>

class TestIntParse : public QObject
{
    Q_OBJECT

private slots:
    void conversion_data();
    void conversion();
};

void TestIntParse::conversion_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<qint32>>("expected");

    const auto integer = [](qint32 v) { return std::optional<qint32>(v); };
    const std::optional<qint32> none;
    const auto max = std::numeric_limits<qint32>::max();
    const auto min = std::numeric_limits<qint32>::min();

    QTest::newRow("one") << "1" << integer(1);
    QTest::newRow("zero") << "0" << integer(0);
    QTest::newRow("minus zero") << "-0" << integer(0);
    QTest::newRow("plus sign") << "+7" << integer(7);
    QTest::newRow("leading blank") << " 7" << integer(7);
    QTest::newRow("blanks and minus") << "  -12" << integer(-12);
    QTest::newRow("many leading zeros") << "000000000000000000042" << integer(42);
    QTest::newRow("largest") << "2147483647" << integer(max);
    QTest::newRow("smallest") << "-2147483648" << integer(min);
    QTest::newRow("trailing blank") << "7 " << none;
    QTest::newRow("empty") << "" << none;
    QTest::newRow("blank only") << " " << none;
    QTest::newRow("letters") << "abc" << none;
    QTest::newRow("digit then letter") << "1a" << none;
    QTest::newRow("largest plus one") << "2147483648" << none;
    QTest::newRow("smallest minus one") << "-2147483649" << none;
    QTest::newRow("far too large") << "99999999999" << none;
    QTest::newRow("plus alone") << "+" << none;
    QTest::newRow("minus alone") << "-" << none;
    QTest::newRow("blank after sign") << "- 7" << none;
    QTest::newRow("two signs") << "+-7" << none;
    QTest::newRow("hexadecimal") << "0x10" << none;
    QTest::newRow("full-width digit") << QStringLiteral("１") << none;
    QTest::newRow("tab before digit") << "\t7" << none;
}

void TestIntParse::conversion()
{
    QFETCH(QString, text);
    QFETCH(std::optional<qint32>, expected);

    QCOMPARE(tryParseInteger(text), expected);
    if (expected) {
        QCOMPARE(toInteger(text), *expected);
        return;
    }
    try {
        toInteger(text);
        QFAIL("toInteger accepted a text that is not an integer");
    } catch (const ConversionError &e) {
        QCOMPARE(e.text(), QStringLiteral("'%1' is not a valid integer value").arg(text));
    }
}

QTEST_GUILESS_MAIN(TestIntParse)
#include "tst_intparse.moc"
