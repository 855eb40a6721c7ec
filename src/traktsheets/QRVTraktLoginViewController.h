#pragma once

#include <QUrl>
#include <QWidget>

class QWebEngineProfile;
class QWebEngineView;

// The sign-in sheet's content: Trakt's authorize page in a web view. The navigation to the redirect
// address (same scheme, host, port and path; any query) ends the sheet and is never loaded; the
// address is kept as responseUrl() when its "state" is the one this sign-in sent.
class QRVTraktLoginViewController : public QWidget {
    Q_OBJECT
public:
    explicit QRVTraktLoginViewController(QWidget *parent = nullptr);
    ~QRVTraktLoginViewController() override;

    // Loads the authorize page for a new sign-in (a new state), with no caught address.
    void begin();
    // The caught redirect address; empty until caught or when the sheet was closed.
    QUrl responseUrl() const { return m_responseUrl; }
    // The authorize page of a sign-in with the given state.
    static QUrl authorizeUrl(const QString &state);
    // Whether an address is the redirect address (its query aside).
    static bool isRedirect(const QUrl &url);
    // The web profile of the sign-in (its cookies keep the Trakt web session), the sheet's own.
    QWebEngineProfile *profile() const { return m_profile; }
    // Forgets the sign-in's cookies and cache (also when no sign-in sheet is open).
    static void clearWebData();

    QWebEngineView *webView() const { return m_webView; }

    // Ends the sheet (the close control): without an address unless one was caught.
    void closeWindow();

signals:
    // The sheet ended: the caught address, or an empty one.
    void finished(const QUrl &responseUrl);

private:
    bool decidePolicyForNavigation(const QUrl &url);
    QWebEngineProfile *m_profile = nullptr;
    QWebEngineView *m_webView = nullptr;
    QUrl m_responseUrl;
    QString m_state;
    bool m_ended = true;
};
