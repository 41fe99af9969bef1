#pragma once

#include <QString>
#include <QStringList>

// The lines of a UTF-8 text file, without their line ends (LF or CR LF) and without a
// leading byte order mark. Throws FileError when the file cannot be read and InputError,
// naming the line, when it is not valid UTF-8.
QStringList readTextLines(const QString &path);

// The same for text already in memory; name is the file's name for messages.
QStringList splitTextLines(const QByteArray &bytes, const QString &name);
