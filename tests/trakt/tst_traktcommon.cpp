// Trakt requests, token exchanges, dates and errors against a fake Trakt on 127.0.0.1.
#include "TraktFixture.h"

#include "tests/support/TempHome.h"
#include "trakt/QRVTraktCommon.h"

#include <QtTest>

using namespace traktfixture;
using testsupport::HttpAnswer;

namespace {

// What a token handler was given, and how often it was called. A count of 0 means that the wait
// ran out.
struct Answer {
    QRVOAuthToken token;
    QRVTraktError error;
    int calls = 0;
};

} // namespace

// Each test gets its own temporary home and fake server. The token tests pass their call through
// wait(), then compare the answer with what the server recorded, so both the result and the
// traffic are checked.
class TestTraktCommon : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void badRedirectAddressSendsNothing_data();
    void badRedirectAddressSendsNothing();
    void codeExchangeSendsTheCodeAndReadsTheToken_data();
    void codeExchangeSendsTheCodeAndReadsTheToken();
    void failedExchangesGiveTheirErrors_data();
    void failedExchangesGiveTheirErrors();
    void refreshWithoutRefreshTokenSendsNothing();
    void refreshGoesToTheSiteHost();
    void requestCarriesTheHeaders();
    void datesAreUtcWithMilliseconds();

private:
    Answer wait(const std::function<void(QRVTraktCommon::TokenHandler)> &call);
    std::unique_ptr<testsupport::TempHome> m_home;
    std::unique_ptr<FakeTrakt> m_trakt;
};

void TestTraktCommon::init()
{
    m_home = std::make_unique<testsupport::TempHome>();
    m_trakt = std::make_unique<FakeTrakt>();
}

void TestTraktCommon::cleanup()
{
    // Reverse order of init(): the server goes before the home it was started in.
    m_trakt.reset();
    m_home.reset();
}

// Turns a call with a handler into a plain return value by running the event loop until the
// handler has been called, for 10 seconds at most. The answer is held by a shared pointer that the
// handler copies, so a handler that runs after the time-out still writes to live memory. The
// time-out itself is not reported: the caller gets empty values and calls == 0.
Answer TestTraktCommon::wait(const std::function<void(QRVTraktCommon::TokenHandler)> &call)
{
    auto answer = std::make_shared<Answer>();
    call([answer](const QRVOAuthToken &token, const QRVTraktError &error) {
        answer->token = token;
        answer->error = error;
        ++answer->calls;
    });
    (void)QTest::qWaitFor([&] { return answer->calls > 0; }, 10000);
    QTest::qWait(50); // a second call would show here
    return *answer;
}

// None of these addresses names exactly one code: there is no query, a query without a code, or
// two codes that leave the choice open.
void TestTraktCommon::badRedirectAddressSendsNothing_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("no query") << kRedirect;
    QTest::newRow("no code") << kRedirect + "?state=abc";
    QTest::newRow("two codes") << kRedirect + "?code=one&code=two";
}

void TestTraktCommon::badRedirectAddressSendsNothing()
{
    QFETCH(QString, address);
    const Answer a = wait([&](auto handler) {
        QRVTraktCommon::accessTokenFromAuthorizationCode(QUrl(address), nullptr, handler);
    });
    // The handler must be called exactly once even though no request is made, or a caller would
    // wait for ever.
    QCOMPARE(a.calls, 1);
    QVERIFY(a.token.isNull());
    // Only the start is compared, because the text goes on with details of the address.
    QVERIFY(a.error.localizedDescription.startsWith(
        QStringLiteral("Error occurred when getting access token from authorization code, with URL ")));
    // The code itself must stay out of the message. The "two codes" row is the one that puts this
    // to the test, since its address carries "one".
    QVERIFY(!a.error.localizedDescription.contains(QLatin1String("one")));
    QCOMPARE(m_trakt->server.requestCount(), 0);
}

void TestTraktCommon::codeExchangeSendsTheCodeAndReadsTheToken_data()
{
    // The column holds a QJsonValue so that a row can pass JSON null as well as a number.
    QTest::addColumn<QJsonValue>("expiresIn");
    QTest::addColumn<bool>("expires");
    QTest::newRow("60 seconds") << QJsonValue(60) << true;
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << false;
}

