/*
 * Turns stored values into display text and small binding values. The four time formatters share
 * durationValue, which reads the input as a whole number or reports that there is none, in which
 * case they return a null string. The transformers always give a definite answer, also for invalid
 * input, and are reached by name through forName.
 */
#include "core/QRVDurationFormat.h"
#include "core/QRVFormatter.h"
#include "core/QRVIndexSetBooleanTransformer.h"
#include "core/QRVMultiViewCountTransformer.h"
#include "core/QRVTimeFormat.h"
#include "core/QRVTitleTransformer.h"

#include <QItemSelection>
#include <QModelIndexList>

namespace {

// The whole-number value of a formatter's input; negative values (never valid durations) count as 0.
std::optional<qint64> durationValue(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    bool ok = false;
    qint64 v = value.toLongLong(&ok);
    // Text such as "95.8" fails the integer conversion, is then read as a double and cut to 95.
    if (!ok)
        v = static_cast<qint64>(value.toDouble(&ok));
    if (!ok)
        return std::nullopt;
    return v < 0 ? 0 : v;
}

QString twoDigits(qint64 n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

// The input is in milliseconds: 5,025,000 gives 1 hour, 83 % 60 = 23 minutes and 5,025 % 60 = 45
// seconds, shown as "1:23:45". Hours are neither padded nor wrapped.
QString QRVTimeFormat::stringForObjectValue(const QVariant &value) const
{
    const auto v = durationValue(value);
    if (!v)
        return {};
    return QStringLiteral("%1:%2:%3")
        .arg(*v / 3600000)
        .arg(twoDigits((*v / 60000) % 60), twoDigits((*v / 1000) % 60));
}

QString QRVTimeFormatExtended::stringForObjectValue(const QVariant &value) const
{
    const auto v = durationValue(value);
    if (!v)
        return {};
    const qint64 seconds = (*v / 1000) % 60;
    // The total is rounded to the nearest minute, with exactly 30 seconds going down: 5,025,000 ms
    // shows "(84 min)", 90,000 ms shows "(1 min)".
    const qint64 totalMinutes = *v / 60000 + (seconds > 30 ? 1 : 0);
    return QStringLiteral("%1:%2:%3 (%4 min)")
        .arg(*v / 3600000)
        .arg(twoDigits((*v / 60000) % 60), twoDigits(seconds))
        .arg(totalMinutes);
}

// Hours are not wrapped: a 60-hour (3,600 minutes) run shows as 60:00, not 0:00.
QString QRVDurationFormat::stringForObjectValue(const QVariant &value) const
{
    const auto v = durationValue(value);
    if (!v)
        return {};
    return QStringLiteral("%1:%2").arg(*v / 60).arg(twoDigits(*v % 60));
}

QString QRVDurationFormatExtended::stringForObjectValue(const QVariant &value) const
{
    const auto v = durationValue(value);
    if (!v)
        return {};
    const qint64 minutes = *v % 60;
    // 120 minutes gives "2 hr", 125 gives "2 hr 05 min" and 45 gives "0 hr 45 min".
    if (minutes == 0)
        return QStringLiteral("%1 hr").arg(*v / 60);
    return QStringLiteral("%1 hr %2 min").arg(*v / 60).arg(twoDigits(minutes));
}

QVariant QRVIndexSetBooleanTransformer::transformedValue(const QVariant &value) const
{
    bool any = false;
    // The stored type is compared exactly, so a value that could merely be converted to one of
    // these lists counts as no selection.
    if (value.canConvert<QItemSelection>() && value.metaType() == QMetaType::fromType<QItemSelection>())
        any = !value.value<QItemSelection>().isEmpty();
    else if (value.metaType() == QMetaType::fromType<QModelIndexList>())
        any = !value.value<QModelIndexList>().isEmpty();
    else if (value.metaType() == QMetaType::fromType<QList<int>>())
        any = !value.value<QList<int>>().isEmpty();
    return any ? 1 : 0;
}

QVariant QRVMultiViewCountTransformer::transformedValue(const QVariant &value) const
{
    // Only -2 and 2 have a text of their own. Other numbers, null and values that are not numbers
    // end in "No".
    if (value.isValid() && !value.isNull()) {
        bool ok = false;
        const int v = value.toInt(&ok);
        if (ok && v == -2)
            return QStringLiteral("Probably");
        if (ok && v == 2)
            return QStringLiteral("Yes");
    }
    return QStringLiteral("No");
}

QVariant QRVTitleTransformer::transformedValue(const QVariant &value) const
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("Play");
    return QStringLiteral("Play \u201C%1\u201D").arg(value.toString());
}

const QRVValueTransformer *QRVValueTransformer::forName(const QString &className)
{
    // The statics are built once, on the first call, and shared by callers, who must not delete
    // them. A new transformer class needs an instance and a name test here.
    static const QRVIndexSetBooleanTransformer indexSet;
    static const QRVMultiViewCountTransformer multiView;
    static const QRVTitleTransformer title;
    if (className == QLatin1String("QRVIndexSetBooleanTransformer"))
        return &indexSet;
    if (className == QLatin1String("QRVMultiViewCountTransformer"))
        return &multiView;
    if (className == QLatin1String("QRVTitleTransformer"))
        return &title;
    return nullptr;
}
