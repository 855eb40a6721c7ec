/*
 * Exercises the fake HTTP server that stands in for real services, and the temporary home that
 * isolates settings and paths. One home and one server live for the whole run, while init()
 * empties the server and makes a new network manager, so no route, log entry or pooled connection
 * carries over. Tests script routes, send requests through fetch() and check the answer and the
 * recorded log. Where exact bytes, framing or connection lifetime matter, they write to a raw
 * socket and parse with readAnswer(). The last tests create further homes inside the shared one.
 */
#include "tests/support/FakeHttpServer.h"
#include "tests/support/ServiceHosts.h"
#include "tests/support/TempHome.h"

#include "platform/UserDefaults.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <memory>

using namespace testsupport;

namespace {

// What one request left behind. The body has already been read out of the reply, which is kept for
// its headers. A status of 0 means that no HTTP answer came, as a missing attribute converts to 0.
struct Fetched {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray body;
    QByteArray contentType;
    QNetworkReply *reply = nullptr; // valid until the manager goes
};

// Runs one request to completion on the calling thread's event loop.
Fetched fetch(QNetworkAccessManager &nam, const QByteArray &method, const QUrl &url,
              const QByteArray &body = {}, const HttpHeaders &headers = {})
{
    QNetworkRequest request(url);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    QNetworkReply *reply = nam.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // On a timeout the reply is not aborted, so its error may still read NoError; the missing
    // status or body then makes the caller's checks fail.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    // A quit() sent before exec() is lost, so a reply that has already finished must skip the loop
    // or it would wait out the full ten seconds.
    if (!reply->isFinished())
        loop.exec();
    Fetched f;
    f.error = reply->error();
    f.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    f.body = reply->readAll();
    f.contentType = reply->rawHeader("Content-Type");
    f.reply = reply;
    return f;
}

// One parsed answer. A header sent twice keeps its last value, because insert() replaces.
struct RawAnswer {
    QByteArray statusLine;
    QMap<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;
};

// Reads one answer from a raw socket, using Content-Length (no body for HEAD).
bool readAnswer(QTcpSocket &socket, QByteArray &buffer, RawAnswer &out, bool head = false)
{
    // Appends whatever arrives next. The ten seconds apply to one read, not to the whole answer,
    // and false can also mean that the server closed the connection.
    auto fill = [&] {
        if (!socket.waitForReadyRead(10000))
            return false;
        buffer += socket.readAll();
        return true;
    };
    // The buffer belongs to the caller and outlives the call. It may already hold the next
    // pipelined answer, so it is searched before the socket is read.
    qsizetype end;
    while ((end = buffer.indexOf("\r\n\r\n")) < 0)
        if (!fill())
            return false;
    // Lines are split at \n alone; the \r left at the end of each goes with trimmed().
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    out = {};
    out.statusLine = lines.value(0).trimmed();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        out.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    // A HEAD answer announces a length but carries no body, so waiting for one would time out.
    // With no Content-Length the value is 0 and the body stays empty.
    const qsizetype length = head ? 0 : out.headers.value("content-length").toLongLong();
    // The 4 is the blank-line separator. With headers ending at 100 and a length of 5 the answer
    // is complete at 109 bytes; removing exactly those leaves the next answer at index 0.
    while (buffer.size() < end + 4 + length)
        if (!fill())
            return false;
    out.body = buffer.mid(end + 4, length);
    buffer.remove(0, end + 4 + length);
    return true;
}

// The target goes out as given, without encoding. Lines in extra must bring their own \r\n, as the
// blank line that ends the headers follows directly.
QByteArray getRequest(const QByteArray &target, const QByteArray &extra = {})
{
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "\r\n";
}

} // namespace

class TestFakeHttpServer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void routing_data();
    void routing();
    void queryDecoding_data();
    void queryDecoding();
    void scriptedSequenceThenLastRepeats();
    void handlerSeesDecodedRequest();
    void delayedAnswerDoesNotHoldOthers();
    void pipelinedAnswersKeepOrderBehindDelay();
    void requestLogRecordsFullRequest();
    void logFiltersClearAndReset();
    void waitForRequestsPumpsCallerEvents();
    void concurrentClientsFromWorkerWhileMainBlocks();
    void keepAliveReusesConnection();
    void connectionCloseAndHttp10Close();
    void servesBytesAndFiles();
    void droppedAnswerIsNetworkError();

    void tempHomeIsolatesSettingsAndPaths();
    void tempHomesDoNotShareSettings();
    void tempHomeKeepsServicesLocal_data();
    void tempHomeKeepsServicesLocal();

private:
    // Declared so that implicit destruction, which runs in reverse, also takes manager, server and
    // home in the order cleanupTestCase() uses.
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<FakeHttpServer> m_server;
    std::unique_ptr<QNetworkAccessManager> m_nam;
};

