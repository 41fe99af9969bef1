#pragma once

#include <QString>
#include <QStringList>

class Database;

// The roles of a room's server: the teacher's owns the tables; the student's reads them,
// appends results and keeps its sittings, and can change nothing else. Roles belong to the whole
// server.
inline const QString teacherRole = QStringLiteral("tester_teacher");
inline const QString studentRole = QStringLiteral("tester_student");

// testdb init DIR --server CONNINFO: creates the six tables and the sitting tables on the
// server, and the two roles with their rights, then writes DIR/server.conf. Returns the statements
// that an administrator must still run because the connecting role may not (empty when none).
QStringList createServerDataDir(const QString &dataDir, const QString &connectionString);

// The owner of res_count's trigger function and the student's right to read the count; the
// table's own owner is set with res's other objects (schema::serverObjects).
QStringList resultCountRightsSql();
// The sitting tables' owner and the student's rights on them.
QStringList sittingRightsSql();
// The sitting tables that the server lacks.
QStringList missingSittingTables(const Database &server);
// Makes the two roles where they are missing and runs the statements that give rights;
// returns the statements, from the first one refused for want of the right on, that an
// administrator must still run.
QStringList createRolesAndGive(Database &server, const QStringList &rights);
