#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// What a spreadsheet may take for a formula when it opens the file.
enum class CsvCells {
    // A cell whose first character other than a blank is = + - @ or a full-width form of
    // one, or that begins with a tab, a CR or a LF, gets a leading apostrophe.
    Guarded,
    Raw, // every cell exactly as stored
};

// One record of CSV as RFC 4180 has it: fields separated by commas, a field quoted when it
// holds a comma, a quote or a line break (its quotes doubled), the record ended by CR LF.
// Guarded cells are also quoted, so that the apostrophe is plainly part of the text.
void appendCsvRecord(QByteArray &out, const QStringList &fields, CsvCells cells);
// The same with a setting per field: the numbers that testdb works out itself are never
// formulas, and a negative one must stay a number.
void appendCsvRecord(QByteArray &out, const QStringList &fields, const QList<CsvCells> &cells);
