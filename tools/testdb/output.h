#pragma once

#include <QString>

// Lines for the user: standard output for results, standard error for errors, both UTF-8.
void printLine(const QString &text);
void printError(const QString &text);
