#pragma once

#include <QString>
#include <QtGlobal>

// The grade on the five-point scale: 5 × right ÷ questions, 5 × right taken exactly and
// divided once in double precision, so that it is the double nearest to the true quotient.
double gradeOf(qint32 right, qint32 questions);

// A number as the test view shows it (the grade, the time limits): general format with
// 15 significant digits, trailing zeros dropped, no exponent for the values the program
// shows, no group separator, and the decimal separator of the default locale. Digits and
// sign stay plain ASCII in every locale, so a countdown's text always reads back as an
// integer.
QString numberText(double value);
