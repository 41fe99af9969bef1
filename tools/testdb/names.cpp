#include "testdb/names.h"

#include "catalogue/schema.h"

#include <algorithm>

namespace {

bool isInvisible(QChar c)
{
    return c.isSpace() || c.category() == QChar::Other_Format;
}

bool isControl(QChar c)
{
    return c.category() == QChar::Other_Control;
}

} // namespace

QString nameFault(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("the name is empty: the program refuses to choose it");
    if (name == QStringLiteral(" "))
        return QStringLiteral("the name is a single blank: the program refuses to choose it");
    if (name.size() > schema::maxNameLength)
        return QStringLiteral("the name is %1 characters long: the program's lists take at "
                              "most %2 typed characters")
            .arg(name.size())
            .arg(schema::maxNameLength);
    if (std::any_of(name.cbegin(), name.cend(), isControl))
        return QStringLiteral("the name holds a control character (a line break or a tab): "
                              "the program's lists show it garbled");
    if (std::all_of(name.cbegin(), name.cend(), isInvisible))
        return QStringLiteral("the name holds no visible character: nobody can tell it or "
                              "type it");
    if (name.front().isSpace() || name.back().isSpace())
        return QStringLiteral("the name begins or ends with a blank: a typed name never "
                              "matches it");
    return {};
}

QString textFault(const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("the text is empty: the program shows nothing");
    if (text.contains(QChar(0)))
        return QStringLiteral("the text holds a NUL character: the program shows it cut "
                              "there");
    if (text.contains(QLatin1Char('\r')))
        return QStringLiteral("the text holds a carriage return: the program shows it "
                              "garbled");
    return {};
}
