#pragma once

#include <QString>
#include <QStringList>

// The network file system that a folder lives on: "NFS", "SMB/CIFS" or "sshfs"; empty for
// a local one. SQLite's file locks cannot be trusted there. Throws FileError when the
// system cannot say.
QString networkFileSystemOf(const QString &folder);

// The same decided from what the system tells: the f_type of statfs for the folder, its
// canonical path, and the lines of /proc/self/mountinfo (which names the FUSE file system
// that statfs calls only "fuse").
QString networkFileSystem(
    quint64 statfsType, const QString &canonicalPath, const QStringList &mountInfo);
