#pragma once

#include "testdb/question.h"

#include <QStringList>

// Reads questions in the multiple-choice part of the GIFT format:
//   // a comment line
//   ::optional title:: Question text {=right answer ~wrong answer ~wrong answer}
// with blank lines between questions and the escapes \~ \= \# \{ \} \: in texts. Each
// question has exactly three answers, one of them right, kept in their written order.
// Anything else the format knows (other question types, feedback "#", weights "%50%",
// categories, text formats) is refused: throws InputError naming fileName and the line.
QList<Question> parseGift(const QStringList &lines, const QString &fileName);
