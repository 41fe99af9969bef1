#pragma once

#include <QProcess>
#include <QString>

// Starts or stops and removes a bench's own PostgreSQL cluster in dir, with the tests' script
// (PG_CLUSTER_SCRIPT, set by the bench's target).
inline void runClusterScript(const QString &action, const QString &dir)
{
    QProcess script;
    script.setProcessChannelMode(QProcess::ForwardedChannels);
    script.start(QStringLiteral(PG_CLUSTER_SCRIPT), { action, dir });
    if (!script.waitForFinished(120000) || script.exitCode() != 0)
        qFatal("cluster.sh %s failed", qPrintable(action));
}
