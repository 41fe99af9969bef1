#include "support/driver.h"

#include "app/widgets.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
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
    w.snam->clear();
    w.nam->clear();
    typeText(w.snam, surname);
    typeText(w.nam, firstname);
    click(w.ok2);
}

void typeInto(QComboBox *list, const QString &text)
{
    list->lineEdit()->clear();
    typeText(list->lineEdit(), text);
}

void chooseTest(TTest &w, const QString &subject, const QString &topic, const QString &test)
{
    typeInto(w.plist, subject);
    click(w.choose1);
    typeInto(w.tlist, topic);
    click(w.choose2);
    typeInto(w.nlist, test);
    click(w.choose3);
}

int shownPosition(const TTest &w, const QString &answer)
{
    const AutoLabel *labels[] = { w.var1, w.var2, w.var3 };
    for (int i = 0; i < 3; ++i)
        if (labels[i]->text() == answer)
            return i + 1;
    return 0;
}

void answer(TTest &w, int number)
{
    w.wrnum->clear();
    typeText(w.wrnum, QString::number(number));
    click(w.nextq);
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
