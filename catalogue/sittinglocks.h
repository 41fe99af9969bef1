#pragma once

#include <QString>
#include <QStringList>
#include <map>

class Database;

// The sittings that this program runs, each held by a lock that ends with the program however
// it ends, so that a copy started on the same PC right after a crash finds the sitting free at
// once, while a copy that still runs it keeps it. On files, a lock on a file beside sitting.db
// that names the program's PID and its PC, which the system lets go with the process; each PC
// has lock files of its own, so a lock taken on another PC says nothing here. On a server, an
// advisory lock of the connection, which the server drops with it: take() after a reconnection
// takes it again. A lock file whose sitting has ended, wherever it ended, is removed once no
// one holds it: when this program lets the sitting go, or at the start of the next.
class SittingLocks
{
public:
    explicit SittingLocks(const Database &db);
    ~SittingLocks();
    SittingLocks(const SittingLocks &) = delete;
    SittingLocks &operator=(const SittingLocks &) = delete;

    // Takes the sitting's lock on this PC; false when a live program here holds it, this one
    // included. Throws FileError, naming the file, when the lock file cannot be made.
    bool take(const QString &uuid);
    // Lets the sitting go: its lock file is removed, and those of other PCs that no one holds.
    void release(const QString &uuid);

private:
    QString pathOf(const QString &uuid) const;
    // The names of the sitting's lock files in the data directory, one per PC that ran it; "*"
    // for every sitting's.
    QStringList lockFiles(const QString &uuid) const;
    // The lock files of sittings no longer running (finished or abandoned anywhere, or gone)
    // that no live program holds.
    void removeEndedOnes() const;
    bool takeOnServer(const QString &uuid) const;

    const Database &m_db;
    QString m_dataDir;
    std::map<QString, int> m_held; // the descriptor of each lock file held, by sitting
};