void TestFakeHttpServer::initTestCase()
{
    // The home comes first, so the environment already points into it when the server and the
    // managers are made.
    m_home = std::make_unique<TempHome>();
    QVERIFY(m_home->isValid());
    m_server = std::make_unique<FakeHttpServer>();
    QVERIFY(m_server->isListening());
    QCOMPARE(m_server->baseUrl().host(), QStringLiteral("127.0.0.1"));
}

void TestFakeHttpServer::cleanupTestCase()
{
    // The manager goes while its server still exists, and the home goes last because its end
    // restores the outer environment.
    m_nam.reset();
    m_server.reset();
    m_home.reset();
}

// Runs before each data row too, not just before each test function, so a row cannot lean on
// routes or log entries left by the one before it.
void TestFakeHttpServer::init()
{
    m_server->reset();
    m_nam = std::make_unique<QNetworkAccessManager>();
}

// The expected body names the route that answered, so a row shows which of the overlapping routes
// in routing() won.
void TestFakeHttpServer::routing_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("exact beats pattern") << QByteArray("GET") << "/3/movie/550" << 200 << QByteArray("exact");
    QTest::newRow("trailing star") << QByteArray("GET") << "/3/movie/603" << 200 << QByteArray("movie-any");
    QTest::newRow("trailing star spans segments")
        << QByteArray("GET") << "/3/movie/550/images" << 200 << QByteArray("movie-any");
    QTest::newRow("longer pattern wins")
        << QByteArray("GET") << "/3/movie/550/credits" << 200 << QByteArray("credits");
    QTest::newRow("inner star is one segment")
        << QByteArray("GET") << "/3/tv/1399/season/2" << 200 << QByteArray("season");
    // A star inside a pattern takes one segment: 1399 fits, but 1399/x is two, so no route is left
    // and the answer is 404.
    QTest::newRow("inner star stops at slash")
        << QByteArray("GET") << "/3/tv/1399/x/season/2" << 404 << QByteArray();
    QTest::newRow("query ignored for routing")
        << QByteArray("GET") << "/3/movie/550?language=de-DE" << 200 << QByteArray("exact");
    QTest::newRow("method-specific route")
        << QByteArray("POST") << "/oauth/token" << 201 << QByteArray("token");
    QTest::newRow("method mismatch is unknown") << QByteArray("GET") << "/oauth/token" << 404 << QByteArray();
    // Two routes share this path. GET gets the one that names it, and DELETE in the next row falls
    // to the one with the star.
    QTest::newRow("GET route beats any-method route")
        << QByteArray("GET") << "/3/search/movie" << 200 << QByteArray("get-search");
    QTest::newRow("any-method route takes others")
        << QByteArray("DELETE") << "/3/search/movie" << 200 << QByteArray("any-search");
    // The route is registered with a plain space and the request sends %20, so matching has to use
    // the decoded path.
    QTest::newRow("path is percent-decoded")
        << QByteArray("GET") << "/t/p/w500/a%20b.jpg" << 200 << QByteArray("spaced");
    QTest::newRow("unknown path") << QByteArray("GET") << "/nothing/here" << 404 << QByteArray();
    QTest::newRow("prefix of exact route is unknown")
        << QByteArray("GET") << "/3/movie" << 404 << QByteArray();
}

void TestFakeHttpServer::routing()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, target);
    QFETCH(int, status);
    QFETCH(QByteArray, body);

    // The full set is registered for each row, because the overlaps between these routes are what
    // the rows test.
    m_server->addRoute("GET", "/3/movie/*", HttpAnswer::plain(200, "movie-any"));
    m_server->addRoute("GET", "/3/movie/*/credits", HttpAnswer::plain(200, "credits"));
    m_server->addRoute("GET", "/3/movie/550", HttpAnswer::plain(200, "exact"));
    m_server->addRoute("GET", "/3/tv/*/season/*", HttpAnswer::plain(200, "season"));
    m_server->addRoute("POST", "/oauth/token", HttpAnswer::plain(201, "token"));
    m_server->addRoute("*", "/3/search/movie", HttpAnswer::plain(200, "any-search"));
    m_server->addRoute("GET", "/3/search/movie", HttpAnswer::plain(200, "get-search"));
    m_server->addRoute("GET", "/t/p/w500/a b.jpg", HttpAnswer::plain(200, "spaced"));

    const Fetched f = fetch(*m_nam, method, m_server->url(target));
    QCOMPARE(f.status, status);
    // A 404 row has no body to compare. The answer must instead be a JSON object with a numeric
    // code and a message, as a client that parses errors expects.
    if (status == 404) {
        QVERIFY(f.contentType.startsWith("application/json"));
        const QJsonObject error = QJsonDocument::fromJson(f.body).object();
        QCOMPARE(error.value("status_code").toInt(), 34);
        QVERIFY(!error.value("status_message").toString().isEmpty());
    } else {
        QCOMPARE(f.body, body);
    }
    // Requests that no route matched are logged as well, so the count is 1 for the 404 rows too.
    QCOMPARE(m_server->requestCount(), 1);
    QCOMPARE(m_server->lastRequest().method, method);
}

