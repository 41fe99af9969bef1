#include "testdb/export.h"

#include "catalogue/database.h"
#include "testdb/reswindows.h"

#include <QSqlQuery>
#include <QVariant>

namespace {

// %1: the engine's row key.
const QString windowSql
    = QStringLiteral("select Sirname, Name, Mark, Predmet, Tema, Nazvanie, DateTest from res "
                     "where %1 >= ? and %1 <= ? order by %1");
const QStringList resultFields
    = { "Sirname", "Name", "Mark", "Predmet", "Tema", "Nazvanie", "DateTest" };

} // namespace

qint64 exportResults(const QString &dataDir, OutputTarget &out, CsvCells cells)
{
    Database files(dataDir, { "res" }, Database::Access::Read);
    ResWindows windows(files);
    QSqlQuery query = files.prepare(windowSql.arg(files.rowKey()));
    query.setForwardOnly(true);

    QByteArray buffer;
    appendCsvRecord(buffer, resultFields, CsvCells::Raw);
    QStringList record;
    qint64 rows = 0;
    const auto takeRow = [&](const QSqlQuery &row) {
        record.clear();
        for (int i = 0; i < resultFields.size(); ++i)
            record << row.value(i).toString();
        appendCsvRecord(buffer, record, cells);
        ++rows;
    };
    // Written between windows, when no statement is open: the consumer may take its time.
    // The first window comes even for an empty table, and carries the header.
    while (const std::optional<KeyRange> range = windows.next()) {
        readRange(files, query, *range, takeRow);
        out.write(buffer);
        buffer.clear();
    }
    out.finish();
    return rows;
}
