#include "testroom/roomexport.h"

#include "testdb/csv.h"

#include <QAbstractItemModel>

QByteArray roomCsv(const QAbstractItemModel &shown)
{
    QByteArray out;
    QStringList record;
    for (int column = 0; column < shown.columnCount(); ++column)
        record << shown.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    appendCsvRecord(out, record, CsvCells::Raw);
    for (int row = 0; row < shown.rowCount(); ++row) {
        record.clear();
        for (int column = 0; column < shown.columnCount(); ++column)
            record << shown.index(row, column).data().toString();
        appendCsvRecord(out, record, CsvCells::Guarded);
    }
    return out;
}
