#pragma once

#include <QIODevice>
#include <QString>

// Writes every row of res of a data directory, in stored order, as UTF-8 CSV with a
// header row of the field names. Returns the number of rows written.
qint64 exportResults(const QString &dataDir, QIODevice &out);
