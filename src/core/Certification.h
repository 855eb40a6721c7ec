/*
 * Declares a record of three texts and an optional number as typed accessors; the class adds no
 * data members, so every value goes through the base.
 */
#pragma once

#include "store/ManagedObject.h"

#include <QList>
#include <QString>

#include <optional>

class Certification : public store::ManagedObject {
public:
    static QString entityName() { return QStringLiteral("Certification"); }

    QString certification() const;
    void setCertification(const QString &v);
    QString meaning() const;
    void setMeaning(const QString &v);
    QString iso_3166_1() const;
    void setIso_3166_1(const QString &v);
    std::optional<qint64> order() const;
    void setOrder(std::optional<qint64> v);
};
