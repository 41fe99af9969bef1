/*
 * Drives a test through the window's widgets: startFirstTest must come first, the answering
 * functions then work on the question shown, and completed reads the outcome from the widgets'
 * state.
 */
#include "copies/taketest.h"

#include "app/ttest.h"
#include "app/widgets.h"
#include "support/driver.h"
#include "support/ui.h"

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
    // Each list is read only after the click before it, so entries which that click brings in are
    // seen.
    chooseFirst(ui::find<QComboBox>(w, "plist"), ui::find<QPushButton>(w, "choose1"));
    chooseFirst(ui::find<QComboBox>(w, "tlist"), ui::find<QPushButton>(w, "choose2"));
    chooseFirst(ui::find<QComboBox>(w, "nlist"), ui::find<QPushButton>(w, "choose3"));
    driver::click(ui::find<QPushButton>(w, "ok"));
}

void answerToTheEnd(TTest &w, int limit)
{
    // Checked before each answer, so a test that has already ended gets none.
    for (int i = 0; i < limit && ui::find<QPushButton>(w, "nextq")->isEnabled()
         && !ui::find<QGroupBox>(w, "vid2")->isHidden();
         ++i)
        driver::answer(w, 1);
}

bool takeTest(TTest &w, const QString &surname, const QString &firstname)
{
    startFirstTest(w, surname, firstname);
    answerToTheEnd(w);
    if (!completed(w))
        return false;
    driver::click(ui::find<QPushButton>(w, "ok3"));
    return true;
}

int intendedAnswer(int k)
{
    const int right = 1 + k % 3;
    // Question 3 gets its right answer, 1; for question 4 the right one is 2, so 3 is given; for
    // question 8 it is 3, which wraps to 1.
    return k % 4 == 0 ? right % 3 + 1 : right;
}

void answerAsIntended(TTest &w)
{
    const QString question = driver::shownQuestion(w);
    const int k = question.section(QLatin1Char(' '), 1).toInt();
    // The answer is found by its text, so its place on screen need not match its stored number.
    driver::answer(
        w, driver::shownPosition(w, question + QStringLiteral(" ответ %1").arg(intendedAnswer(k))));
}

bool completed(const TTest &w)
{
    return !ui::find<QGroupBox>(w, "vid2")->isHidden()
        && ui::find<QPushButton>(w, "ok3")->isEnabled() && !ui::find<QLabel>(w, "mark")->isHidden();
}

} // namespace copies
