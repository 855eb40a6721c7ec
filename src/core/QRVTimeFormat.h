#pragma once

#include "core/QRVFormatter.h"

// Milliseconds (File generalDuration) as "h:mm:ss".
class QRVTimeFormat : public QRVFormatter {
public:
    QString stringForObjectValue(const QVariant &value) const override;
};

// Milliseconds as "h:mm:ss (n min)", the minutes rounded up past 30 seconds.
class QRVTimeFormatExtended : public QRVFormatter {
public:
    QString stringForObjectValue(const QVariant &value) const override;
};
