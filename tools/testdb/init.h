#pragma once

#include <QString>

// Creates the data directory (and its parents) with the six table files, each holding its
// empty table and its index. Throws DataDirError when any table file exists already; then
// nothing is created.
void createDataDir(const QString &dataDir);
