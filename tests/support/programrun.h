#pragma once

#include <QString>
#include <functional>

class TTest;

// Runs the whole program in this process (runProgram) over dataDir; `during` runs on its main
// window once the event loop runs and its database is open, and the window is closed after it.
// Returns the exit code.
int runWith(const QString &dataDir, const std::function<void(TTest &)> &during);

// Takes the test "Физика" / "Механика" / "Кинематика" of one question whose right answer is
// stored answer 2, as surname and "Иван", answering rightly; leaves it on its finished view.
void completeOneQuestionTest(TTest &w, const QString &surname);
