// The sign-in sheet in an offscreen Qt WebEngine page whose authorize page the fake Trakt serves:
// the redirect is caught in the page's navigation decision and never loaded, and a sign-in through
// the sheet gives the manager its token.
#include "tests/trakt/TraktFixture.h"

#include "tests/support/LogRecorder.h"
#include "tests/support/TempHome.h"
#include "trakt/QRVTraktManager.h"
#include "traktsheets/QRVTraktLoginViewController.h"
#include "traktsheets/TraktSheetWindows.h"

#include <QApplication>
#include <QPointer>
#include <QUrlQuery>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QtTest>

#include <unistd.h>

using namespace traktfixture;
using testsupport::HttpAnswer;

namespace {

// The fake serves a page at this path in init(). Tests that make it the redirect address can then
// prove from the request count that the browser did not load it.
const QString kSignedIn = QStringLiteral("/cinetrove/signed-in");

} // namespace

// Qt Test runs init() and cleanup() around each data row, so a row gets its own home and its own
// fake server. The tests that run a whole sign-in take one path: the sheet asks the fake for
// /oauth/authorize, the handler from serveAuthorizePage() sends the page to the redirect address,
// and the sheet reports that address through its finished signal or through the callback of
// TraktSheetWindows.
class TestTraktSignIn : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::installLogRecorder(); }
    void init();
    void cleanup();
    void authorizeAddressIsEncoded();
    void redirectIsMatchedExactly_data();
    void redirectIsMatchedExactly();
    void redirectIsCaughtAndNeverLoaded_data();
    void redirectIsCaughtAndNeverLoaded();
    void closingEndsWithoutAnAddress();
    void signInThroughTheSheetStoresTheTokenAndSyncs();
    void closedSheetLetsItsWebEngineGo_data();
    void closedSheetLetsItsWebEngineGo();

private:
    // The authorize page: it approves as the row says and sends the browser to the redirect address
    // (served by the fake too, so a load of it would show in its log).
    void serveAuthorizePage(bool sameState, const QString &how);

    std::unique_ptr<testsupport::TempHome> m_home;
    std::unique_ptr<FakeTrakt> m_trakt;
};

void TestTraktSignIn::init()
{
    // Made before the fake and dropped after it in cleanup(), so the home outlasts the server.
    m_home = std::make_unique<testsupport::TempHome>();
    QVERIFY(m_home->isValid());
    m_trakt = std::make_unique<FakeTrakt>();
    m_trakt->server.addRoute("GET", kSignedIn,
                             HttpAnswer::bytes("<html><body>Signed in</body></html>", "text/html"));
    // The result is dropped on purpose; cleanup() calls this again and examines what it gets then.
    testsupport::takeLog();
}

void TestTraktSignIn::cleanup()
{
    // Checked after each row, so a secret in the log fails a row whose own checks all passed. The
    // text found becomes the failure message.
    const QString leak = leakedSecret(testsupport::takeLog());
    QVERIFY2(leak.isEmpty(), qPrintable(leak));
    m_trakt.reset();
    m_home.reset();
}

// The value of how picks the answer: "http" is a 302, "script" a page that moves on by itself, and
// anything else a page with a link that waits for a click. With sameState false the state in the
// answer is "forged" instead of the one the sheet sent.
void TestTraktSignIn::serveAuthorizePage(bool sameState, const QString &how)
{
    // The handler runs after this function has returned, so it captures by value; a reference to
    // how would dangle by then.
    m_trakt->server.addHandler(
        "GET", QStringLiteral("/oauth/authorize"), [=](const testsupport::RecordedRequest &r) {
            const QString state =
                sameState ? r.queryValue(QStringLiteral("state")) : QStringLiteral("forged");
            // Encoding the state keeps its characters inside the one query item: a state of s+1
            // goes out as state=s%2B1, and an ampersand would go out as %26 instead of starting a
            // new item.
            const QString target = r.queryValue(QStringLiteral("redirect_uri")) +
                                   QStringLiteral("?code=the-code&state=") +
                                   QString::fromLatin1(QUrl::toPercentEncoding(state));
            if (how == QLatin1String("http"))
                return HttpAnswer::plain(302, {}, {{"Location", target.toUtf8()}});
            // The 50 ms delay makes the script navigate from a page that is already there, a
            // different route from the 302. The encoded state cannot end the quoted string, since
            // a single quote becomes %27.
            if (how == QLatin1String("script"))
                return HttpAnswer::bytes("<html><body>Approve<script>setTimeout(function(){location.href='" +
                                             target.toUtf8() + "';}, 50);</script></body></html>",
                                         "text/html");
            // A link the user follows.
            return HttpAnswer::bytes("<html><body><a id='approve' href='" + target.toHtmlEscaped().toUtf8() +
                                         "'>Yes, allow</a></body></html>",
                                     "text/html");
        });
}

