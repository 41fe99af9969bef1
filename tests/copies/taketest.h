#pragma once

#include <QString>
#include <QStringList>

class TTest;

// Takes one whole test through the real controls of a main window, as a person would.
namespace copies {

// Types the names, picks the first subject, topic and test that the lists offer and presses
// "Готово" to start the test.
void startFirstTest(TTest &w, const QString &surname, const QString &firstname);
// Answers 1 to every question of the running test until "следующий" is disabled, which the
// completion does. Gives up after `limit` answers.
void answerToTheEnd(TTest &w, int limit = 1000);
// Both; when the test completed, presses "Готово" back to the name view and returns true.
bool takeTest(TTest &w, const QString &surname, const QString &firstname);

// For a test made by DataDir::addSimpleTest: the stored answer (1..3) that a person of the
// trials gives to question k ("Вопрос k"): the right one, but for every fourth question.
int intendedAnswer(int k);
// Types the number at which the intended answer of the question on screen stands, and
// presses "следующий".
void answerAsIntended(TTest &w);

// Whether the test on screen has completed: grade shown, "Готово" enabled.
bool completed(const TTest &w);

} // namespace copies
