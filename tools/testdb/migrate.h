#pragma once

#include <QList>
#include <QPair>
#include <QString>

// testdb migrate DIR --server CONNINFO: copies every row of the data directory's six table
// files, and of its sitting tables when it has them, to the empty tables of the server (made
// by "testdb init --server"), in one transaction, and checks that each table then holds as
// many rows as its file. Returns the number of rows copied per table, in the schema's order
// and then the sitting tables'.
QList<QPair<QString, qint64>> migrateToServer(
    const QString &dataDir, const QString &connectionString);