void TestFakeHttpServer::queryDecoding_data()
{
    QTest::addColumn<QByteArray>("rawQuery");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");

    QTest::newRow("plus is a space") << QByteArray("query=star+wars&page=1") << "query"
                                     << "star wars";
    QTest::newRow("%2B is a plus") << QByteArray("query=C%2B%2B") << "query"
                                   << "C++";
    QTest::newRow("%20 is a space") << QByteArray("query=a%20b") << "query"
                                    << "a b";
    // The query must be split at & and = before it is decoded. Decoding first would turn this into
    // q=a&b=c&x=1 and leave q with just "a".
    QTest::newRow("encoded separators") << QByteArray("q=a%26b%3Dc&x=1") << "q"
                                        << "a&b=c";
    QTest::newRow("utf-8") << QByteArray("query=Am%C3%A9lie") << "query" << QString::fromUtf8("Amélie");
    // An empty value alone does not prove that the key was seen, which is why queryDecoding() asks
    // hasQuery() as well.
    QTest::newRow("empty value") << QByteArray("a=&b=2") << "a"
                                 << "";
    QTest::newRow("key without =") << QByteArray("flag&x=1") << "flag"
                                   << "";
    QTest::newRow("repeated key keeps last") << QByteArray("k=1&k=2") << "k"
                                             << "2";
    QTest::newRow("api key") << QByteArray("api_key=abc123&language=en-US") << "api_key"
                             << "abc123";
}

void TestFakeHttpServer::queryDecoding()
{
    QFETCH(QByteArray, rawQuery);
    QFETCH(QString, key);
    QFETCH(QString, value);

    m_server->addJson("/3/search/movie", QJsonObject{{"results", QJsonArray()}});
    // A raw socket, so the bytes on the wire are exactly the ones under test.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_server->port());
    QVERIFY(socket.waitForConnected(5000));
    socket.write(getRequest("/3/search/movie?" + rawQuery));
    QByteArray buffer;
    RawAnswer answer;
    QVERIFY(readAnswer(socket, buffer, answer));
    QVERIFY(answer.statusLine.startsWith("HTTP/1.1 200"));

    const RecordedRequest r = m_server->lastRequest();
    QCOMPARE(r.path, QStringLiteral("/3/search/movie"));
    // The log keeps the query both ways: rawQuery as it was sent, queryValue() decoded.
    QCOMPARE(r.rawQuery, rawQuery);
    QVERIFY(r.hasQuery(key));
    QCOMPARE(r.queryValue(key), value);
    // queryValue() gives the last of the repeated keys, 2, but the item list keeps both in the
    // order sent, so the first is still there as 1.
    if (QTest::currentDataTag() == QByteArray("repeated key keeps last")) {
        QCOMPARE(r.queryItems.size(), 2);
        QCOMPARE(r.queryItems.at(0).second, QStringLiteral("1"));
    }
}

void TestFakeHttpServer::scriptedSequenceThenLastRepeats()
{
    // Each request takes the next answer, and the last one repeats once the three are used up:
    // four requests give 503, 429, 200, 200.
    m_server->addSequence("GET", "/3/configuration",
                          {HttpAnswer::plain(503),
                           HttpAnswer::json(QByteArray("{}"), 429, {{"Retry-After", "2"}}),
                           HttpAnswer::json(QJsonObject{{"ok", true}})});
    QList<int> statuses;
    QByteArray retryAfter;
    QByteArray rateLimit;
    for (int i = 0; i < 4; ++i) {
        const Fetched f = fetch(*m_nam, "GET", m_server->url("/3/configuration"));
        statuses << f.status;
        // Each header is read from the request that carries it: index 1 is the 429, index 3 the
        // repeat of the final answer.
        if (i == 1)
            retryAfter = f.reply->rawHeader("Retry-After");
        if (i == 3)
            rateLimit = f.reply->rawHeader("X-RateLimit-Remaining");
    }
    QCOMPARE(statuses, (QList<int>{503, 429, 200, 200}));
    QCOMPARE(retryAfter, QByteArray("2"));
    QCOMPARE(rateLimit, QByteArray("40")); // the JSON default
    QCOMPARE(m_server->requestCount("/3/configuration"), 4);

    // Adding the route again starts its sequence anew.
    m_server->addSequence("GET", "/3/configuration", {HttpAnswer::plain(500), HttpAnswer::plain(200, "x")});
    QCOMPARE(fetch(*m_nam, "GET", m_server->url("/3/configuration")).status, 500);
    QCOMPARE(fetch(*m_nam, "GET", m_server->url("/3/configuration")).status, 200);
    // A removed route is unknown again.
    QVERIFY(m_server->removeRoute("GET", "/3/configuration"));
    QCOMPARE(fetch(*m_nam, "GET", m_server->url("/3/configuration")).status, 404);
}

