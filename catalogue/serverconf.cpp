#include "catalogue/serverconf.h"

#include "common/failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace serverconf {

namespace {

// Past this a file is no connection string.
constexpr qint64 maxFileSize = 64 * 1024;

bool isKeyChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

[[noreturn]] void refuse(const QString &file, const QString &why)
{
    throw DatabaseError(QStringLiteral("%1: %2").arg(file, why));
}

QString withoutComments(const QString &text)
{
    QStringList kept;
    for (const QString &line : text.split(QLatin1Char('\n')))
        if (!line.trimmed().startsWith(QLatin1Char('#')))
            kept << line;
    return kept.join(QLatin1Char(' '));
}

// A value as libpq reads it: up to the next blank, or between single quotes with \' and \\.
QString readValue(const QString &text, qsizetype &at, const QString &file)
{
    QString value;
    if (at < text.size() && text[at] == QLatin1Char('\'')) {
        for (++at; at < text.size() && text[at] != QLatin1Char('\''); ++at) {
            if (text[at] == QLatin1Char('\\') && at + 1 < text.size())
                ++at;
            value += text[at];
        }
        if (at >= text.size())
            refuse(file, QStringLiteral("a quoted value has no closing quote"));
        ++at;
        return value;
    }
    while (at < text.size() && !text[at].isSpace())
        value += text[at++];
    return value;
}

} // namespace

QString pathIn(const QString &dataDir)
{
    const QString path = QDir(dataDir).filePath(QString::fromLatin1(fileName));
    return QFileInfo::exists(path) ? path : QString();
}

QList<Setting> parse(const QString &text, const QString &file)
{
    const QString body = withoutComments(text);
    QList<Setting> settings;
    qsizetype at = 0;
    for (;;) {
        while (at < body.size() && body[at].isSpace())
            ++at;
        if (at >= body.size())
            break;
        const qsizetype keyStart = at;
        while (at < body.size() && isKeyChar(body[at]))
            ++at;
        const QString key = body.mid(keyStart, at - keyStart).toLower();
        while (at < body.size() && body[at].isSpace())
            ++at;
        if (key.isEmpty() || at >= body.size() || body[at] != QLatin1Char('='))
            refuse(file,
                QStringLiteral("not a connection string of key=value settings (a URI is not "
                               "read here)"));
        ++at;
        while (at < body.size() && body[at].isSpace())
            ++at;
        const QString value = readValue(body, at, file);
        // The driver takes the settings as one list separated by ';'.
        if (value.contains(QLatin1Char(';')))
            refuse(file, QStringLiteral("the value of %1 holds a ';'").arg(key));
        if (key == QLatin1String("password"))
            refuse(file,
                QStringLiteral("holds a password: keep it in ~/.pgpass, PGPASSFILE or "
                               "PGPASSWORD instead, where only its user can read it"));
        settings.append({ key, value });
    }
    if (settings.isEmpty())
        refuse(file, QStringLiteral("names no server"));
    return settings;
}

QList<Setting> read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("%1: %2").arg(path, file.errorString()));
    const QByteArray bytes = file.read(maxFileSize + 1);
    if (bytes.size() > maxFileSize)
        refuse(path, QStringLiteral("too long for a connection string"));
    return parse(QString::fromUtf8(bytes), path);
}

QList<Setting> readIn(const QString &dataDir)
{
    return read(QDir(dataDir).filePath(QString::fromLatin1(fileName)));
}

QString join(const QList<Setting> &settings)
{
    QStringList parts;
    for (const Setting &setting : settings) {
        QString value = setting.second;
        if (value.isEmpty() || value.contains(QLatin1Char(' ')) || value.contains(QLatin1Char('\''))
            || value.contains(QLatin1Char('\\'))) {
            value.replace(QLatin1String("\\"), QLatin1String("\\\\"));
            value.replace(QLatin1String("'"), QLatin1String("\\'"));
            value = QLatin1Char('\'') + value + QLatin1Char('\'');
        }
        parts << setting.first + QLatin1Char('=') + value;
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace serverconf
