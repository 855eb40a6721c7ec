#include "traktsheets/QRVTraktLoginViewController.h"

#include "platform/ServiceConfig.h"
#include "trakt/QRVTraktCommon.h"
#include "traktsheets/TraktSheetsLog.h"

#include <QDir>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrlQuery>
#include <QUuid>
#include <QVBoxLayout>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace {

// The open sign-in's profile; null while no sign-in sheet is open.
QPointer<QWebEngineProfile> g_profile;

QString profileName()
{
    return QStringLiteral("trakt");
}

// The page whose navigation decisions the sheet makes.
class LoginPage : public QWebEnginePage {
public:
    LoginPage(QWebEngineProfile *profile, std::function<bool(const QUrl &)> decide, QObject *parent)
        : QWebEnginePage(profile, parent), m_decide(std::move(decide))
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        return !isMainFrame || m_decide(url);
    }

private:
    std::function<bool(const QUrl &)> m_decide;
};

QString encoded(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace

QRVTraktLoginViewController::QRVTraktLoginViewController(QWidget *parent) : QWidget(parent)
{
    // A stored profile of its own: the Trakt web session outlives the sheet and the process until
    // sign-out. It goes with the sheet, and with the last page and profile the web engine's
    // helper processes end.
    m_profile = new QWebEngineProfile(profileName(), this);
    m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    g_profile = m_profile;
    m_webView = new QWebEngineView(this);
    m_webView->setPage(new LoginPage(
        m_profile, [this](const QUrl &url) { return decidePolicyForNavigation(url); }, m_webView));
    auto *close = new QPushButton(QStringLiteral("Cancel"), this);
    connect(close, &QPushButton::clicked, this, &QRVTraktLoginViewController::closeWindow);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_webView, 1);
    layout->addLayout(buttons);
}

QRVTraktLoginViewController::~QRVTraktLoginViewController()
{
    // The page before its profile.
    delete m_webView;
    delete m_profile;
}

QUrl QRVTraktLoginViewController::authorizeUrl(const QString &state)
{
    // Every value is percent-encoded, so no character of it can change the query.
    QUrl url(ServiceConfig::traktSignInHost() + QStringLiteral("/oauth/authorize"));
    url.setQuery(
        QStringLiteral("response_type=code&client_id=%1&redirect_uri=%2&state=%3")
            .arg(encoded(QRVTraktCommon::clientId()), encoded(QRVTraktCommon::redirectUri()), encoded(state)),
        QUrl::StrictMode);
    return url;
}

bool QRVTraktLoginViewController::isRedirect(const QUrl &url)
{
    const QUrl redirect(QRVTraktCommon::redirectUri());
    return redirect.isValid() && url.scheme() == redirect.scheme() && url.host() == redirect.host() &&
           url.port(-1) == redirect.port(-1) && url.path() == redirect.path();
}

void QRVTraktLoginViewController::clearWebData()
{
    if (g_profile) {
        g_profile->cookieStore()->deleteAllCookies();
        g_profile->clearHttpCache();
        return;
    }
    // No sheet open: remove what an earlier one stored.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!base.isEmpty())
        QDir(base + QStringLiteral("/QtWebEngine/") + profileName()).removeRecursively();
}

void QRVTraktLoginViewController::begin()
{
    m_responseUrl = QUrl();
    m_ended = false;
    m_state = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_webView->load(authorizeUrl(m_state));
}

bool QRVTraktLoginViewController::decidePolicyForNavigation(const QUrl &url)
{
    if (!isRedirect(url))
        return true;
    // The redirect page is never loaded.
    const QString state = QUrlQuery(url).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    if (state == m_state)
        m_responseUrl = url;
    else
        qCWarning(lcTraktSheets).noquote()
            << "The Trakt sign-in came back with another state; it is not used";
    closeWindow();
    return false;
}

void QRVTraktLoginViewController::closeWindow()
{
    if (m_ended)
        return;
    m_ended = true;
    m_webView->stop();
    emit finished(m_responseUrl);
}
