#include "testdb/textfile.h"

#include "testdb/errors.h"

#include <QFile>
#include <QStringDecoder>

QStringList readTextLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("%1: %2").arg(path, file.errorString()));
    return splitTextLines(file.readAll(), path);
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
