#pragma once

#include "core/QRVFormatter.h"

// A title to "Play “title”", nil to "Play".
class QRVTitleTransformer : public QRVValueTransformer {
public:
    QVariant transformedValue(const QVariant &value) const override;
    QMetaType transformedValueClass() const override { return QMetaType::fromType<QString>(); }
};
