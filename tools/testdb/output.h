#pragma once

#include <QString>

// Lines for the user: standard output for results, standard error for errors, both UTF-8.
void printLine(const QString &text);
void printError(const QString &text);

// "1 test", "2 tests": a count with its noun.
QString counted(int n, const QString &noun);