void TestTraktCommon::codeExchangeSendsTheCodeAndReadsTheToken()
{
    QFETCH(QJsonValue, expiresIn);
    QFETCH(bool, expires);
    m_trakt->server.addRoute("POST", QStringLiteral("/oauth/token"),
                             HttpAnswer::json(QJsonObject{{"access_token", "new-access"},
                                                          {"refresh_token", "new-refresh"},
                                                          {"expires_in", expiresIn},
                                                          {"token_type", "bearer"}}));
    // Taken before the exchange to give the lower bound for the expiry. If the exchange runs from
    // 12:00:00.0 to 12:00:00.2, a 60 second token must expire between 12:01:00.0 and 12:01:00.2.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const Answer a = wait([&](auto handler) {
        QRVTraktCommon::accessTokenFromAuthorizationCode(QUrl(kRedirect + "?code=the-code&state=s1"), nullptr,
                                                         handler);
    });
    QVERIFY(a.error.isNull());
    QCOMPARE(a.token.accessToken(), QStringLiteral("new-access"));
    QCOMPARE(a.token.refreshToken(), QStringLiteral("new-refresh"));
    QCOMPARE(a.token.doesExpire(), expires);
    // A null expires_in gives a token that does not expire, so there is no time to check in that
    // row.
    if (expires) {
        QVERIFY(a.token.expiresAt() >= before.addSecs(60));
        QVERIFY(a.token.expiresAt() <= QDateTime::currentDateTimeUtc().addSecs(60));
    }
    const auto r = m_trakt->server.lastRequest();
    QCOMPARE(r.header("content-type"), QByteArray("application/json"));
    // The whole object is compared, so an additional field fails too. The state from the address
    // must not be passed on, and redirect_uri is the address without its query.
    const QJsonObject expected{{"code", "the-code"},
                               {"client_id", kClientId},
                               {"client_secret", kClientSecret},
                               {"redirect_uri", kRedirect},
                               {"grant_type", "authorization_code"}};
    QCOMPARE(r.json().toObject(), expected);
}

// Two kinds of failure are told apart. An error status or an empty body is reported with the
// status code, even when that is 200. A body that arrives but yields no access token gets the
// other message, whether it is not JSON or lacks the field.
void TestTraktCommon::failedExchangesGiveTheirErrors_data()
{
    QTest::addColumn<HttpAnswer>("answer");
    QTest::addColumn<QString>("message");
    QTest::newRow("401")
        << HttpAnswer::json(QJsonObject{{"error", "invalid_grant"}}, 401)
        << "Error occurred when getting access token from authorization code, with HTTP status code 401";
    QTest::newRow("200 without body")
        << HttpAnswer::plain(200)
        << "Error occurred when getting access token from authorization code, with "
           "HTTP status code 200";
    QTest::newRow("200 not JSON")
        << HttpAnswer::plain(200, "<html>maintenance</html>")
        << "Error occurred when getting access token, the answer held no access token";
    // A refresh token alone does not count as a token.
    QTest::newRow("200 without access_token")
        << HttpAnswer::json(QJsonObject{{"refresh_token", "r"}})
        << "Error occurred when getting access token, the answer held no access token";
}

void TestTraktCommon::failedExchangesGiveTheirErrors()
{
    QFETCH(HttpAnswer, answer);
    QFETCH(QString, message);
    m_trakt->server.addRoute("POST", QStringLiteral("/oauth/token"), answer);
    const Answer a = wait([&](auto handler) {
        QRVTraktCommon::accessTokenFromAuthorizationCode(QUrl(kRedirect + "?code=c"), nullptr, handler);
    });
    QCOMPARE(a.calls, 1);
    QVERIFY(a.token.isNull());
    QCOMPARE(a.error.localizedDescription, message);
}

void TestTraktCommon::refreshWithoutRefreshTokenSendsNothing()
{
    const Answer a =
        wait([&](auto handler) { QRVTraktCommon::accessTokenFromRefreshToken(QString(), nullptr, handler); });
    // As with a bad redirect address, the handler gets its error without a request being sent.
    QCOMPARE(a.calls, 1);
    QCOMPARE(a.error.localizedDescription,
             QStringLiteral("Cannot refresh access token with empty refresh token"));
    QCOMPARE(m_trakt->server.requestCount(), 0);
}

