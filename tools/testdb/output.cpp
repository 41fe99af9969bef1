#include "testdb/output.h"

#include <cstdio>

void printLine(const QString &text)
{
    std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), stdout);
}

void printError(const QString &text)
{
    std::fflush(stdout);
    std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), stderr);
}

QString counted(int n, const QString &noun)
{
    return QStringLiteral("%1 %2%3").arg(n).arg(noun, n == 1 ? QString() : QStringLiteral("s"));
}
