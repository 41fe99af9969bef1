#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// A test file larger than this is refused unread: no test is that long, and a file that
// never ends (a device, a file still growing) must not fill the memory.
inline constexpr qint64 maxTestFileBytes = 16 * 1024 * 1024;

// The lines of a UTF-8 text file, without their line ends (LF or CR LF) and without a
// leading byte order mark. Only a regular file of at most maxTestFileBytes is read; throws
// FileError with the system's reason otherwise or when it cannot be read, and InputError,
// naming the line, when it is not valid UTF-8.
QStringList readTextLines(const QString &path);

// The same for text already in memory; name is the file's name for messages.
QStringList splitTextLines(const QByteArray &bytes, const QString &name);

// A text as a message quotes it: in double quotes, control characters written as escapes
// (\0, \t, \r, \n, \xNN) so that nothing cuts or breaks the message, and at most about
// 80 characters of it, the length named when it is cut.
QString quotedExcerpt(const QString &text);
