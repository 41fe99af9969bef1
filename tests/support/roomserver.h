#pragma once

#include "support/pgcluster.h"
#include "testdb/serverinit.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// A room's server on the test cluster, made as a teacher makes one: a database of its own,
// "testdb init --server" by the cluster's administrator, the teacher's role given a password,
// and the login roles of some PCs, whose lines go into a password file that PGPASSFILE names
// while the room lives (the previous file comes back after it).
class RoomServer
{
public:
    // A room of the previous release is made by the statements that its init ran
    // (tests/fixtures/previous-room.sql) and then brought to this release by "testdb upgrade",
    // before its PCs' roles are made.
    enum class Release { This, Previous };
    explicit RoomServer(const QStringList &pcs = { QStringLiteral("pc1"), QStringLiteral("pc2") },
        Release release = Release::This);
    ~RoomServer();
    RoomServer(const RoomServer &) = delete;
    RoomServer &operator=(const RoomServer &) = delete;

    const PgDatabase &database() const { return m_db; }
    const RoomRoles &roles() const { return m_roles; }
    QString dataDir() const { return m_dir.filePath(QStringLiteral("data")); } // the teacher's
    QString admin() const { return m_db.connectionString(); }
    QString teacher() const { return m_db.connectionString(m_roles.teacher()); }
    // The connection string of a PC's role, as its data/server.conf holds it.
    QString pc(const QString &name) const { return m_pcs.value(name).serverConf; }
    QString pcRole(const QString &name) const { return m_pcs.value(name).role; }
    // The PC's password: the last field of its ~/.pgpass line.
    QString pcPassword(const QString &name) const
    {
        return m_pcs.value(name).passLine.section(QLatin1Char(':'), -1);
    }
    // What the upgrade of a room of the previous release said it did (empty for this release).
    const QString &upgraded() const { return m_upgraded; }

private:
    void makeAsThePreviousRelease();
    void writePasswordFile() const;

    QTemporaryDir m_dir;
    PgDatabase m_db;
    RoomRoles m_roles;
    QHash<QString, PcRole> m_pcs;
    QString m_teacherPassword;
    QString m_upgraded;
    QByteArray m_previousPassFile;
};

// A data directory of a PC of the room: its server.conf names the room's server as the PC's
// role, through the socket directory given (the cluster's, or a relay's), and while it lives
// the password file holds the PC's password for any host besides the room's own lines.
class PcDataDir
{
public:
    PcDataDir(const RoomServer &room, const QString &pc, const QString &socketDir);
    ~PcDataDir();
    PcDataDir(const PcDataDir &) = delete;
    PcDataDir &operator=(const PcDataDir &) = delete;

    QString root() const { return m_dir.path(); } // the directory that holds data/
    QString data() const { return m_dir.filePath(QStringLiteral("data")); }

private:
    QTemporaryDir m_dir;
    QByteArray m_previousPassFile;
};

// The server's queue of notifications held past a room's share of it, as a listener that
// never reads and a PC's flood hold it: the share is set low, since the whole queue is 8 GB;
// a connection to another database of the server listens inside a transaction that it keeps
// open; and the PC's role notifies the room's channel until the queue is past the share.
class StalledQueue
{
public:
    // Throws PgError when the flood does not pass the share within a few megabytes.
    StalledQueue(const RoomServer &room, const QString &pc);
    // The listener ends its transaction and reads: the queue empties.
    void release() const;
    // Whether the queue is past the room's share (or that many times it), as the room's
    // functions see it.
    bool pastTheShare(int times = 1) const;

private:
    PgConnection m_admin;
    PgConnection m_listener;
};
