#include "testdb/export.h"

#include "catalogue/database.h"
#include "testdb/csv.h"
#include "testdb/errors.h"

#include <QSqlQuery>
#include <QVariant>

namespace {

const QString resultsSql = QStringLiteral(
    "select Sirname, Name, Mark, Predmet, Tema, Nazvanie, DateTest from res order by rowid");
const QStringList resultFields
    = { "Sirname", "Name", "Mark", "Predmet", "Tema", "Nazvanie", "DateTest" };
constexpr qsizetype flushBytes = 1 << 20;

void write(QIODevice &out, QByteArray &buffer)
{
    if (out.write(buffer) != buffer.size())
        throw FileError(QStringLiteral("cannot write the CSV: %1").arg(out.errorString()));
    buffer.clear();
}

} // namespace

qint64 exportResults(const QString &dataDir, QIODevice &out)
{
    Database files(dataDir, { "res" }, Database::Access::Read);
    QSqlQuery query = files.prepare(resultsSql);
    query.setForwardOnly(true);
    Database::run(query);

    QByteArray buffer;
    buffer.reserve(flushBytes + 4096);
    appendCsvRecord(buffer, resultFields);
    QStringList record;
    qint64 rows = 0;
    while (query.next()) {
        record.clear();
        for (int i = 0; i < resultFields.size(); ++i)
            record << query.value(i).toString();
        appendCsvRecord(buffer, record);
        ++rows;
        if (buffer.size() >= flushBytes)
            write(out, buffer);
    }
    write(out, buffer);
    return rows;
}
