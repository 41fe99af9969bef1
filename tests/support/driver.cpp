#include "support/driver.h"

#include "app/widgets.h"
#include "support/ui.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace driver {

void click(QWidget *button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

void typeText(QWidget *widget, const QString &text)
{
    // QTest::keyClicks takes Latin-1 only.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

void choose(QAction *item)
{
    item->trigger();
}

void enterNames(TTest &w, const QString &surname, const QString &firstname)
{
    auto *surnameField = ui::find<QLineEdit>(w, "snam");
    auto *firstnameField = ui::find<QLineEdit>(w, "nam");
    surnameField->clear();
    firstnameField->clear();
    typeText(surnameField, surname);
    typeText(firstnameField, firstname);
    click(ui::find<QPushButton>(w, "ok2"));
}

void typeInto(QComboBox *list, const QString &text)
{
    list->lineEdit()->clear();
    typeText(list->lineEdit(), text);
}

void chooseTest(TTest &w, const QString &subject, const QString &topic, const QString &test)
{
    typeInto(ui::find<QComboBox>(w, "plist"), subject);
    click(ui::find<QPushButton>(w, "choose1"));
    typeInto(ui::find<QComboBox>(w, "tlist"), topic);
    click(ui::find<QPushButton>(w, "choose2"));
    typeInto(ui::find<QComboBox>(w, "nlist"), test);
    click(ui::find<QPushButton>(w, "choose3"));
}

int shownPosition(const TTest &w, const QString &answer)
{
    const AutoLabel *labels[] = { ui::find<AutoLabel>(w, "var1"), ui::find<AutoLabel>(w, "var2"),
        ui::find<AutoLabel>(w, "var3") };
    for (int i = 0; i < 3; ++i)
        if (labels[i]->text() == answer)
            return i + 1;
    return 0;
}

QString shownQuestion(const TTest &w)
{
    return ui::find<QLabel>(w, "vopros")->text();
}

QString shownVerdict(const TTest &w)
{
    return ui::find<QLabel>(w, "Label15")->text();
}

QString shownMark(const TTest &w)
{
    return ui::find<QLabel>(w, "mark")->text();
}

void answer(TTest &w, int number)
{
    auto *field = ui::find<QLineEdit>(w, "wrnum");
    field->clear();
    typeText(field, QString::number(number));
    click(ui::find<QPushButton>(w, "nextq"));
}

void whenModalOpen(std::function<void(QWidget *)> action, int triesLeft)
{
    QTimer::singleShot(10, qApp, [action = std::move(action), triesLeft]() mutable {
        if (QWidget *modal = QApplication::activeModalWidget())
            action(modal);
        else if (triesLeft > 0)
            whenModalOpen(std::move(action), triesLeft - 1);
    });
}

} // namespace driver
