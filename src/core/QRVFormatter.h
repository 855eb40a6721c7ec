#pragma once

#include <QString>
#include <QVariant>

// Display-only formatter for text fields and table cells. Editing a formatted field never fails and
// never changes the bound value, so there is no parsing direction.
class QRVFormatter {
public:
    virtual ~QRVFormatter() = default;
    virtual QString stringForObjectValue(const QVariant &value) const = 0;
    // Always succeeds and produces no value.
    bool getObjectValue(QVariant *value, const QString &string, QString *errorDescription) const
    {
        Q_UNUSED(value);
        Q_UNUSED(string);
        Q_UNUSED(errorDescription);
        return true;
    }
};

// One-way value transformer used by bindings; made by class name through forName().
class QRVValueTransformer {
public:
    virtual ~QRVValueTransformer() = default;
    virtual QVariant transformedValue(const QVariant &value) const = 0;
    virtual QMetaType transformedValueClass() const = 0;
    bool allowsReverseTransformation() const { return false; }

    // The shared instance of the transformer class of that name ("QRVTitleTransformer", ...); nullptr
    // for an unknown name. Instances are stateless and live for the process.
    static const QRVValueTransformer *forName(const QString &className);
};