void TestFakeHttpServer::handlerSeesDecodedRequest()
{
    // The handler sends back what it decoded, so the client can check it. It captures nothing: the
    // server answers from its own thread, and test locals used here would be shared between
    // threads.
    m_server->addHandler("POST", "/echo/*", [](const RecordedRequest &r) {
        return HttpAnswer::json(
            QJsonObject{{"path", r.path}, {"q", r.queryValue("q")}, {"code", r.form().value("code")}});
    });
    // Three decodings at once: %2F in the path becomes a slash, giving /echo/x/y; in the query
    // a%2Bb+c reads "a+b c"; in the form body 1%2B2 reads "1+2".
    const Fetched f = fetch(*m_nam, "POST", m_server->url("/echo/x%2Fy?q=a%2Bb+c"), "code=1%2B2&x=y",
                            {{"Content-Type", "application/x-www-form-urlencoded"}});
    QCOMPARE(f.status, 200);
    const QJsonObject o = QJsonDocument::fromJson(f.body).object();
    QCOMPARE(o.value("path").toString(), QStringLiteral("/echo/x/y"));
    QCOMPARE(o.value("q").toString(), QStringLiteral("a+b c"));
    QCOMPARE(o.value("code").toString(), QStringLiteral("1+2"));
}

void TestFakeHttpServer::delayedAnswerDoesNotHoldOthers()
{
    m_server->addRoute("GET", "/slow", HttpAnswer::plain(200, "slow").withDelay(1500));
    m_server->addRoute("GET", "/fast", HttpAnswer::plain(200, "fast"));

    QStringList finished;
    QNetworkReply *slow = m_nam->get(QNetworkRequest(m_server->url("/slow")));
    // The slow request must have reached the server before the fast one is sent; otherwise the
    // fast one could finish first simply by arriving first.
    QVERIFY(m_server->waitForRequests("/slow", 1, 5000));
    QNetworkReply *fast = m_nam->get(QNetworkRequest(m_server->url("/fast")));
    QEventLoop loop;
    // The delay of 1.5 s leaves time to connect before the slow reply finishes, and the fast reply
    // cannot finish until the loop below runs.
    for (QNetworkReply *reply : {slow, fast}) {
        connect(reply, &QNetworkReply::finished, &loop, [&, reply] {
            finished << QString::fromUtf8(reply->readAll());
            if (finished.size() == 2)
                loop.quit();
        });
    }
    // If an answer never comes, the loop ends here and the comparison fails, instead of the test
    // hanging.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    QCOMPARE(finished, (QStringList{"fast", "slow"}));
    QCOMPARE(slow->error(), QNetworkReply::NoError);
}

void TestFakeHttpServer::pipelinedAnswersKeepOrderBehindDelay()
{
    m_server->addRoute("GET", "/first", HttpAnswer::plain(200, "first").withDelay(200));
    m_server->addRoute("GET", "/second", HttpAnswer::plain(200, "second"));
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_server->port());
    QVERIFY(socket.waitForConnected(5000));
    // Both requests leave in one write, so the second is waiting while the first is delayed by 200
    // ms. HTTP/1.1 answers have to come in request order, so the second must be held back although
    // it has no delay of its own.
    socket.write(getRequest("/first") + getRequest("/second"));
    QByteArray buffer;
    RawAnswer a, b;
    QVERIFY(readAnswer(socket, buffer, a));
    QVERIFY(readAnswer(socket, buffer, b));
    QCOMPARE(a.body, QByteArray("first"));
    QCOMPARE(b.body, QByteArray("second"));
    // Nothing is left over: the two announced lengths account for all the bytes received.
    QVERIFY(buffer.isEmpty());
}

void TestFakeHttpServer::requestLogRecordsFullRequest()
{
    m_server->addRoute("POST", "/sync/history", HttpAnswer::json(QJsonObject{{"added", 1}}, 201));
    // Large enough to arrive in several reads.
    QJsonArray movies;
    for (int i = 0; i < 8000; ++i)
        movies.append(
            QJsonObject{{"ids", QJsonObject{{"tmdb", i}}}, {"title", QStringLiteral("Movie %1").arg(i)}});
    const QByteArray body = QJsonDocument(QJsonObject{{"movies", movies}}).toJson(QJsonDocument::Compact);
    // Guards the premise of the test. An entry takes at least 36 bytes, so 8000 of them come to
    // more than 288000; a much smaller body might arrive in one read and leave reassembly
    // untested.
    QVERIFY(body.size() > 200000);

    const Fetched f = fetch(*m_nam, "POST", m_server->url("/sync/history?extended=full"), body,
                            {{"Content-Type", "application/json"},
                             {"trakt-api-version", "2"},
                             {"Authorization", "Bearer t0ken"}});
    QCOMPARE(f.status, 201);

    const QList<RecordedRequest> log = m_server->requests();
    QCOMPARE(log.size(), 1);
    const RecordedRequest &r = log.first();
    QCOMPARE(r.method, QByteArray("POST"));
    QCOMPARE(r.path, QStringLiteral("/sync/history"));
    QCOMPARE(r.target, QByteArray("/sync/history?extended=full"));
    QCOMPARE(r.queryValue("extended"), QStringLiteral("full"));
    // Sent as trakt-api-version and Authorization but asked for in another case, so the lookup has
    // to ignore case.
    QCOMPARE(r.header("Trakt-API-Version"), QByteArray("2"));
    QCOMPARE(r.header("authorization"), QByteArray("Bearer t0ken"));
    QVERIFY(!r.hasHeader("X-Not-Sent"));
    // The sizes are compared first, so a body cut short fails with two readable numbers.
    QCOMPARE(r.body.size(), body.size());
    QCOMPARE(r.body, body);
    QCOMPARE(r.json().toObject().value("movies").toArray().size(), 8000);
    QVERIFY(r.time.isValid());
    QVERIFY(r.connectionId > 0);
}

