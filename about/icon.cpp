/*
 * Holds the icon's resource path and builds a QIcon from it.
 */
#include "about/icon.h"

QString programIconPath()
{
    return QStringLiteral(":/about/images/icon.png");
}

QIcon programIcon()
{
    return QIcon(programIconPath());
}
