#include "run/gradetext.h"

#include <QLocale>

double gradeOf(qint32 right, qint32 questions)
{
    return 5.0 * right / questions;
}

QString numberText(double value)
{
    QString text = QString::number(value, 'g', 15);
    text.replace(QLatin1Char('.'), QLocale().decimalPoint());
    return text;
}