void TestFakeHttpServer::logFiltersClearAndReset()
{
    m_server->addJson("/3/movie/*", QJsonObject{{"id", 1}});
    // The route covers movies only. /3/tv/3 gets a 404 and is logged like the others, which makes
    // four entries.
    for (const char *path : {"/3/movie/1", "/3/movie/2", "/3/tv/3", "/3/movie/1/images"})
        fetch(*m_nam, "GET", m_server->url(QString::fromLatin1(path)));

    QCOMPARE(m_server->requests().size(), 4);
    // requests() filters by prefix, while requestCount() matches a whole path or a pattern. By
    // prefix, /3/movie/1 would count 2 below, since /3/movie/1/images begins with it.
    QCOMPARE(m_server->requests("/3/movie/").size(), 3);
    QCOMPARE(m_server->requests("/3/tv").size(), 1);
    QCOMPARE(m_server->requestCount("/3/movie/1"), 1); // exact
    QCOMPARE(m_server->requestCount("/3/movie/*"), 3); // pattern
    QCOMPARE(m_server->requestCount("/3/movie/*/images"), 1);
    const QList<RecordedRequest> log = m_server->requests();
    // Two requests may fall in the same millisecond, so equal times are allowed.
    for (qsizetype i = 1; i < log.size(); ++i)
        QVERIFY(log[i].elapsedMs >= log[i - 1].elapsedMs);
    QCOMPARE(m_server->lastRequest().path, QStringLiteral("/3/movie/1/images"));

    m_server->clear(); // log only
    QCOMPARE(m_server->requestCount(), 0);
    // A 200 shows that the route outlived clear().
    QCOMPARE(fetch(*m_nam, "GET", m_server->url("/3/movie/9")).status, 200);

    m_server->setDefaultAnswer(HttpAnswer::plain(418, "teapot"));
    QCOMPARE(fetch(*m_nam, "GET", m_server->url("/elsewhere")).status, 418);

    m_server->reset(); // routes, default answer and log
    QCOMPARE(m_server->requestCount(), 0);
    // Both kinds of setting are gone: the path that had a route and the one that got the teapot
    // default are answered with 404 again.
    QCOMPARE(fetch(*m_nam, "GET", m_server->url("/3/movie/9")).status, 404);
    QCOMPARE(fetch(*m_nam, "GET", m_server->url("/elsewhere")).status, 404);
}

void TestFakeHttpServer::waitForRequestsPumpsCallerEvents()
{
    m_server->addJson("/3/configuration", QJsonObject{});
    // The request only leaves once this thread's event loop runs, which the wait must do.
    QNetworkReply *reply = m_nam->get(QNetworkRequest(m_server->url("/3/configuration")));
    QVERIFY(m_server->waitForRequests(1, 5000));
    // With a path, the wait takes a prefix, as requests() does. It counts what is already in the
    // log, so the request recorded above satisfies it.
    QVERIFY(m_server->waitForRequests("/3/conf", 1, 5000));
    // These two waits are meant to run out, so their limit is kept at 50 ms; they add that time to
    // each run.
    QVERIFY(!m_server->waitForRequests("/3/other", 1, 50));
    QVERIFY(!m_server->waitForRequests(2, 50));
    // A request is logged when it reaches the server, so the reply may still be on its way at this
    // point.
    QTRY_VERIFY(reply->isFinished());
}

