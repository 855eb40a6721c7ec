/*
 * Turns a cell's value into text through the owned formatter; without one, Qt's own conversion is
 * used, and only then does the locale count.
 */
#include "desktop/QRVFormatterDelegate.h"

QRVFormatterDelegate::QRVFormatterDelegate(std::unique_ptr<QRVFormatter> formatter, QObject *parent)
    : QStyledItemDelegate(parent), m_formatter(std::move(formatter))
{
}

QRVFormatterDelegate::~QRVFormatterDelegate() = default;

QString QRVFormatterDelegate::displayText(const QVariant &value, const QLocale &locale) const
{
    if (!m_formatter)
        return QStyledItemDelegate::displayText(value, locale);
    return m_formatter->stringForObjectValue(value);
}
