/*
 * Copies single JSON values into attributes of a catalog row. A setter converts the value, or
 * hands it to a tmdb reader, and calls setValue only when there is something to store, so a
 * refused value leaves the row as it was. The number and decimal setters convert leniently on
 * their own and may store 0, while the checked setters go through one shared template and differ
 * only in the reader they pass.
 */
#include "scanning/QRVScanValues.h"

#include "tmdb/LeadingNumber.h"
#include "tmdb/QRVCommonTMDb.h"
#include "tmdb/TMDbValues.h"

#include "store/ManagedObject.h"

#include <QJsonValue>

#include <cmath>

namespace {

// Null, absent values, arrays and objects all end in the default branch and give 0.
int int32Value(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return leadingnumber::toInt(value.toString());
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // NaN has no place in the ordering that the clamp below relies on, so it is answered
        // first.
        if (std::isnan(d))
            return 0;
        // The clamp comes before the cast because converting an out-of-range double to int is
        // undefined: 3e9 becomes 2147483647, and -2.9 is cut to -2.
        return int(std::trunc(qBound(double(INT_MIN), d, double(INT_MAX))));
    }
    case QJsonValue::Bool:
        return value.toBool() ? 1 : 0;
    default:
        return 0;
    }
}

double doubleValue(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return leadingnumber::toDouble(value.toString());
    case QJsonValue::Double:
        return value.toDouble();
    case QJsonValue::Bool:
        return value.toBool() ? 1.0 : 0.0;
    default:
        return 0.0;
    }
}

} // namespace

void QRVScanValues::setStringValue(const QJsonValue &value, const QString &field,
                                   store::ManagedObject *object)
{
    if (!object)
        return;
    if (const std::optional<QString> text = tmdb::readText(value, field))
        object->setValue(field, *text);
}

void QRVScanValues::setNumberValue(const QJsonValue &value, const QString &field,
                                   store::ManagedObject *object)
{
    // isNull() is false for an absent value, which therefore goes on and is stored as 0.
    if (!object || value.isNull())
        return;
    object->setValue(field, int32Value(value));
}

void QRVScanValues::setDecimalValue(const QJsonValue &value, const QString &field,
                                    store::ManagedObject *object)
{
    if (!object || value.isNull())
        return;
    object->setValue(field, doubleValue(value));
}

void QRVScanValues::setDateValue(const QJsonValue &value, const QString &field, store::ManagedObject *object)
{
    QRVCommon::TMDb::setDateValue(object, field, value);
}

namespace {

template <class Reader>
void setChecked(const QJsonValue &value, const QString &field, store::ManagedObject *object, Reader read)
{
    if (!object)
        return;
    // The test asks whether the reader gave a value, not whether that value is non-zero, so an
    // accepted 0 is stored.
    if (const auto checked = read(value))
        object->setValue(field, *checked);
}

} // namespace

void QRVScanValues::setTitleValue(const QJsonValue &value, const QString &field, store::ManagedObject *object)
{
    // readTitle also needs the field, so a lambda binds it to fit the one-argument call. Capturing
    // by reference is enough, as the reader runs before setChecked returns.
    setChecked(value, field, object, [&field](const QJsonValue &v) { return tmdb::readTitle(v, field); });
}

void QRVScanValues::setImagePathValue(const QJsonValue &value, const QString &field,
                                      store::ManagedObject *object)
{
    setChecked(value, field, object, tmdb::readImagePath);
}

void QRVScanValues::setCountValue(const QJsonValue &value, const QString &field, store::ManagedObject *object)
{
    setChecked(value, field, object, tmdb::readCount);
}

void QRVScanValues::setRatingValue(const QJsonValue &value, const QString &field,
                                   store::ManagedObject *object)
{
    setChecked(value, field, object, tmdb::readRating);
}

void QRVScanValues::setMinutesValue(const QJsonValue &value, const QString &field,
                                    store::ManagedObject *object)
{
    setChecked(value, field, object, tmdb::readMinutes);
}

void QRVScanValues::setIdValue(const QJsonValue &value, const QString &field, store::ManagedObject *object)
{
    setChecked(value, field, object, tmdb::readId);
}
