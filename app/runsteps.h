#pragma once

#include "run/testrun.h"

class TTest;

// Steps of a test run that more than one of its handlers take.

// "Правильный ответ!" or "Неправильный ответ!".
QString verdictText(bool right);
// The panel "Из них правильных:" with the count, or a dash while the count is not known (an
// exam before its finish).
void showRightCount(TTest &w);
// Shows what the run says: questions, answers, verdicts, countdowns, time-outs, completion.
void connectRun(TTest &w);
// The status panels from the run's counts, as the start shows them.
void setRunPanels(TTest &w);
// The test view with the answer field at 1, and the menu items a test disables.
void showTestView(TTest &w);
void disableMenuInTest(TTest &w);
// The options file's switches: the limits shown and started, the verdict shown or hidden.
void readOptions(TTest &w);
// A limit as switched on (a value) or off (none), its countdown and timer with it.
void showQuestionLimit(TTest &w, std::optional<double> seconds);
void showTestLimit(TTest &w, std::optional<double> minutes);
void readyAnswerControls(TTest &w);
// Offers to go on with an interrupted sitting of the chosen test; true when the person
// took it up and it is on screen.
bool resumeInterrupted(TTest &w, const TestChoice &choice);
// A countdown ran out: the question on screen is judged as wrong (after the message, for
// the whole test's time).
void timeRanOut(TTest &w, TestRun::TimeLimit limit);
// The server could not be reached while a sitting runs: the notice shows, the countdowns stop
// and the program tries the server again every few seconds; an answer given goes once it is
// back. False when no sitting runs: the error is then shown as any other.
bool waitForServer(TTest &w, bool answerPending);
// The notice that the server cannot be reached, saying what waits for it: the answer during
// the test, the result at its finish.
enum class Awaiting { Answer, Result };
void showOutageNotice(TTest &w, Awaiting what);
// The final state of the test view, the result row stored (or kept for later), the grid
// refreshed and both countdowns ended.
void completeTest(TTest &w, const ResultRow &row);
