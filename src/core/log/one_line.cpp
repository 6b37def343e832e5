/*
 * Escapes control units one UTF-16 unit at a time, and returns the text itself when none is found,
 * so text without control units builds no new string.
 */
#include "core/log/one_line.h"

#include <algorithm>

namespace zorvi {

namespace {

bool isControl(char16_t unit)
{
    return unit < 0x20 || (unit >= 0x7F && unit <= 0x9F) || unit == 0x2028 || unit == 0x2029;
}

QString escape(char16_t unit)
{
    switch (unit) {
    case u'\n':
        return QStringLiteral("\\n");
    case u'\r':
        return QStringLiteral("\\r");
    case u'\t':
        return QStringLiteral("\\t");
    default:
        break;
    }
    if (unit <= 0xFF)
        return QStringLiteral("\\x") + QString::number(unit, 16).rightJustified(2, u'0');
    return QStringLiteral("\\u") + QString::number(unit, 16);
}

} // namespace

QString oneLine(const QString &text)
{
    const auto firstControl = std::find_if(text.begin(), text.end(), [](QChar c) { return isControl(c.unicode()); });
    if (firstControl == text.end())
        return text;

    QString line;
    line.reserve(text.size() + 16);
    for (const QChar c : text) {
        if (isControl(c.unicode()))
            line += escape(c.unicode());
        else
            line += c;
    }
    return line;
}

} // namespace zorvi
