#pragma once

#include "results/questionstats.h"

#include <QString>

// The report's section on the questions of each test with finished sittings: the test's
// figures, a chart of facility against discrimination, and a table of the first
// reportedQuestions questions with their flags; empty when there are none.
QString questionStatsSection(const QList<questionstats::TestStats> &tests);

// So that the page stays small whatever the size of a test; the CSV of testdb stats holds all.
inline constexpr int reportedQuestions = 100;
