#pragma once

#include <QString>

// Creates the data directory (and its parents) with the six table files, each holding its
// empty table and its index, and sitting.db with the empty sitting tables. Throws
// DataDirError when any of these files exists already; then nothing is created.
void createDataDir(const QString &dataDir);
