#pragma once

#include <QStringList>

// What testdb's exit code says.
enum ExitCode : int {
    ExitSuccess = 0, // done; a check found nothing worse than notes
    ExitProblems = 1, // done, but the check found problems in the data
    ExitFailure = 2, // nothing done: bad arguments, unreadable or refused input
    ExitUnreported = 3, // import: the tests are stored, but the check after it failed
};

// Runs one testdb command; arguments come without the program's name.
int runTestdb(const QStringList &arguments);
