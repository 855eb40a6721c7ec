#pragma once

#include "core/QRVFormatter.h"

// Minutes (Movie length) as "h:mm".
class QRVDurationFormat : public QRVFormatter {
public:
    QString stringForObjectValue(const QVariant &value) const override;
};

// Minutes as "h hr mm min", or "h hr" on the full hour.
class QRVDurationFormatExtended : public QRVFormatter {
public:
    QString stringForObjectValue(const QVariant &value) const override;
};
