#pragma once

#include "app/ttest.h"

#include <QString>
#include <functional>

// Drives the real widgets of a main window as a person would.
namespace driver {

void click(QWidget *button);
// Types text of any script into a widget, one key event per character.
void typeText(QWidget *widget, const QString &text);
void choose(QAction *item);
// Types the names into the name view and presses "Готово".
void enterNames(TTest &w, const QString &surname, const QString &firstname);
// Types a text into a choice list's edit field.
void typeInto(QComboBox *list, const QString &text);
// Picks the subject, topic and test by typing their names and pressing "Выбрать".
void chooseTest(TTest &w, const QString &subject, const QString &topic, const QString &test);
// The number (1..3) of the shown answer whose text is `answer`, 0 when none shows it.
int shownPosition(const TTest &w, const QString &answer);
// What the test view shows: the question, the verdict on the previous answer, the mark.
QString shownQuestion(const TTest &w);
QString shownVerdict(const TTest &w);
QString shownMark(const TTest &w);
// Types the answer number into the answer field and presses "следующий".
void answer(TTest &w, int number);
// Runs action on the modal window as soon as it is open, polling the event loop that its
// exec() runs.
void whenModalOpen(std::function<void(QWidget *)> action, int triesLeft = 200);

} // namespace driver
