#pragma once

#include "catalogue/serverconf.h"

#include <QString>
#include <QStringList>

// What init leaves beside a data directory so that a room can be set up from it.

// DIR/option.txt with the program's default options, unless DIR holds one already: the
// program reads it at every test start, and a data directory without it fails there.
// Returns whether it was written.
bool writeDefaultOptions(const QString &dataDir);

// DIR/admin.sql: the statements that an administrator of the server must run because init
// could not, in one transaction that stops at the first error. Returns the file's path.
QString writeAdministratorFile(const QString &dataDir, const QStringList &statements);

// The database that a connection string names (libpq's default: the role's name).
QString databaseOf(const QList<serverconf::Setting> &server);

// DIR/pc/: what one copy makes a student's PC ready. data/server.conf names the server as
// the PC's role, data/option.txt holds the default options, and pgpass the line for
// ~/.pgpass with PASSWORD in place of the role's password (mode 0600). Returns pc/'s path.
QString writePcFolder(
    const QString &dataDir, const QList<serverconf::Setting> &server, const QString &role);
