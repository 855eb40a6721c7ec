/*
 * Turns single JSON values from TMDb answers into checked C++ values, so that a caller gets either
 * something usable or nullopt. The whole-number readers for ids, counts, minutes and money narrow
 * readInteger, and ratings narrow readNumber, so their type and range tests sit in those two. Text
 * goes through cleanText; readText then refuses what came out empty, and readTitle what is only
 * white space. Dates, codes and image paths are refused whole rather than repaired. Nothing is
 * kept between calls.
 */
#include "tmdb/TMDbValues.h"

#include "core/QRVCommonImages.h"
#include "tmdb/TMDbLog.h"

#include <QJsonValue>

#include <cmath>
#include <limits>

namespace {

// The ranges are the C0 controls, DEL and the C1 controls. Tab (0x09) falls in the first, so "a",
// tab, "b" becomes "ab" with no space put in.
bool isDropped(char16_t u)
{
    return (u < 0x20 && u != u'\n' && u != u'\r') || (u >= 0x7F && u <= 0x9F);
}

} // namespace

namespace tmdb {

std::optional<qint64> readId(const QJsonValue &value)
{
    return readInteger(value, 1, maxId);
}

std::optional<qint64> readInteger(const QJsonValue &value, qint64 min, qint64 max)
{
    if (!value.isDouble())
        return std::nullopt;
    // A whole number that a 64-bit integer holds; anything else (a fraction, 1e300, NaN) is not.
    constexpr qint64 notWhole = std::numeric_limits<qint64>::min();
    // The smallest 64-bit value doubles as the failure mark: 7.0 gives 7, while 7.5 gives notWhole
    // and is refused, as is that value itself.
    const qint64 n = value.toInteger(notWhole);
    if (n == notWhole || n < min || n > max)
        return std::nullopt;
    return n;
}

std::optional<double> readNumber(const QJsonValue &value, double min, double max)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    // NaN compares false with both bounds, so without isfinite it would pass the range test.
    if (!std::isfinite(d) || d < min || d > max)
        return std::nullopt;
    return d;
}

std::optional<double> readRating(const QJsonValue &value)
{
    return readNumber(value, 0.0, 10.0);
}

std::optional<qint64> readCount(const QJsonValue &value)
{
    return readInteger(value, 0, maxCount);
}

std::optional<qint64> readMinutes(const QJsonValue &value)
{
    return readInteger(value, 0, maxMinutes);
}

std::optional<qint64> readMoney(const QJsonValue &value)
{
    return readInteger(value, 0, maxMoney);
}

std::optional<bool> readBool(const QJsonValue &value)
{
    if (!value.isBool())
        return std::nullopt;
    return value.toBool();
}

std::optional<QDate> readDate(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    if (text.size() != 10 || text.at(4) != u'-' || text.at(7) != u'-')
        return std::nullopt;
    // toInt alone would take a sign or a space, so "2024-+1-05" would read as a day in January;
    // the digit positions are tested first.
    for (qsizetype i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (text.at(i) < u'0' || text.at(i) > u'9')
            return std::nullopt;
    }
    const QDate date(QStringView(text).mid(0, 4).toInt(), QStringView(text).mid(5, 2).toInt(),
                     QStringView(text).mid(8, 2).toInt());
    // "2023-02-30" has the right shape but is no real day, so isValid refuses it.
    if (!date.isValid() || date.year() < minYear || date.year() > maxYear)
        return std::nullopt;
    return date;
}

QString cleanText(const QString &text, QStringView field)
{
    // One pass that ends at the bound: a long text costs its kept head (and the characters dropped
    // on the way), never its whole length.
    const qsizetype size = text.size();
    QString out; // only once a character is dropped; until then the head of text is kept as is
    bool dropped = false;
    qsizetype bytes = 0;
    qsizetype i = 0;
    while (i < size) {
        const char16_t u = text.at(i).unicode();
        // A surrogate pair is one character: 4 bytes of UTF-8 but 2 units of the QString. Taking
        // both at once keeps a cut from splitting it.
        const bool pair =
            QChar::isHighSurrogate(u) && i + 1 < size && QChar::isLowSurrogate(text.at(i + 1).unicode());
        if (!pair && (isDropped(u) || QChar::isSurrogate(u))) {
            if (!dropped) {
                // A kept unit costs at least one byte, so out never needs more than maxTextBytes
                // units.
                out.reserve(qMin(size, maxTextBytes));
                out.append(QStringView(text).left(i));
                dropped = true;
            }
            ++i;
            continue;
        }
        const qsizetype len = pair ? 4 : u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
        // With 21845 three-byte characters kept, bytes is 65535; one more would make 65538, over
        // the bound of 65536, so the text ends there.
        if (bytes + len > maxTextBytes)
            break;
        bytes += len;
        const qsizetype units = pair ? 2 : 1;
        if (dropped)
            out.append(QStringView(text).mid(i, units));
        i += units;
    }
    if (i < size)
        qCWarning(lcTMDb).noquote() << "TMDb text"
                                    << (field.isEmpty() ? QStringLiteral("value") : field.toString()) << "of"
                                    << size << "characters cut to" << bytes << "bytes";
    if (dropped)
        return out;
    return i < size ? text.left(i) : text;
}

std::optional<QString> readText(const QJsonValue &value, QStringView field)
{
    if (!value.isString())
        return std::nullopt;
    QString text = cleanText(value.toString(), field);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QString> readTitle(const QJsonValue &value, QStringView field)
{
    std::optional<QString> text = readText(value, field);
    if (!text)
        return std::nullopt;
    for (const QChar c : *text) {
        if (!c.isSpace())
            return text;
    }
    return std::nullopt;
}

std::optional<QString> readCode(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    const QString code = value.toString();
    if (code.isEmpty() || code.size() > 8)
        return std::nullopt;
    for (const QChar c : code) {
        const char16_t u = c.unicode();
        const bool ok =
            (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-';
        if (!ok)
            return std::nullopt;
    }
    return code;
}

std::optional<QString> readImagePath(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    const QString path = value.toString();
    const QString name = path.startsWith(u'/') ? path.mid(1) : path;
    // Only the test uses the bare name; the caller gets path back with its slash.
    if (!QRVCommon::Images::isSafeCacheFileName(name))
        return std::nullopt;
    return path;
}

} // namespace tmdb
