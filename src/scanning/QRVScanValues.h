#pragma once

class QJsonValue;
class QString;

namespace store {
class ManagedObject;
}

// How TMDb JSON values are copied into catalog rows; QRVScan exposes these as its own class methods.
// A JSON null never overwrites a stored value; an absent value (QJsonValue::Undefined) is nil.
struct QRVScanValues {
    // Stores a non-empty string; null, nil, empty strings and non-strings leave the attribute.
    static void setStringValue(const QJsonValue &value, const QString &field, store::ManagedObject *object);
    // Stores the value's 32-bit integer value (strings by their leading digits; nil gives 0).
    static void setNumberValue(const QJsonValue &value, const QString &field, store::ManagedObject *object);
    // Stores the value's double value (strings by their leading number; nil gives 0).
    static void setDecimalValue(const QJsonValue &value, const QString &field, store::ManagedObject *object);
    // Stores midnight (local time) of a "yyyy-MM-dd" string, see QRVCommon::setDateValue.
    static void setDateValue(const QJsonValue &value, const QString &field, store::ManagedObject *object);
};
