#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What the program keeps in its spool file, and any SQLite file, read straight from the file.
namespace spoolfile {

// The file of the program named "Test" under XDG_DATA_HOME home.
QString of(const QString &home);
// Every kept row: data directory, surname, mark; none when the file is missing.
QList<QStringList> rows(const QString &file);
// The rows of one statement on a SQLite file, every value as text; none when it is missing.
QList<QStringList> fileRows(const QString &file, const QString &statement);

} // namespace spoolfile