void TestFakeHttpServer::concurrentClientsFromWorkerWhileMainBlocks()
{
    // The leading slash makes section 0 empty, so /3/movie/7 splits into "", 3, movie, 7 and
    // section 3 is the id. The 100 ms delay keeps requests open long enough to overlap.
    m_server->addHandler("GET", "/3/movie/*", [](const RecordedRequest &r) {
        return HttpAnswer::json(QJsonObject{{"id", r.path.section(u'/', 3).toInt()}}).withDelay(100);
    });
    constexpr int count = 12;
    // The worker fills both lists and this thread reads them only after wait() has returned, so
    // they need no lock. Being captured by reference, they must outlive the worker.
    QList<int> ids;
    QList<int> statuses;
    QThread *worker = QThread::create([&] {
        // A network manager belongs to the thread that creates it, so the worker makes its own
        // instead of using m_nam.
        QNetworkAccessManager nam;
        QEventLoop loop;
        int done = 0;
        for (int i = 1; i <= count; ++i) {
            QNetworkReply *reply =
                nam.get(QNetworkRequest(m_server->url(QStringLiteral("/3/movie/%1").arg(i))));
            // The slots run on the worker's own loop, one at a time, so the counter and the lists
            // need no guard. No reply can finish before exec(), so none is missed.
            QObject::connect(reply, &QNetworkReply::finished, &loop, [&, reply] {
                statuses << reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                ids << QJsonDocument::fromJson(reply->readAll()).object().value("id").toInt();
                if (++done == count)
                    loop.quit();
            });
        }
        // Shorter than the 30 s that the main thread waits, so a stall ends the worker first and
        // shows up as missing results below.
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
    });
    worker->start();
    // The main thread runs no events while it waits: the server must answer from its own thread.
    QVERIFY(worker->wait(30000));
    delete worker;

    QCOMPARE(statuses, QList<int>(count, 200));
    // Overlapping requests finish in no fixed order, so the ids are sorted before they are
    // compared with 1 to 12.
    std::sort(ids.begin(), ids.end());
    QList<int> expected;
    for (int i = 1; i <= count; ++i)
        expected << i;
    QCOMPARE(ids, expected);
    // The client library opens several connections to one host but not twelve, so ids repeat in
    // the log. The set keeps the distinct ones, and more than one proves that requests were served
    // in parallel.
    QSet<int> connections;
    for (const RecordedRequest &r : m_server->requests())
        connections.insert(r.connectionId);
    QVERIFY2(connections.size() > 1, "requests should have been served on several connections at once");
}

void TestFakeHttpServer::keepAliveReusesConnection()
{
    m_server->addBytes("/t/p/original/a.jpg", QByteArray(5000, 'x'), "image/jpeg");
    m_server->addJson("/3/movie/550", QJsonObject{{"id", 550}});

    // Raw: GET, HEAD (length but no body) and GET again on one socket.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_server->port());
    QVERIFY(socket.waitForConnected(5000));
    QByteArray buffer;
    RawAnswer a;
    socket.write(getRequest("/3/movie/550"));
    QVERIFY(readAnswer(socket, buffer, a));
    QCOMPARE(a.headers.value("connection"), QByteArray("keep-alive"));
    QCOMPARE(QJsonDocument::fromJson(a.body).object().value("id").toInt(), 550);
    socket.write("HEAD /t/p/original/a.jpg HTTP/1.1\r\nHost: x\r\n\r\n");
    // The last argument stops readAnswer() from waiting for the 5000 bytes that the header
    // announces and HEAD does not send.
    QVERIFY(readAnswer(socket, buffer, a, true));
    QCOMPARE(a.headers.value("content-length"), QByteArray("5000"));
    QVERIFY(a.body.isEmpty());
    // A stray body after HEAD would be taken for the start of this answer, so reading it correctly
    // also proves that none was sent.
    socket.write(getRequest("/t/p/original/a.jpg"));
    QVERIFY(readAnswer(socket, buffer, a));
    QCOMPARE(a.body.size(), 5000);
    QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);

    // The client library too reuses the connection, which it only does after a well-framed answer.
    fetch(*m_nam, "GET", m_server->url("/3/movie/550"));
    fetch(*m_nam, "GET", m_server->url("/t/p/original/a.jpg"));
    fetch(*m_nam, "GET", m_server->url("/3/movie/550"));

    // Entries 0 to 2 came from the raw socket and 3 to 5 from the manager, so the ids should form
    // two groups.
    const QList<RecordedRequest> log = m_server->requests();
    QCOMPARE(log.size(), 6);
    QCOMPARE(log[0].connectionId, log[2].connectionId);
    QCOMPARE(log[3].connectionId, log[4].connectionId);
    QCOMPARE(log[4].connectionId, log[5].connectionId);
    QVERIFY(log[0].connectionId != log[3].connectionId);

    // After the server drops its connections, the next request comes on a new one.
    m_server->closeConnections();
    // The state is tested first because waitForDisconnected() returns false on a socket that is
    // already unconnected.
    QVERIFY(socket.state() == QAbstractSocket::UnconnectedState || socket.waitForDisconnected(5000));
    QCOMPARE(fetch(*m_nam, "GET", m_server->url("/3/movie/550")).status, 200);
    // Connection ids grow, so a greater one means a connection opened later, not just a different
    // one.
    QVERIFY(m_server->lastRequest().connectionId > log[5].connectionId);
}

