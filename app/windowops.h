#pragma once

#include <QString>

class TTest;

// Window operations that the handlers of several subsystems use.

// Status bar panels 0..3.
void setPanel(TTest &w, int index, const QString &text);
QString panel(const TTest &w, int index);

// The options file inside the data directory.
QString optionsPath(const TTest &w);
