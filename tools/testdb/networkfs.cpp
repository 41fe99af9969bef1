#include "testdb/networkfs.h"

#include "testdb/errors.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <sys/vfs.h>

namespace {

const QString mountInfoPath = QStringLiteral("/proc/self/mountinfo");

// The f_type values of statfs, as linux/magic.h and the file systems define them.
constexpr quint64 nfsMagic = 0x6969;
constexpr quint64 smbMagic = 0x517B;
constexpr quint64 cifsMagic = 0xFF534D42;
constexpr quint64 smb2Magic = 0xFE534D42;
constexpr quint64 fuseMagic = 0x65735546;

struct Mount
{
    QString point;
    QString type;
};

// The octal escapes of mountinfo (\040 for a blank, \134 for a backslash) undone.
QString unescapedMountField(const QString &field)
{
    QString text;
    for (qsizetype i = 0; i < field.size(); ++i) {
        bool octal = false;
        const int code = i + 3 < field.size() && field.at(i) == QLatin1Char('\\')
            ? field.mid(i + 1, 3).toInt(&octal, 8)
            : 0;
        if (octal) {
            text += QChar(code);
            i += 3;
        } else {
            text += field.at(i);
        }
    }
    return text;
}

// "36 35 98:0 /root /mnt/point rw,noatime shared:1 - fuse.sshfs host:/dir rw": the mount
// point is the fifth field, the type follows the "-" after the optional fields.
Mount parseMountInfoLine(const QString &line)
{
    const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const qsizetype separator = fields.indexOf(QStringLiteral("-"), 6);
    if (fields.size() < 5 || separator < 0 || separator + 1 >= fields.size())
        return {};
    return { unescapedMountField(fields.at(4)), fields.at(separator + 1) };
}

bool lies(const QString &path, const QString &mountPoint)
{
    return mountPoint == QStringLiteral("/") || path == mountPoint
        || path.startsWith(mountPoint + QLatin1Char('/'));
}

// The type of the mount that holds the path: the one with the longest mount point over it.
QString mountTypeOf(const QString &path, const QStringList &mountInfo)
{
    Mount best;
    for (const QString &line : mountInfo) {
        const Mount mount = parseMountInfoLine(line);
        if (!mount.point.isEmpty() && lies(path, mount.point)
            && mount.point.size() >= best.point.size())
            best = mount;
    }
    return best.type;
}

QStringList readMountInfo()
{
    QFile file(mountInfoPath);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("%1: %2").arg(mountInfoPath, file.errorString()));
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

QString networkFileSystem(
    quint64 statfsType, const QString &canonicalPath, const QStringList &mountInfo)
{
    switch (statfsType) {
    case nfsMagic:
        return QStringLiteral("NFS");
    case smbMagic:
    case cifsMagic:
    case smb2Magic:
        return QStringLiteral("SMB/CIFS");
    case fuseMagic:
        return mountTypeOf(canonicalPath, mountInfo) == QStringLiteral("fuse.sshfs")
            ? QStringLiteral("sshfs")
            : QString();
    default:
        return {};
    }
}

QString networkFileSystemOf(const QString &folder)
{
    struct statfs status
    {
    };
    if (::statfs(QFile::encodeName(folder).constData(), &status) != 0)
        throw FileError(QStringLiteral("%1: %2").arg(folder, qt_error_string(errno)));
    const quint64 type = quint64(status.f_type) & 0xFFFFFFFFu;
    if (type != fuseMagic)
        return networkFileSystem(type, {}, {});
    return networkFileSystem(type, QFileInfo(folder).canonicalFilePath(), readMountInfo());
}
