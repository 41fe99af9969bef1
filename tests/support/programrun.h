#pragma once

#include <QString>
#include <functional>

class TTest;

// Runs the whole program in this process (runProgram) over dataDir; `once` runs on its main
// window once the event loop runs and its database is open, as a person's first action would.
// Returns the exit code.
int runDriving(const QString &dataDir, const std::function<void(TTest &)> &once);
// As runDriving, and the window is closed after `during`.
int runWith(const QString &dataDir, const std::function<void(TTest &)> &during);

// Takes the test "Физика" / "Механика" / "Кинематика" of one question whose right answer is
// stored answer 2, as surname and "Иван", answering rightly; leaves it on its finished view.
void completeOneQuestionTest(TTest &w, const QString &surname);