void TestTraktCommon::refreshGoesToTheSiteHost()
{
    testsupport::FakeHttpServer site;
    // Points the sign-in host at a second server, so the two request counts below show which host
    // the refresh went to.
    UserDefaults::standard()->setObject(QStringLiteral("traktSignInHost"), site.baseUrl().toString());
    // A failure is enough here: the request is recorded all the same, and the 503 also shows that
    // the message speaks of the refresh token and not of the authorization code.
    site.addRoute("POST", QStringLiteral("/oauth/token"), HttpAnswer::plain(503));
    const Answer a =
        wait([&](auto handler) { QRVTraktCommon::accessTokenFromRefreshToken(kRefresh, nullptr, handler); });
    QCOMPARE(a.error.localizedDescription,
             QStringLiteral(
                 "Error occurred when getting access token from refresh token, with HTTP status code 503"));
    QCOMPARE(site.requestCount(QStringLiteral("/oauth/token")), 1);
    QCOMPARE(site.lastRequest().json().toObject().value("grant_type").toString(),
             QStringLiteral("refresh_token"));
    QCOMPARE(m_trakt->server.requestCount(), 0);
}

void TestTraktCommon::requestCarriesTheHeaders()
{
    const UrlRequest without =
        QRVTraktCommon::mutableRequestForPath(QStringLiteral("sync/history"), QRVOAuthToken(), "POST");
    // The path is given without a leading slash and is joined to the base address with one.
    QCOMPARE(without.url, QUrl(m_trakt->server.baseUrl().toString() + "/sync/history"));
    QCOMPARE(without.method, QByteArray("POST"));
    using H = QList<QPair<QByteArray, QByteArray>>;
    // The list comparison includes the order. A null token adds no Authorization header, so
    // exactly these three remain.
    QCOMPARE(without.headers, H({{"trakt-api-key", kClientId.toUtf8()},
                                 {"trakt-api-version", "2"},
                                 {"Content-type", "application/json"}}));
    const UrlRequest with =
        QRVTraktCommon::mutableRequestForPath(QStringLiteral("users/settings"), validToken(), "GET");
    // With a token, Authorization comes first and the other three follow, which makes four.
    QCOMPARE(with.headers.first(),
             qMakePair(QByteArray("Authorization"), QByteArray("Bearer ") + kAccess.toUtf8()));
    QCOMPARE(with.headers.size(), 4);
}

void TestTraktCommon::datesAreUtcWithMilliseconds()
{
    const QByteArray savedTz = qgetenv("TZ");
    // Set before the date is built, because Qt::LocalTime is read in the zone of the process. Los
    // Angeles is 8 hours behind UTC in January, so 16:05:06.070 on the 2nd becomes 00:05:06.070 on
    // the 3rd, and 70 ms must be padded to ".070".
    qputenv("TZ", "America/Los_Angeles");
    const QDateTime local(QDate(2024, 1, 2), QTime(16, 5, 6, 70), Qt::LocalTime);
    QCOMPARE(QRVTraktCommon::jsonStringFromDate(local), QStringLiteral("2024-01-03T00:05:06.070Z"));
    qputenv("TZ", savedTz);
    // An invalid date gives an empty string. In the other direction, JSON null and text that is no
    // date both give an invalid date.
    QCOMPARE(QRVTraktCommon::jsonStringFromDate(QDateTime()), QString());
    QCOMPARE(QRVTraktCommon::dateFromString(QJsonValue(QJsonValue::Null)), QDateTime());
    QCOMPARE(QRVTraktCommon::dateFromString(QJsonValue(QStringLiteral("yesterday"))), QDateTime());
    QCOMPARE(QRVTraktCommon::dateFromString(QJsonValue(QStringLiteral("2016-06-01T05:35:00.123Z"))),
             QDateTime(QDate(2016, 6, 1), QTime(5, 35, 0, 123), Qt::UTC));
}

QTEST_MAIN(TestTraktCommon)
#include "tst_traktcommon.moc"
