/*
 * Maps three texts and a number to named values that are read and written through the managed
 * object base.
 */
#include "core/Certification.h"

// Accessors keep the store's attribute and relationship names.

QString Certification::certification() const
{
    return stringValue("certification");
}

void Certification::setCertification(const QString &v)
{
    // A null string is passed on as an invalid QVariant, which keeps it apart from an empty one,
    // passed on as text.
    setValue(QStringLiteral("certification"), v.isNull() ? QVariant() : QVariant(v));
}

QString Certification::meaning() const
{
    return stringValue("meaning");
}

void Certification::setMeaning(const QString &v)
{
    setValue(QStringLiteral("meaning"), v.isNull() ? QVariant() : QVariant(v));
}

QString Certification::iso_3166_1() const
{
    return stringValue("iso_3166_1");
}

void Certification::setIso_3166_1(const QString &v)
{
    setValue(QStringLiteral("iso_3166_1"), v.isNull() ? QVariant() : QVariant(v));
}

std::optional<qint64> Certification::order() const
{
    return intValue("order");
}

// The optional keeps an order of 0 apart from no order.
void Certification::setOrder(std::optional<qint64> v)
{
    setValue(QStringLiteral("order"), store::nilOr(v));
}
