#pragma once

#include "testdb/question.h"

#include <QStringList>

// Reads questions in the Aiken format: a question line, three answer lines "A." or "A)"
// to "C." or "C)", a line "ANSWER: X"; blank lines between questions. The letters may also
// be typed as the Cyrillic А, В, С that look the same. Throws InputError naming fileName
// and the line at the first fault.
QList<Question> parseAiken(const QStringList &lines, const QString &fileName);