void TestFakeHttpServer::connectionCloseAndHttp10Close()
{
    m_server->addJson("/3/configuration", QJsonObject{});
    // HTTP/1.1 keeps the connection open unless told otherwise, while HTTP/1.0 closes by default.
    // The second request therefore needs no Connection header to get the same result.
    for (const QByteArray &request : {getRequest("/3/configuration", "Connection: close\r\n"),
                                      QByteArray("GET /3/configuration HTTP/1.0\r\n\r\n")}) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_server->port());
        QVERIFY(socket.waitForConnected(5000));
        socket.write(request);
        QByteArray buffer;
        RawAnswer a;
        QVERIFY(readAnswer(socket, buffer, a));
        QCOMPARE(a.headers.value("connection"), QByteArray("close"));
        QCOMPARE(a.body, QByteArray("{}"));
        // The close may already have been noticed while the answer was read, and then there is
        // nothing left to wait for.
        if (socket.state() != QAbstractSocket::UnconnectedState)
            QVERIFY(socket.waitForDisconnected(5000));
    }
}

void TestFakeHttpServer::servesBytesAndFiles()
{
    QByteArray image(100000, '\0');
    // 7 and 256 share no factor, so the steps run through all 256 byte values. Zero bytes, \r and
    // \n are among them, and a server that treated the body as text would damage it.
    for (qsizetype i = 0; i < image.size(); ++i)
        image[i] = char(i * 7);
    m_server->addBytes("/t/p/w500/poster.jpg", image, "image/jpeg");
    Fetched f = fetch(*m_nam, "GET", m_server->url("/t/p/w500/poster.jpg"));
    QCOMPARE(f.contentType, QByteArray("image/jpeg"));
    QCOMPARE(f.body, image);

    QTemporaryDir dir;
    const QString png = dir.filePath("art.png");
    QFile file(png);
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QByteArray pngBytes = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452") + QByteArray(64, 'p');
    file.write(pngBytes);
    // Closing writes out the buffered bytes, so the file is complete on disk before the server is
    // given its path.
    file.close();
    // No content type is passed here, unlike with addBytes(), so image/png has to be worked out
    // from the file.
    QVERIFY(m_server->addFile("/fanart/art.png", png));
    f = fetch(*m_nam, "GET", m_server->url("/fanart/art.png"));
    QCOMPARE(f.contentType, QByteArray("image/png"));
    QCOMPARE(f.body, pngBytes);
    // A file that does not exist is refused when it is added, not when it is requested.
    QVERIFY(!m_server->addFile("/missing", dir.filePath("missing.png")));
}

void TestFakeHttpServer::droppedAnswerIsNetworkError()
{
    m_server->addRoute("GET", "/flaky", HttpAnswer::dropped());
    const Fetched f = fetch(*m_nam, "GET", m_server->url("/flaky"));
    QVERIFY(f.error != QNetworkReply::NoError);
    // The connection closed before a status line came, so the attribute is missing and reads as 0.
    QCOMPARE(f.status, 0);
    QVERIFY(m_server->requestCount("/flaky") >= 1); // the client library resends once on its own

    // Raw sockets: the drop closes without a byte, and the sequence goes on on a new connection.
    m_server->addSequence("GET", "/flaky", {HttpAnswer::dropped(), HttpAnswer::plain(200, "ok")});
    // The client library would resend by itself, use up the drop and show only the 200. A raw
    // socket sends once, so the drop stays visible.
    QTcpSocket dropped;
    dropped.connectToHost(QHostAddress::LocalHost, m_server->port());
    QVERIFY(dropped.waitForConnected(5000));
    dropped.write(getRequest("/flaky"));
    QVERIFY(dropped.waitForDisconnected(5000));
    QVERIFY(dropped.readAll().isEmpty());
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_server->port());
    QVERIFY(socket.waitForConnected(5000));
    socket.write(getRequest("/flaky"));
    QByteArray buffer;
    RawAnswer a;
    QVERIFY(readAnswer(socket, buffer, a));
    QCOMPARE(a.body, QByteArray("ok"));
}

