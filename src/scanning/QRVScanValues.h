#pragma once

class QJsonValue;
class QString;

namespace store {
class ManagedObject;
}

// How TMDb JSON values are copied into catalog rows; QRVScan exposes these as its own class methods.
// A JSON null never overwrites a stored value; an absent value (QJsonValue::Undefined) is nil.
struct QRVScanValues {
    // Stores a non-empty string, cleaned and bounded (tmdb::readText); null, nil, empty strings and
    // non-strings leave the attribute.
    static void setStringValue(const QJsonValue &value, const QString &field, store::ManagedObject *object);
    // Stores the value's 32-bit integer value (strings by their leading digits; nil gives 0). TMDb
    // values for the catalog use the checked setters below.
    static void setNumberValue(const QJsonValue &value, const QString &field, store::ManagedObject *object);
    // Stores the value's double value (strings by their leading number; nil gives 0).
    static void setDecimalValue(const QJsonValue &value, const QString &field, store::ManagedObject *object);
    // Stores midnight (local time) of a "yyyy-MM-dd" string, see QRVCommon::TMDb::setDateValue.
    static void setDateValue(const QJsonValue &value, const QString &field, store::ManagedObject *object);

    // Checked setters for catalog values from TMDb: the value is stored only when its tmdb:: reader
    // (scanning/TMDbValues.h) accepts it; otherwise the attribute keeps what it holds.
    static void setTitleValue(const QJsonValue &value, const QString &field, store::ManagedObject *object);
    static void setImagePathValue(const QJsonValue &value, const QString &field,
                                  store::ManagedObject *object);
    static void setCountValue(const QJsonValue &value, const QString &field, store::ManagedObject *object);
    static void setRatingValue(const QJsonValue &value, const QString &field, store::ManagedObject *object);
    static void setMinutesValue(const QJsonValue &value, const QString &field, store::ManagedObject *object);
    static void setIdValue(const QJsonValue &value, const QString &field, store::ManagedObject *object);
};
