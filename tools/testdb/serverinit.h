#pragma once

#include "catalogue/serveradvice.h"

#include <QString>
#include <QStringList>

// The roles of a room's server: the teacher's owns the tables; the student's reads them and
// appends results, and can change nothing else. Roles belong to the whole server.
using advice::studentRole;
using advice::teacherRole;

// testdb init DIR --server CONNINFO: creates the six tables on the server, and the two roles
// with their rights, then writes DIR/server.conf. Returns the statements that an
// administrator must still run because the connecting role may not (empty when none).
QStringList createServerDataDir(const QString &dataDir, const QString &connectionString);