void TestTraktSignIn::authorizeAddressIsEncoded()
{
    // The client ID holds the two characters that divide a query. Left unencoded, it would read as
    // client_id=id followed by an item x=1, which the last check of this test looks for.
    UserDefaults::standard()->setObject(QStringLiteral("traktClientId"), QStringLiteral("id&x=1"));
    const QUrl url = QRVTraktLoginViewController::authorizeUrl(QStringLiteral("s+1"));
    QCOMPARE(url.path(), QStringLiteral("/oauth/authorize"));
    const QUrlQuery q(url);
    QCOMPARE(q.queryItemValue("response_type"), QStringLiteral("code"));
    // Full decoding turns id%26x%3D1 back into id&x=1 before the comparison.
    QCOMPARE(q.queryItemValue("client_id", QUrl::FullyDecoded), QStringLiteral("id&x=1"));
    QCOMPARE(q.queryItemValue("redirect_uri", QUrl::FullyDecoded), kRedirect);
    QCOMPARE(q.queryItemValue("state", QUrl::FullyDecoded), QStringLiteral("s+1"));
    QVERIFY(!q.hasQueryItem("x"));
}

void TestTraktSignIn::redirectIsMatchedExactly_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("matches");
    QTest::newRow("with code") << kRedirect + "?code=a&state=b" << true;
    QTest::newRow("extra items") << kRedirect + "?state=b&code=a&lang=en" << true;
    // An address without a code still counts, so isRedirect() judges where the address leads and
    // not what it carries.
    QTest::newRow("bare") << kRedirect << true;
    // This address begins with the whole redirect address, so a mere prefix comparison would
    // accept it.
    QTest::newRow("longer path") << kRedirect + "-evil?code=a" << false;
    // The host begins with "localhost" but is another host; the host must match as a whole.
    QTest::newRow("other host") << "https://localhost.evil.example/cinetrove/trakt-signed-in?code=a" << false;
    QTest::newRow("other scheme") << "http://localhost/cinetrove/trakt-signed-in?code=a" << false;
    QTest::newRow("other port") << "https://localhost:8443/cinetrove/trakt-signed-in?code=a" << false;
}

void TestTraktSignIn::redirectIsMatchedExactly()
{
    QFETCH(QString, address);
    QFETCH(bool, matches);
    QCOMPARE(QRVTraktLoginViewController::isRedirect(QUrl(address)), matches);
}

void TestTraktSignIn::redirectIsCaughtAndNeverLoaded_data()
{
    QTest::addColumn<bool>("sameState");
    QTest::addColumn<QString>("how");
    QTest::newRow("HTTP redirect") << true << "http";
    QTest::newRow("page script") << true << "script";
    QTest::newRow("link followed") << true << "link";
    // The state that comes back is not the one sent, so the sheet has to end without handing out
    // the code.
    QTest::newRow("forged state") << false << "http";
}

