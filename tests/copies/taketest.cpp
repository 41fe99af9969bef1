#include "copies/taketest.h"

#include "app/ttest.h"
#include "app/widgets.h"
#include "support/driver.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

namespace copies {

namespace {

void chooseFirst(QComboBox *list, QPushButton *choose)
{
    driver::typeInto(list, list->itemText(0));
    driver::click(choose);
}

} // namespace

void startFirstTest(TTest &w, const QString &surname, const QString &firstname)
{
    driver::enterNames(w, surname, firstname);
    chooseFirst(w.plist, w.choose1);
    chooseFirst(w.tlist, w.choose2);
    chooseFirst(w.nlist, w.choose3);
    driver::click(w.ok);
}

void answerToTheEnd(TTest &w, int limit)
{
    for (int i = 0; i < limit && w.nextq->isEnabled() && !w.vid2->isHidden(); ++i)
        driver::answer(w, 1);
}

bool takeTest(TTest &w, const QString &surname, const QString &firstname)
{
    startFirstTest(w, surname, firstname);
    answerToTheEnd(w);
    if (!completed(w))
        return false;
    driver::click(w.ok3);
    return true;
}

int intendedAnswer(int k)
{
    const int right = 1 + k % 3;
    return k % 4 == 0 ? right % 3 + 1 : right;
}

void answerAsIntended(TTest &w)
{
    const QString question = w.vopros->text();
    const int k = question.section(QLatin1Char(' '), 1).toInt();
    driver::answer(
        w, driver::shownPosition(w, question + QStringLiteral(" ответ %1").arg(intendedAnswer(k))));
}

bool completed(const TTest &w)
{
    return !w.vid2->isHidden() && w.ok3->isEnabled() && !w.mark->isHidden();
}

} // namespace copies
