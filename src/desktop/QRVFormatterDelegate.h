#pragma once

#include "core/QRVFormatter.h"

#include <QStyledItemDelegate>

#include <memory>

// Shows a cell's display value through a formatter; the view owns the delegate, the delegate owns
// the formatter.
class QRVFormatterDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    QRVFormatterDelegate(std::unique_ptr<QRVFormatter> formatter, QObject *parent = nullptr);
    ~QRVFormatterDelegate() override;
    QString displayText(const QVariant &value, const QLocale &locale) const override;
    const QRVFormatter *formatter() const { return m_formatter.get(); }

private:
    std::unique_ptr<QRVFormatter> m_formatter;
};
