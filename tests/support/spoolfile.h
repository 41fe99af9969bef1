#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What the program keeps in its spool file, read straight from the file.
namespace spoolfile {

// The file of the program named "Test" under XDG_DATA_HOME home.
QString of(const QString &home);
// Every kept row: data directory, surname, mark; none when the file is missing.
QList<QStringList> rows(const QString &file);

} // namespace spoolfile
