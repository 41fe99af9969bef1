#pragma once

#include <QString>

class QComboBox;
class TTest;

// Window operations that the handlers of several subsystems use.

// Status bar panels 0..3.
void setPanel(TTest &w, int index, const QString &text);
QString panel(const TTest &w, int index);

// Appends the field name of st.reccount rows of Query1, from its current row on; the list
// then shows no text.
void fillList(TTest &w, QComboBox *target);

// Reads every subject into plist; says "Тесты отсутствуют" and returns false when none.
bool loadSubjects(TTest &w);

// The options file inside the data directory.
QString optionsPath(const TTest &w);
