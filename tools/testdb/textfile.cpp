#include "testdb/textfile.h"

#include "options/descriptor.h"
#include "testdb/errors.h"

#include <QFile>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qsizetype excerptChars = 80;

[[noreturn]] void failOn(const QString &path, const QString &why)
{
    throw FileError(QStringLiteral("%1: %2").arg(path, why));
}

[[noreturn]] void failWithErrno(const QString &path)
{
    failOn(path, qt_error_string(errno));
}

[[noreturn]] void failTooLarge(const QString &path, qint64 bytes)
{
    failOn(path,
        QStringLiteral("%1 bytes: a test file may hold at most %2 MB")
            .arg(bytes)
            .arg(maxTestFileBytes / (1024 * 1024)));
}

// Non-blocking, so that a FIFO put in place of the file cannot hang the open; the check of
// the opened file then refuses anything but a regular file.
QByteArray readBoundedFile(const QString &path)
{
    const Descriptor file(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.fd() < 0)
        failWithErrno(path);
    struct stat status
    {
    };
    if (::fstat(file.fd(), &status) != 0)
        failWithErrno(path);
    if (!S_ISREG(status.st_mode))
        failOn(path, QStringLiteral("not a regular file"));
    if (status.st_size > maxTestFileBytes)
        failTooLarge(path, status.st_size);
    QByteArray bytes(qsizetype(status.st_size) + 1, Qt::Uninitialized);
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (bytes.size() > maxTestFileBytes)
                failTooLarge(path, bytes.size());
            bytes.resize(std::min<qsizetype>(bytes.size() * 2, maxTestFileBytes + 1));
        }
        const ssize_t got = ::read(file.fd(), bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            failWithErrno(path);
        if (got == 0)
            break;
        filled += got;
    }
    bytes.truncate(filled);
    return bytes;
}

QString escaped(QChar c)
{
    switch (c.unicode()) {
    case 0:
        return QStringLiteral("\\0");
    case '\t':
        return QStringLiteral("\\t");
    case '\n':
        return QStringLiteral("\\n");
    case '\r':
        return QStringLiteral("\\r");
    case '"':
        return QStringLiteral("\\\"");
    case '\\':
        return QStringLiteral("\\\\");
    default:
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        return QString(c);
    }
}

} // namespace

QStringList readTextLines(const QString &path)
{
    return splitTextLines(readBoundedFile(path), path);
}

QStringList splitTextLines(const QByteArray &bytes, const QString &name)
{
    QByteArrayView rest(bytes);
    if (rest.startsWith("\xEF\xBB\xBF"))
        rest = rest.sliced(3);
    QStringList lines;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    while (!rest.isEmpty() || lines.isEmpty()) {
        const qsizetype end = rest.indexOf('\n');
        QByteArrayView line = end < 0 ? rest : rest.first(end);
        rest = end < 0 ? QByteArrayView() : rest.sliced(end + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        QString text = decoder.decode(line);
        if (decoder.hasError())
            throw InputError(name, lines.size() + 1, QStringLiteral("not valid UTF-8 text"));
        lines << text;
        if (end < 0)
            break;
    }
    return lines;
}

QString quotedExcerpt(const QString &text)
{
    QString quoted = QStringLiteral("\"");
    qsizetype taken = 0;
    while (taken < text.size() && quoted.size() <= excerptChars)
        quoted += escaped(text.at(taken++));
    quoted += QLatin1Char('"');
    if (taken < text.size())
        quoted += QStringLiteral("… (%1 characters in all)").arg(text.size());
    return quoted;
}
