#include "run/gradetext.h"

#include <QLocale>
#include <QTest>

// The grade and the numbers of the test view as text, in the user's locale.
class TestGradeText : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { QLocale::setDefault(QLocale::c()); }
    void grade_data();
    void grade();
    void gradeIsTheNearestDouble();
    void limit_data();
    void limit();
};

void TestGradeText::grade_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("right");
    QTest::addColumn<int>("questions");
    QTest::addColumn<QString>("text");

    QTest::newRow("2 of 3") << "ru_RU" << 2 << 3 << "3,33333333333333";
    QTest::newRow("10 of 11") << "ru_RU" << 10 << 11 << "4,54545454545455";
    QTest::newRow("1 of 2") << "ru_RU" << 1 << 2 << "2,5";
    QTest::newRow("3 of 4") << "ru_RU" << 3 << 4 << "3,75";
    QTest::newRow("3 of 5") << "ru_RU" << 3 << 5 << "3";
    QTest::newRow("all right") << "ru_RU" << 7 << 7 << "5";
    QTest::newRow("none right") << "ru_RU" << 0 << 9 << "0";
    QTest::newRow("2 of 10") << "ru_RU" << 2 << 10 << "1";
    QTest::newRow("1 of 100") << "ru_RU" << 1 << 100 << "0,05";
    QTest::newRow("point separator") << "en_US" << 1 << 2 << "2.5";
    QTest::newRow("plain digits") << "ar_EG" << 1 << 2 << QStringLiteral("2\u066B5");
}

void TestGradeText::grade()
{
    QFETCH(QString, locale);
    QFETCH(int, right);
    QFETCH(int, questions);
    QFETCH(QString, text);
    QLocale::setDefault(QLocale(locale));
    QCOMPARE(numberText(gradeOf(right, questions)), text);
}

// Dividing first and multiplying after lands on the neighbouring double for 10 of 11.
void TestGradeText::gradeIsTheNearestDouble()
{
    QCOMPARE(gradeOf(10, 11), 50.0 / 11.0);
    QVERIFY(gradeOf(10, 11) != 10.0 / 11.0 * 5.0);
    for (int questions = 1; questions <= 100; ++questions)
        for (int right = 0; right <= questions; ++right)
            QCOMPARE(gradeOf(right, questions), double(5 * right) / questions);
}

void TestGradeText::limit_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");

    QTest::newRow("15 seconds") << "ru_RU" << 15.0 << "15";
    QTest::newRow("no group separator") << "ru_RU" << 1500.0 << "1500";
    QTest::newRow("largest limit") << "ru_RU" << 2147483647.0 << "2147483647";
    QTest::newRow("negative") << "ru_RU" << -15.0 << "-15";
    QTest::newRow("zero") << "ru_RU" << 0.0 << "0";
    // A countdown must read back as an integer in every locale.
    QTest::newRow("plain minus") << "sv_SE" << -15.0 << "-15";
    QTest::newRow("ASCII digits") << "ar_EG" << 1500.0 << "1500";
}

void TestGradeText::limit()
{
    QFETCH(QString, locale);
    QFETCH(double, value);
    QFETCH(QString, text);
    QLocale::setDefault(QLocale(locale));
    QCOMPARE(numberText(value), text);
}

QTEST_GUILESS_MAIN(TestGradeText)
#include "tst_gradetext.moc"