void TestTraktSignIn::redirectIsCaughtAndNeverLoaded()
{
    QFETCH(bool, sameState);
    QFETCH(QString, how);
    // The redirect leads to the fake itself, so a load of it would be counted there. It is set
    // before the sheet begins and builds its authorize address.
    UserDefaults::standard()->setObject(QStringLiteral("traktRedirectUri"),
                                        m_trakt->server.url(kSignedIn).toString());
    serveAuthorizePage(sameState, how);
    QRVTraktLoginViewController sheet;
    sheet.resize(800, 600);
    sheet.show();
    QList<QUrl> ended;
    connect(&sheet, &QRVTraktLoginViewController::finished, this, [&](const QUrl &u) { ended << u; });
    // The link row needs this flag: a click sent before the page has loaded would find no element
    // with the id "approve".
    bool loaded = false;
    connect(sheet.webView()->page(), &QWebEnginePage::loadFinished, this, [&](bool) { loaded = true; });
    sheet.begin();
    if (how == QLatin1String("link")) {
        QTRY_VERIFY_WITH_TIMEOUT(loaded, 30000);
        sheet.webView()->page()->runJavaScript(QStringLiteral("document.getElementById('approve').click();"));
    }
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 30000);
    QCOMPARE(m_trakt->server.requestCount(QStringLiteral("/oauth/authorize")), 1);
    const auto authorize = m_trakt->server.requests(QStringLiteral("/oauth/authorize")).first();
    QCOMPARE(authorize.queryValue("client_id"), kClientId);
    QCOMPARE(authorize.queryValue("response_type"), QStringLiteral("code"));
    QVERIFY(!authorize.queryValue("state").isEmpty());
    if (sameState) {
        QCOMPARE(QUrlQuery(ended.first()).queryItemValue("code"), QStringLiteral("the-code"));
        // The sheet keeps the address it reported, so a caller may read it after the signal too.
        QCOMPARE(sheet.responseUrl(), ended.first());
    } else {
        // A forged state still ends the sheet once, but with an empty address both in the signal
        // and in responseUrl().
        QVERIFY(ended.first().isEmpty());
        QVERIFY(sheet.responseUrl().isEmpty());
    }
    // Leaves time for a second finished signal or a late request for the redirect page; without
    // the wait, the two checks below could pass too early.
    QTest::qWait(300);
    QCOMPARE(ended.size(), 1);
    // The redirect page itself was never asked for.
    QCOMPARE(m_trakt->server.requestCount(kSignedIn), 0);
}

void TestTraktSignIn::closingEndsWithoutAnAddress()
{
    // This page leads nowhere, so the sheet can end here only by being closed.
    m_trakt->server.addRoute("GET", QStringLiteral("/oauth/authorize"),
                             HttpAnswer::bytes("<html><body>Sign in</body></html>", "text/html"));
    QRVTraktLoginViewController sheet;
    QList<QUrl> ended;
    connect(&sheet, &QRVTraktLoginViewController::finished, this, [&](const QUrl &u) { ended << u; });
    sheet.begin();
    sheet.closeWindow();
    // No event loop has been entered by the test since closeWindow(), so the signal has to be
    // emitted within that call.
    QCOMPARE(ended, QList<QUrl>({QUrl()}));
    // A later sign-in starts again without an address.
    sheet.begin();
    QVERIFY(sheet.responseUrl().isEmpty());
    sheet.closeWindow();
    // Two rounds of begin and close give two ends, one for each round.
    QCOMPARE(ended.size(), 2);
}

