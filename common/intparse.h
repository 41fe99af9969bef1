#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

// The one text-to-integer conversion of the program (options file lines, the answer field):
// a whole decimal 32-bit number, optionally preceded by blanks and a sign. Anything else
// (empty text, trailing blanks, letters, a number out of range) is not an integer.
std::optional<qint32> tryParseInteger(const QString &text);

// As tryParseInteger, but throws ConversionError "'<text>' is not a valid integer value".
qint32 toInteger(const QString &text);
