#pragma once

#include <QString>

// The program from its start-up to the end of its event loop, in an application object
// that exists already: the main window over the data directory, shown, and the event loop
// run until the main window is closed. Each "О программе" makes an About window of its own;
// the maker window is made when first chosen. Returns the exit code: 0, or 1 when the database
// cannot be opened (said in the "Application Error" box).
int runProgram(const QString &dataDir = QStringLiteral("data"));
