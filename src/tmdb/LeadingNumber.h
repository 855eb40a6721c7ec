#pragma once

#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <climits>

// Numbers read the way TMDb texts and HTTP headers need: the leading number of the text, ignoring
// what follows ("01-" is 1, "12abc" is 12), 0 when there is none. QString::toInt would answer 0.
namespace leadingnumber {

// Clamped to the 32-bit range.
inline int toInt(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    qint64 value = 0;
    for (; i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i) {
        value = value * 10 + (text.at(i).unicode() - u'0');
        if (value > qint64(INT_MAX) + 1)
            break;
    }
    return int(std::clamp<qint64>(negative ? -value : value, INT_MIN, INT_MAX));
}

inline double toDouble(const QString &text)
{
    static const QRegularExpression number(
        QStringLiteral(R"(^\s*([+-]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?))"));
    const QRegularExpressionMatch m = number.match(text);
    return m.hasMatch() ? m.captured(1).toDouble() : 0.0;
}

} // namespace leadingnumber
