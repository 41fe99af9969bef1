#include "testdb/csv.h"

namespace {

bool needsQuotes(const QByteArray &field)
{
    for (const char c : field)
        if (c == ',' || c == '"' || c == '\r' || c == '\n')
            return true;
    return false;
}

// A spreadsheet runs a cell that begins so as a formula (a student could type
// =HYPERLINK(...) as a surname); the apostrophe makes it plain text.
bool mayBeFormula(const QByteArray &field)
{
    return !field.isEmpty() && QByteArrayView("=+-@\t\r").contains(field.front());
}

void appendQuoted(QByteArray &out, const QByteArray &prefix, const QByteArray &utf8)
{
    out += '"';
    out += prefix;
    for (const char c : utf8) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

void appendField(QByteArray &out, const QString &field, CsvCells cells)
{
    const QByteArray utf8 = field.toUtf8();
    if (cells == CsvCells::Guarded && mayBeFormula(utf8))
        appendQuoted(out, "'", utf8);
    else if (needsQuotes(utf8))
        appendQuoted(out, {}, utf8);
    else
        out += utf8;
}

} // namespace

void appendCsvRecord(QByteArray &out, const QStringList &fields, CsvCells cells)
{
    appendCsvRecord(out, fields, QList<CsvCells>(fields.size(), cells));
}

void appendCsvRecord(QByteArray &out, const QStringList &fields, const QList<CsvCells> &cells)
{
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += ',';
        appendField(out, fields.at(i), cells.at(i));
    }
    out += "\r\n";
}
