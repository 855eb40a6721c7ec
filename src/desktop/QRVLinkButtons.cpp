#include "desktop/QRVLinkButtons.h"

#include "core/QRVCommonLinks.h"

#include <QAbstractButton>
#include <QRegularExpression>
#include <QUrl>

namespace QRVCommon::LinkButtons {

void openIMDBWithButton(QAbstractButton *button)
{
    const QString id = button ? button->text() : QString();
    if (id.isEmpty())
        return;
    const QUrl url = id.startsWith(QLatin1String("tt")) ? QRVCommon::Links::imdbTitleUrl(id)
                                                        : QRVCommon::Links::imdbNameUrl(id);
    if (url.isValid())
        QRVCommon::Links::openUrl(url, button->window());
}

void openURLWithButton(QAbstractButton *button)
{
    QString address = button ? button->text() : QString();
    static const QRegularExpression edges(QStringLiteral("^[ \\t]+|[ \\t]+$"));
    address.remove(edges);
    if (address.isEmpty())
        return;
    if (!address.startsWith(QLatin1String("https://")) && !address.startsWith(QLatin1String("http://")))
        address.prepend(QStringLiteral("http://"));
    const QUrl url(address, QUrl::StrictMode);
    if (url.isValid() && !url.host().isEmpty())
        QRVCommon::Links::openUrl(url, button->window());
}

} // namespace QRVCommon::LinkButtons
