#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// One record of CSV as RFC 4180 has it: fields separated by commas, a field quoted when it
// holds a comma, a quote or a line break (its quotes doubled), the record ended by CR LF.
void appendCsvRecord(QByteArray &out, const QStringList &fields);
