#pragma once

#include "run/testrun.h"

class TTest;

// Steps of a test run that more than one of its handlers take.

// Shows what the run says: questions, answers, verdicts, countdowns, time-outs, completion.
void connectRun(TTest &w);
// The status panels from the run's counts, as the start shows them.
void setRunPanels(TTest &w);
// A countdown ran out: the question on screen is judged as wrong (after the message, for
// the whole test's time).
void timeRanOut(TTest &w, TestRun::TimeLimit limit);
// The final state of the test view, the result row stored (or kept for later), the grid
// refreshed and both countdowns ended.
void completeTest(TTest &w, const ResultRow &row);
