// A label that sizes itself to its text takes the size that Qt's own label gives the same text,
// on one line or wrapped within its width, whatever the text holds; and a text set again in
// another font is measured in that font.
#include "app/widgets.h"

#include <QFont>
#include <QLineEdit>
#include <QTest>

namespace {

constexpr int wrapWidth = 200;

QFont windowLikeFont(int pixelSize)
{
    QFont font;
    font.setPixelSize(pixelSize);
    font.setBold(true);
    return font;
}

const QString longQuestion
    = QStringLiteral("Как называется уменьшенное изображение земной поверхности на плоскости?");

// What QLabel itself asks for the text set after another: its hint unwrapped, or its height
// for the width once the text is wider than the width.
QSize qtLabelSize(QWidget *parent, const QString &before, const QString &text, int width,
    QWidget *buddy = nullptr)
{
    QLabel reference(before, parent);
    reference.setBuddy(buddy);
    reference.setText(text);
    if (width == 0 || reference.sizeHint().width() <= width)
        return reference.sizeHint();
    reference.setWordWrap(true);
    return { width, reference.heightForWidth(width) };
}

} // namespace

class TestAutoLabel : public QObject
{
    Q_OBJECT

private slots:
    void sizeOfText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("buddy");
        QTest::newRow("short") << QStringLiteral("Вопрос 17") << 0 << false;
        QTest::newRow("empty") << QString() << 0 << false;
        QTest::newRow("two lines") << QStringLiteral("Первая\nвторая строка") << 0 << false;
        QTest::newRow("tab") << QStringLiteral("Номер\tответа") << 0 << false;
        QTest::newRow("right to left") << QStringLiteral("שאלה ראשונה") << 0 << false;
        QTest::newRow("rich text") << QStringLiteral("<b>Жирный</b> ответ") << 0 << false;
        QTest::newRow("mnemonic") << QStringLiteral("&Ответ") << 0 << true;
        QTest::newRow("fits its width") << QStringLiteral("Вопрос 17") << wrapWidth << false;
        QTest::newRow("wraps") << longQuestion << wrapWidth << false;
        QTest::newRow("wrapped rich text")
            << QStringLiteral("<i>%1</i>").arg(longQuestion) << wrapWidth << false;
    }

    void sizeOfText()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(bool, buddy);
        QWidget parent;
        parent.setFont(windowLikeFont(11));
        QLineEdit field(&parent);
        auto *label = new AutoLabel(&parent);
        if (buddy)
            label->setBuddy(&field);
        label->move(10, 40);
        if (width > 0)
            label->wrapWithin(width, AutoLabel::Grow::Down);
        // After a long text, so that one that follows it unwraps.
        label->setText(longQuestion);
        label->setText(text);
        QCOMPARE(label->size(),
            qtLabelSize(&parent, longQuestion, text, width, buddy ? &field : nullptr));
        QCOMPARE(label->pos(), QPoint(10, 40));
    }

    // A wrapped question grows about its line, up as much as down.
    void wrapsAboutItsLine()
    {
        QWidget parent;
        parent.setFont(windowLikeFont(11));
        auto *label = new AutoLabel(&parent);
        label->move(10, 100);
        label->setText(QStringLiteral("Вопрос"));
        const int lineHeight = label->height();
        label->wrapWithin(wrapWidth, AutoLabel::Grow::UpAndDown);
        label->setText(longQuestion);
        QVERIFY(label->height() > lineHeight);
        QCOMPARE(label->width(), wrapWidth);
        QCOMPARE(label->y(), 100 - (label->height() - lineHeight) / 2);
        label->setText(QStringLiteral("Вопрос"));
        QCOMPARE(label->geometry(), QRect(QPoint(10, 100), QSize(label->width(), lineHeight)));
    }

    // The same text set again after the font changed, or after its text was changed past it,
    // takes the size that Qt's own label gives it now.
    void sameTextMeasuredAnew()
    {
        const QString text = QStringLiteral("На текущий вопрос");
        QWidget parent;
        parent.setFont(windowLikeFont(11));
        auto *label = new AutoLabel(&parent);
        label->setText(text);
        const QSize small = label->size();
        parent.setFont(windowLikeFont(22));
        label->setText(text);
        QVERIFY(label->width() > small.width());
        QCOMPARE(label->size(), qtLabelSize(&parent, text, text, 0));

        static_cast<QLabel *>(label)->setText(QStringLiteral("Н"));
        label->setText(text);
        QCOMPARE(label->size(), qtLabelSize(&parent, text, text, 0));
    }
};

QTEST_MAIN(TestAutoLabel)
#include "tst_autolabel.moc"
