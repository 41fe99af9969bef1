#pragma once

#include <QList>
#include <QPair>
#include <QString>

// data/server.conf: a libpq connection string ("host=... port=... dbname=... user=...
// sslmode=...") naming the PostgreSQL server that holds the six tables in place of the
// files. It never holds a password: libpq reads that from its own places (~/.pgpass,
// PGPASSFILE, PGPASSWORD, a service file), which are the user's and not shared.
namespace serverconf {

inline constexpr char fileName[] = "server.conf";

using Setting = QPair<QString, QString>;

// The file of a data directory, or an empty string when the directory holds none.
QString pathIn(const QString &dataDir);

// Reads the settings of a connection string; lines beginning with '#' are comments. Throws
// DatabaseError, naming the file, for a text that is no connection string, a URI, or a
// password.
QList<Setting> parse(const QString &text, const QString &file);
// Reads and parses the file (FileError when it cannot be read).
QList<Setting> read(const QString &path);
// Reads and parses the file of a data directory (FileError, naming it, when it is not there).
QList<Setting> readIn(const QString &dataDir);

// The settings written back as one connection string, values quoted where they need it.
QString join(const QList<Setting> &settings);

} // namespace serverconf