void TestFakeHttpServer::tempHomeIsolatesSettingsAndPaths()
{
    // These values come from the shared home made in initTestCase(). The home below is nested in
    // it and has to hand them back unchanged.
    const QByteArray outerHome = qgetenv("HOME");
    const QByteArray outerConfig = qgetenv("XDG_CONFIG_HOME");
    QStandardPaths::setTestModeEnabled(true); // must come back as it was
    QString root;
    {
        TempHome home;
        QVERIFY(home.isValid());
        root = home.home();
        QVERIFY(QString::fromLocal8Bit(outerHome) != home.home());
        QCOMPARE(QString::fromLocal8Bit(qgetenv("HOME")), home.home());
        QCOMPARE(QDir::homePath(), home.home());
        QCOMPARE(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")), home.configDir());
        QCOMPARE(QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")), home.dataDir());
        QCOMPARE(QString::fromLocal8Bit(qgetenv("XDG_CACHE_HOME")), home.cacheDir());
        QCOMPARE(QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR")), home.runtimeDir());
        // In test mode QStandardPaths uses test folders of its own instead of those the XDG
        // variables name, so the home must switch it off for the checks below to hold.
        QVERIFY(!QStandardPaths::isTestModeEnabled());

        QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation), home.configDir());
        QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation), home.dataDir());
        // Qt may append organisation and application names to these two locations, so only the
        // start of the path is compared.
        QVERIFY(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).startsWith(home.dataDir()));
        QVERIFY(QStandardPaths::writableLocation(QStandardPaths::CacheLocation).startsWith(home.cacheDir()));
        QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation), home.runtimeDir());
        // The runtime folder must be mode 0700, as the XDG base directory specification asks: full
        // rights for the owner and none for group or others.
        const QFile::Permissions perms = QFile::permissions(home.runtimeDir());
        QVERIFY(perms.testFlags(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(!(perms & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                           QFile::WriteOther | QFile::ExeOther)));
        QCOMPARE(home.filePath(".config/x"), home.configDir() + "/x");

        // QSettings keeps a base path per format and scope, apart from QStandardPaths, so both
        // formats have to be shown to land in the home.
        for (auto format : {QSettings::NativeFormat, QSettings::IniFormat}) {
            QSettings settings(format, QSettings::UserScope, "cinetrove-test", "tempHome");
            settings.setValue("key", 42);
            // Writes the value out now, so the status and the file can be checked while the object
            // is still alive.
            settings.sync();
            QCOMPARE(settings.status(), QSettings::NoError);
            QVERIFY2(settings.fileName().startsWith(home.configDir() + '/'), qPrintable(settings.fileName()));
            QVERIFY(QFile::exists(settings.fileName()));
        }
    }
    QCOMPARE(qgetenv("HOME"), outerHome);
    QCOMPARE(qgetenv("XDG_CONFIG_HOME"), outerConfig);
    QVERIFY(QStandardPaths::isTestModeEnabled());
    // Left on, test mode would carry over into the tests that follow.
    QStandardPaths::setTestModeEnabled(false);
    QVERIFY(!QDir(root).exists());
    // Uses the same names as inside the scope, so a base path still pointing at the removed home
    // would show in the file name, and a leftover value in the key.
    QSettings after("cinetrove-test", "tempHome");
    QVERIFY(!after.fileName().startsWith(root));
    QVERIFY(!after.contains("key"));
}

void TestFakeHttpServer::tempHomesDoNotShareSettings()
{
    {
        TempHome first;
        // The temporary object writes its value when it is destroyed at the end of this statement,
        // while the first home still exists.
        QSettings("cinetrove-test", "shared").setValue("written", true);
    }
    TempHome second;
    // The names are the same and the home is new. If QSettings still used the first home's path,
    // or a cached copy of its file, the key would be found.
    QSettings settings("cinetrove-test", "shared");
    QVERIFY(!settings.contains("written"));
    QVERIFY(settings.fileName().startsWith(second.configDir()));
}

void TestFakeHttpServer::tempHomeKeepsServicesLocal_data()
{
    QTest::addColumn<QString>("key");
    // The rows come from the support code's own list, so a service added there is tested without a
    // change here.
    for (const QString &key : testsupport::serviceHostKeys())
        QTest::newRow(qPrintable(key)) << key;
}

// A test that sets no fake for a service still never reaches the real one: in a fresh home every
// service host is on this machine, a fake set afterwards takes its place, and removing the fake
// leaves a local host again.
void TestFakeHttpServer::tempHomeKeepsServicesLocal()
{
    QFETCH(QString, key);
    // Expects a full URL with a literal address as its host. A bare host parses as a path, and a
    // name, even localhost, gives a null address; both count as not local.
    const auto isLocal = [](const QString &host) {
        const QUrl url(host);
        return url.isValid() && QHostAddress(url.host()).isLoopback();
    };
    TempHome home;
    QVERIFY(home.isValid());
    const QString fresh = testsupport::serviceValue(key);
    QVERIFY2(isLocal(fresh), qPrintable(fresh));

    FakeHttpServer fake;
    QVERIFY(fake.isListening());
    // The fake is stored under the service's own key and has to win over the local value of the
    // fresh home.
    UserDefaults::standard()->setObject(key, fake.baseUrl().toString());
    QCOMPARE(testsupport::serviceValue(key), fake.baseUrl().toString());
    // Removing the fake must bring back the very value seen before it was set, not just some local
    // one.
    UserDefaults::standard()->removeObject(key);
    QCOMPARE(testsupport::serviceValue(key), fresh);
}

QTEST_GUILESS_MAIN(TestFakeHttpServer)
#include "tst_fakehttpserver.moc"
