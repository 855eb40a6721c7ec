#pragma once

#include "core/QRVFormatter.h"

// File videoMultiView_Count to "Probably" (-2), "Yes" (2) or "No".
class QRVMultiViewCountTransformer : public QRVValueTransformer {
public:
    QVariant transformedValue(const QVariant &value) const override;
    QMetaType transformedValueClass() const override { return QMetaType::fromType<QString>(); }
};
