#pragma once

#include "support/pgcluster.h"

#include <QString>
#include <QTemporaryDir>
#include <cstdio>
#include <exception>

// A PostgreSQL cluster of a bench's own (tests/pg/cluster.sh, whose path the bench's build
// gives as PG_CLUSTER_SCRIPT), reached through TESTER_PG_SOCKET_DIR while body runs, and
// stopped and removed after it also when body throws. Returns the bench's exit code.
template <typename Body> int withOwnCluster(const QString &name, Body body)
{
    const auto runScript = [](const QString &action, const QString &dir) {
        pgcluster::runScript(QStringLiteral(PG_CLUSTER_SCRIPT), action, dir);
    };
    QTemporaryDir base(QStringLiteral("/tmp/%1-XXXXXX").arg(name));
    base.setAutoRemove(false); // the script removes it when it stops the cluster
    const QString clusterDir = base.path();
    int code = 0;
    try {
        runScript(QStringLiteral("start"), clusterDir);
        qputenv("TESTER_PG_SOCKET_DIR", clusterDir.toLocal8Bit());
        body();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        code = 1;
    }
    try {
        runScript(QStringLiteral("stop"), clusterDir);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        code = 1;
    }
    return code;
}
