#include "testdb/output.h"

#include "common/failure.h"

#include <QFile>
#include <QSaveFile>
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class TargetKind { Replaced, Stream };

// Why a target that exists is neither a regular file nor a stream; empty when it is one.
QString refusal(mode_t mode)
{
    if (S_ISREG(mode) || S_ISFIFO(mode) || S_ISCHR(mode))
        return {};
    if (S_ISDIR(mode))
        return QStringLiteral("is a directory");
    if (S_ISSOCK(mode))
        return QStringLiteral("is a socket");
    if (S_ISBLK(mode))
        return QStringLiteral("is a block device");
    return QStringLiteral("is not a regular file");
}

// The kind of an existing target, following symbolic links; a missing one becomes a file.
// A target that cannot be followed (a loop of symbolic links, a folder that cannot be
// searched) is refused: replacing it would put a file where the links were.
TargetKind kindOf(const QString &path)
{
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        if (errno == ENOENT)
            return TargetKind::Replaced;
        throw FileError(QStringLiteral("%1: %2").arg(path, qt_error_string(errno)));
    }
    if (const QString why = refusal(info.st_mode); !why.isEmpty())
        throw FileError(QStringLiteral("%1: %2; write to a regular file, a FIFO or a character "
                                       "device")
                            .arg(path, why));
    return S_ISREG(info.st_mode) ? TargetKind::Replaced : TargetKind::Stream;
}

} // namespace

void printLine(const QString &text)
{
    std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), stdout);
}

void printError(const QString &text)
{
    std::fflush(stdout);
    std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), stderr);
}

QString counted(int n, const QString &noun)
{
    return QStringLiteral("%1 %2%3").arg(n).arg(noun, n == 1 ? QString() : QStringLiteral("s"));
}

OutputTarget::OutputTarget(const QString &path)
    : m_name(path)
{
    if (kindOf(path) == TargetKind::Replaced)
        m_file = std::make_unique<QSaveFile>(path);
    else
        m_file = std::make_unique<QFile>(path);
    // Unbuffered: a failing write (a full disk, /dev/full) fails at once, with its errno.
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        fail();
}

OutputTarget::OutputTarget(StandardOutput)
    : m_name(QStringLiteral("standard output"))
    , m_file(std::make_unique<QFile>())
{
    std::fflush(stdout);
    if (!static_cast<QFile &>(*m_file).open(
            STDOUT_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered))
        fail();
}

OutputTarget::~OutputTarget() = default; // an unfinished QSaveFile leaves the target alone

void OutputTarget::write(const QByteArray &bytes)
{
    if (m_file->write(bytes) != bytes.size())
        fail();
}

void OutputTarget::finish()
{
    if (auto *replaced = qobject_cast<QSaveFile *>(m_file.get())) {
        if (!replaced->commit())
            fail();
        return;
    }
    m_file->close();
    if (m_file->error() != QFileDevice::NoError)
        fail();
}

void OutputTarget::fail() const
{
    throw FileError(QStringLiteral("%1: %2").arg(m_name, m_file->errorString()));
}
