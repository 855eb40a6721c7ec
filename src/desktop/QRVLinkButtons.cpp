/*
 * Lets a button's title double as the link it opens. setLink() writes the title and, for a
 * shortened one, a property with the full text; the open functions read the link back through
 * linkOf().
 */
#include "desktop/QRVLinkButtons.h"

#include "core/QRVCommonLinks.h"
#include "desktop/ShownText.h"

#include <QAbstractButton>
#include <QRegularExpression>
#include <QUrl>
#include <QVariant>

namespace {

// The whole link of a button whose title shows only its head.
constexpr char linkProperty[] = "cinetroveLink";

// A null button gives an empty link, so both open functions return before they reach
// button->window().
QString linkOf(const QAbstractButton *button)
{
    if (!button)
        return QString();
    const QVariant link = button->property(linkProperty);
    return link.isValid() ? link.toString() : button->text();
}

} // namespace

namespace QRVCommon::LinkButtons {

void setLink(QAbstractButton *button, const QString &link)
{
    const QString shown = ShownText::forScreenLine(link, button->fontMetrics(), button);
    button->setProperty(linkProperty, shown.size() == link.size() ? QVariant() : QVariant(link));
    button->setText(shown);
}

void openIMDBWithButton(QAbstractButton *button)
{
    const QString id = linkOf(button);
    if (id.isEmpty())
        return;
    // The prefix decides: "tt0000001" opens a title page, while an id such as "nm0000001" opens a
    // person's.
    const QUrl url = id.startsWith(QLatin1String("tt")) ? QRVCommon::Links::imdbTitleUrl(id)
                                                        : QRVCommon::Links::imdbNameUrl(id);
    if (url.isValid())
        QRVCommon::Links::openUrl(url, button->window());
}

void openURLWithButton(QAbstractButton *button)
{
    QString address = linkOf(button);
    static const QRegularExpression edges(QStringLiteral("^[ \\t]+|[ \\t]+$"));
    address.remove(edges);
    if (address.isEmpty())
        return;
    if (!address.startsWith(QLatin1String("https://")) && !address.startsWith(QLatin1String("http://")))
        address.prepend(QStringLiteral("http://"));
    // Strict parsing rejects a malformed address instead of repairing it, and the host test stops
    // one that is only a scheme.
    const QUrl url(address, QUrl::StrictMode);
    if (url.isValid() && !url.host().isEmpty())
        QRVCommon::Links::openUrl(url, button->window());
}

} // namespace QRVCommon::LinkButtons
