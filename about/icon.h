#pragma once

#include <QIcon>
#include <QString>

// The program's 32 × 32, 16-colour icon: the main window's icon and the About picture.
QIcon programIcon();

// Resource path of the icon picture itself.
QString programIconPath();
