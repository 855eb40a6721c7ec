#pragma once

#include "core/QRVFormatter.h"

// A selection (QModelIndexList, QItemSelection or a list of row numbers) to 1 when it holds at
// least one index, else 0; used to enable controls while something is selected.
class QRVIndexSetBooleanTransformer : public QRVValueTransformer {
public:
    QVariant transformedValue(const QVariant &value) const override;
    QMetaType transformedValueClass() const override { return QMetaType::fromType<int>(); }
};
