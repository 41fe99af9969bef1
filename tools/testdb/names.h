#pragma once

#include <QString>

// What makes a subject, topic or test name one that the program cannot offer as it should:
// empty or a single blank (refused when chosen), longer than the 25 characters that its
// lists take when typed, a control character (a line break, a tab), blanks before or after
// it (a typed name never matches), or nothing visible at all (only no-break or zero-width
// spaces). Empty when the name is fine.
QString nameFault(const QString &name);

// What makes a question or answer text one that the program cannot show as it stands:
// empty, a NUL character (the text ends there) or a carriage return. Empty when it is fine.
QString textFault(const QString &text);
