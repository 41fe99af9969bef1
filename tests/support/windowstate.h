#pragma once

class QAbstractItemModel;
class TTest;
class TestRun;
class Trek;
struct QuizState;
struct TestChoice;

// What the tests read or do in the main window that no control shows: every such reach into
// the window goes through here, so that how the window keeps it can change in one place.

// The names, the chosen test and the status bar's saved captions.
const QuizState &quizState(const TTest &w);
// The running (or last) test.
TestRun &testRun(const TTest &w);
// The database, which a window shown first on a server opens beside the event loop.
bool databaseOpen(const TTest &w);
// The results that the results view shows.
QAbstractItemModel *resultsTable(const TTest &w);
// The maker window, made hidden when first asked for.
Trek *makerWindow(TTest &w);

// Starts the test as "Готово" of the choice view does once it is chosen, without going
// through the name and choice views first; an error goes to the error box.
void startChosenTest(TTest &w, const TestChoice &chosen);
// Stores the rows that an earlier run kept, as the start does.
void storeKeptAtStart(TTest &w);
// Reads the results anew, as a completion does, so that the grid lists every stored row.
void refreshResults(TTest &w);

// How often the window tries the kept result rows again.
int resultRetryIntervalMs();
