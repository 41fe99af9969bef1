#pragma once

#include <QByteArray>

class QAbstractItemModel;

// The table as shown, as CSV: the column titles, then the rows in the order and with the
// filter of the view, each cell as shown, with the same safe cells as the data tool's export.
QByteArray roomCsv(const QAbstractItemModel &shown);