void TestTraktSignIn::signInThroughTheSheetStoresTheTokenAndSyncs()
{
    UserDefaults::standard()->setObject(QStringLiteral("traktRedirectUri"),
                                        m_trakt->server.url(kSignedIn).toString());
    serveAuthorizePage(true, QStringLiteral("http"));
    // The lifetime of 7776000 seconds is 90 days, so the token stays valid throughout the sync
    // that follows.
    m_trakt->server.addRoute("POST", QStringLiteral("/oauth/token"),
                             HttpAnswer::json(QJsonObject{{"access_token", "access-token-second"},
                                                          {"refresh_token", "refresh-token-second"},
                                                          {"expires_in", 7776000},
                                                          {"token_type", "bearer"}}));
    MemoryKeychain keychain;
    Catalog catalog;
    // The film starts with status 1 and must stand at 0 after the sync, which shows that the sync
    // went on to the catalog after the sign-in.
    catalog.movie(QStringLiteral("Inception"), 27205, {{"trakt_sync_status", 1}});
    QVERIFY(catalog.save());
    QWidget window;
    window.resize(900, 700);
    window.show();
    Recorder ends;
    TraktSheetWindows sheets;
    // Declared after the catalog, the sheets and the recorder it is given, so it is destroyed
    // before them.
    QRVTraktManager manager(catalog.main);
    manager.setSheets(&sheets);
    manager.setDelegate(&ends);
    // The call only starts the work; sign-in, token exchange and sync then go on in the event loop
    // while the next line waits.
    QVERIFY(manager.syncWithParentWindow(&window));
    QTRY_VERIFY_WITH_TIMEOUT(!manager.isSyncing(), 60000);
    QCOMPARE(ends.events.first(), QStringLiteral("started"));
    QCOMPARE(ends.events.last(), QStringLiteral("completed"));
    QVERIFY(!ends.events.contains(QStringLiteral("cancelled")));
    QVERIFY2(ends.error.isNull(), qPrintable(ends.error.localizedDescription));
    // The exchange must carry the code from the redirect and repeat the redirect address used for
    // the authorize page, as OAuth requires.
    const QJsonObject exchange = m_trakt->lastBody(QStringLiteral("/oauth/token"));
    QCOMPARE(exchange.value("grant_type").toString(), QStringLiteral("authorization_code"));
    QCOMPARE(exchange.value("code").toString(), QStringLiteral("the-code"));
    QCOMPARE(exchange.value("redirect_uri").toString(), m_trakt->server.url(kSignedIn).toString());
    QCOMPARE(keychain.token().accessToken(), QStringLiteral("access-token-second"));
    // The first history request already bears the new token, so the sync waited for the exchange.
    QCOMPARE(m_trakt->server.requests(QStringLiteral("/sync/history")).first().header("authorization"),
             QByteArray("Bearer access-token-second"));
    QCOMPARE(catalog.code(QStringLiteral("Inception")), 0);
    QCOMPARE(m_trakt->server.requestCount(kSignedIn), 0);
    // The sheet has closed.
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY2(!w->isVisible() || w == &window, qPrintable(w->windowTitle()));
}

void TestTraktSignIn::closedSheetLetsItsWebEngineGo_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::newRow("closed by the user") << false;
    QTest::newRow("signed in") << true;
}

// Once the sign-in sheet has ended, its page and profile are gone (and with them the web engine's
// renderer); a later sign-in makes them again.
void TestTraktSignIn::closedSheetLetsItsWebEngineGo()
{
    QFETCH(bool, signedIn);
    UserDefaults::standard()->setObject(QStringLiteral("traktRedirectUri"),
                                        m_trakt->server.url(kSignedIn).toString());
    // The link page stays put until clicked, which lets the test choose between closing the sheet
    // and approving.
    serveAuthorizePage(true, QStringLiteral("link"));
    QWidget window;
    window.resize(900, 700);
    window.show();
    TraktSheetWindows sheets;
    // The second round shows that a sheet can be presented again after the first one's page and
    // profile were destroyed.
    for (int round = 0; round < 2; ++round) {
        QList<QUrl> ended;
        sheets.presentSignIn(&window, [&ended](const QUrl &url) { ended << url; });
        // QPointer turns null when its object is destroyed, which is what the end of the round
        // checks; a plain pointer would dangle.
        QPointer<QRVTraktLoginViewController> content = sheets.loginViewController();
        QVERIFY(content);
        QPointer<QWebEnginePage> page = content->webView()->page();
        QPointer<QWebEngineProfile> profile = page->profile();
        QCOMPARE(profile.data(), content->profile());
        bool loaded = false;
        connect(page, &QWebEnginePage::loadFinished, this, [&](bool) { loaded = true; });
        QTRY_VERIFY_WITH_TIMEOUT(loaded, 30000);
        if (signedIn)
            page->runJavaScript(QStringLiteral("document.getElementById('approve').click();"));
        else
            sheets.closeSignIn();
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 30000);
        QCOMPARE(ended.first().isEmpty(), !signedIn);
        // The sheet may be deleted in a later pass of the event loop, hence the retry. Page and
        // profile are checked without one: they must be gone by the time the sheet is.
        QTRY_VERIFY(!content);
        QVERIFY(!page);
        QVERIFY(!profile);
        QVERIFY(!sheets.loginViewController());
    }
}

// Written out instead of QTEST_MAIN because the environment variable and the attribute have to be
// set before the QApplication is constructed. A sandbox setting already in the environment is left
// as it is.
int main(int argc, char *argv[])
{
    // Chromium refuses its sandbox to the superuser (a container running the tests as root).
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Qt WebEngine shares OpenGL contexts with the application's windows.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestTraktSignIn test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_traktsignin.moc"
