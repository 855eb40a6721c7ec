/*
 * Runs a UrlSession against HTTP servers on the local machine and checks what reaches its
 * callbacks and how many requests really go out. A test sends a request, the callback stores the
 * answer in a local variable, and a QTRY macro spins the main event loop until it is there. That
 * loop also drives TinyServer and delivers callbacks that have no context object, so a test using
 * TinyServer must not block the main thread while it waits for an answer. FakeHttpServer takes
 * over where answers must be cut short, dropped or cacheable. The cache tests point process-wide
 * settings at it and take them back afterwards, while the last test steps into the hand-over
 * between threads through a static hook.
 */
#include "platform/Operation.h"
#include "platform/OperationQueue.h"
#include "platform/UrlSession.h"
#include "platform/UserDefaults.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/TempHome.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QMutex>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

#include <atomic>

// Lets an HttpAnswer travel through a test data table, in addColumn() and QFETCH. The macro has to
// stand at global scope, ahead of the first use of the type.
Q_DECLARE_METATYPE(testsupport::HttpAnswer)

namespace {
// One request as it came over the wire. Headers are a list, so repeated names and their order
// survive, and names keep their spelling, which is why readers compare them without regard to
// case.
struct SeenRequest {
    QByteArray method;
    QByteArray path;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
};

// A tiny HTTP/1.1 server on 127.0.0.1: "/status/<n>" answers status n, "/silent" never answers,
// everything else 200 echoing the request body.
class TinyServer : public QTcpServer {
public:
    // Grows once per complete request, before the path is looked at, so "/silent" requests count
    // too and a test can wait for one to arrive. Filled on the server's own thread, which is the
    // main thread here, so tests read it without a lock.
    QList<SeenRequest> seen;

    // Without a port argument the system picks a free one, so parallel runs don't collide; url()
    // reads it back.
    TinyServer() { listen(QHostAddress::LocalHost); }
    QUrl url(const QString &path) const
    {
        // The path goes in last, so percent signs in it are not taken for place markers. The
        // finished string is parsed as a whole, which keeps "?api_key=k" a query instead of part
        // of the path.
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path));
    }

protected:
    void incomingConnection(qintptr handle) override
    {
        // The server owns the socket, so connections left open by "/silent" end when the server is
        // destroyed.
        auto *socket = new QTcpSocket(this);
        socket->setSocketDescriptor(handle);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            // TCP may deliver a request in several pieces. What has come so far is kept on the
            // socket itself, one buffer per connection, and each new piece makes the parsing start
            // again from the first byte until head and body are complete.
            QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
            socket->setProperty("buffer", buffer);
            const int end = buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            SeenRequest req;
            // Splitting at the line feed leaves a carriage return at the end of each line, which
            // trimmed() takes off. For "GET /x HTTP/1.1" value(0) is the method and value(1) the
            // path; value() gives an empty array when a part is absent.
            const QList<QByteArray> lines = buffer.left(end).split('\n');
            const QList<QByteArray> first = lines.first().trimmed().split(' ');
            req.method = first.value(0);
            req.path = first.value(1);
            // Stays 0 when no Content-Length is sent, so such a request is complete at the blank
            // line.
            int length = 0;
            for (int i = 1; i < lines.size(); ++i) {
                const int colon = lines.at(i).indexOf(':');
                const QByteArray name = lines.at(i).left(colon).trimmed();
                const QByteArray value = lines.at(i).mid(colon + 1).trimmed();
                req.headers.append({name, value});
                if (name.compare("content-length", Qt::CaseInsensitive) == 0)
                    length = value.toInt();
            }
            // The four bytes are the blank line's separator. With the head ending at 100 and a
            // length of 12, the request is whole at 116 bytes; before that the next readyRead has
            // to bring the rest.
            if (buffer.size() < end + 4 + length)
                return;
            req.body = buffer.mid(end + 4, length);
            seen.append(req);
            if (req.path == "/silent")
                return;
            // "/status/" is eight characters long, so "/status/404" leaves "404".
            int status = 200;
            if (req.path.startsWith("/status/"))
                status = req.path.mid(8).toInt();
            // Only a POST gets its own body back; other methods get "hello", whatever the status.
            const QByteArray body = req.method == "POST" ? req.body : QByteArray("hello");
            // The length matches the body, so the client can tell that the answer is whole.
            // Closing after each answer means a connection carries one request, and its buffer
            // never has to be reset.
            QByteArray answer = "HTTP/1.1 " + QByteArray::number(status) +
                                " X\r\n"
                                "Content-Type: text/plain\r\n"
                                "X-RateLimit-Remaining: 7\r\n"
                                "Content-Length: " +
                                QByteArray::number(body.size()) +
                                "\r\n"
                                "Connection: close\r\n\r\n" +
                                body;
            socket->write(answer);
            // Closes only after the bytes written above have gone out.
            socket->disconnectFromHost();
        });
    }
};

// An object with its own thread and event loop, to receive callbacks there.
struct ThreadContext {
    // The default QThread::run() runs an event loop, which is what lets queued callbacks arrive at
    // the object. The thread must have ended before this member is destroyed, since destroying a
    // running QThread is fatal.
    QThread thread;
    QObject *object = new QObject;
    ThreadContext()
    {
        // Possible only because the object has no parent; Qt refuses to move a child to another
        // thread.
        object->moveToThread(&thread);
        thread.start();
    }
    ~ThreadContext()
    {
        // Ends the event loop, then waits for the thread itself. Only then may the object be
        // deleted from here, since no event can be running on it any more.
        thread.quit();
        thread.wait();
        delete object;
    }
};
} // namespace

// Qt Test runs the private slots in the order of declaration. A slot ending in _data fills the
// table for the slot of the same name, which then runs once per row with fresh locals.
class TestUrlSession : public QObject {
    Q_OBJECT
private slots:
    void getAndPost_data();
    void getAndPost();
    void callbackThread_data();
    void callbackThread();
    void refusedConnection();
    void timeoutAndCancel();
    void taskListAbortsWhatIsInFlightAndAfter();
    void blockingSendFromOperation();
    void incompleteAnswerIsError_data();
    void incompleteAnswerIsError();
    void closedConnectionResend_data();
    void closedConnectionResend();
    void diskCacheKeepsTmdbGetsOnly_data();
    void diskCacheKeepsTmdbGetsOnly();
    void clearCacheEmptiesTheFolder();
    void receiverDeletedDuringHandOver_data();
    void receiverDeletedDuringHandOver();
};

namespace {

// The services under one fake server: TMDb's API and images, and Trakt, each under its own path.
struct CachedServices {
    // Members are destroyed in reverse order: the session goes first, then the server it talks to,
    // then the home whose cache folder it uses.
    testsupport::TempHome home;
    testsupport::FakeHttpServer server;
    UrlSession session;
    QString folder;
    CachedServices()
    {
        const QString base = server.baseUrl().toString();
        // These settings belong to the whole process. All three addresses share one host and port
        // and differ only in the path prefix, so the tests can tell TMDb from Trakt only by that
        // prefix.
        UserDefaults::standard()->setObject(QStringLiteral("tmdbApiHost"), base + QStringLiteral("/api"));
        UserDefaults::standard()->setObject(QStringLiteral("tmdbImageHost"), base + QStringLiteral("/img"));
        UserDefaults::standard()->setObject(QStringLiteral("traktApiHost"), base + QStringLiteral("/trakt"));
        folder = home.cacheDir() + QStringLiteral("/fsCachedData");
        // Set before any request is sent, so that the first answer can already be stored under the
        // folder cachedBytes() measures.
        session.setCacheDirectory(folder);
    }
    ~CachedServices()
    {
        // Without this, later tests would go on using the address of a server that is gone.
        for (const char *key : {"tmdbApiHost", "tmdbImageHost", "traktApiHost"})
            UserDefaults::standard()->removeObject(QLatin1String(key));
    }
    qint64 cachedBytes() const
    {
        // Counts files at any depth, with whatever the cache stores beside the bodies. A folder
        // that does not exist gives 0.
        qint64 total = 0;
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            total += it.nextFileInfo().size();
        return total;
    }
};

} // namespace

void TestUrlSession::getAndPost_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("GET 200") << QByteArray("GET") << "/3/movie/1?api_key=k" << 200 << QByteArray("hello");
    QTest::newRow("GET 404") << QByteArray("GET") << "/status/404" << 404 << QByteArray("hello");
    QTest::newRow("GET 502") << QByteArray("GET") << "/status/502" << 502 << QByteArray("hello");
    QTest::newRow("POST echo") << QByteArray("POST") << "/oauth/token" << 200
                               << QByteArray(R"({"code":"x"})");
}

void TestUrlSession::getAndPost()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    TinyServer server;
    UrlSession session;
    std::optional<UrlResponse> answer;
    // Sent with both methods, so the check for the version header below covers get() and post()
    // alike.
    const QList<QPair<QByteArray, QByteArray>> headers{{"Content-Type", "application/json"},
                                                       {"trakt-api-version", "2"}};
    if (method == "POST")
        session.post(server.url(path), body, headers, nullptr, [&](const UrlResponse &r) { answer = r; });
    else
        session.get(
            server.url(path), nullptr, [&](const UrlResponse &r) { answer = r; }, headers);
    // Handles events while it waits, which is what lets the server answer and the callback run on
    // this thread.
    QTRY_VERIFY(answer.has_value());
    // ok() means that an answer came in whole, not that its status is a good one: the 404 and 502
    // rows must pass here too.
    QVERIFY2(answer->ok(), qPrintable(answer->error));
    QCOMPARE(answer->status, status);
    QCOMPARE(answer->body, body);
    // Header lookup ignores case; the server spells the name "X-RateLimit-Remaining".
    QCOMPARE(answer->header("x-ratelimit-remaining"), QByteArray("7"));
    QCOMPARE(answer->header("X-RATELIMIT-REMAINING"), QByteArray("7"));
    QVERIFY(!answer->hasHeader("Retry-After"));
    QCOMPARE(answer->url, server.url(path));
    // Exactly one request, so nothing was repeated behind the caller's back.
    QCOMPARE(server.seen.size(), 1);
    QCOMPARE(server.seen.first().method, method);
    QCOMPARE(server.seen.first().path, path.toUtf8());
    // The name is lowered before comparing because header names carry no case in HTTP and the
    // network layer may respell them.
    bool sawVersion = false;
    for (const auto &h : server.seen.first().headers)
        sawVersion = sawVersion || (h.first.toLower() == "trakt-api-version" && h.second == "2");
    QVERIFY(sawVersion);
    if (method == "POST")
        QCOMPARE(server.seen.first().body, body);
}

void TestUrlSession::callbackThread_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("main") << "main";
    QTest::newRow("context thread") << "context";
    QTest::newRow("network thread") << "network";
}

void TestUrlSession::callbackThread()
{
    QFETCH(QString, target);
    TinyServer server;
    UrlSession session;
    ThreadContext other;
    // The context decides where the callback runs: null means the main thread, an object means the
    // thread it lives in.
    QObject *context = target == "main"      ? nullptr
                       : target == "context" ? other.object
                                             : session.networkContext();
    // Atomic because two of the rows write it on another thread while this one polls it.
    std::atomic<QThread *> thread{nullptr};
    session.get(server.url("/"), context, [&](const UrlResponse &) { thread = QThread::currentThread(); });
    QTRY_VERIFY(thread.load() != nullptr);
    if (target == "main")
        QCOMPARE(thread.load(), QThread::currentThread());
    else if (target == "context")
        QCOMPARE(thread.load(), &other.thread);
    else
        QCOMPARE(thread.load(), session.networkContext()->thread());
    // Network work has a thread of its own, so a busy main thread does not hold it up.
    QVERIFY(session.networkContext()->thread() != QThread::currentThread());
}

void TestUrlSession::refusedConnection()
{
    quint16 port = 0;
    {
        // Finds a port with nobody behind it: the probe takes a free one and gives it up at the
        // end of the block, so the connection below is refused at once.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    UrlSession session;
    std::optional<UrlResponse> answer;
    session.get(QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(port)), nullptr,
                [&](const UrlResponse &r) { answer = r; });
    QTRY_VERIFY(answer.has_value());
    QVERIFY(!answer->ok());
    QVERIFY(!answer->error.isEmpty());
    // Status 0 tells "no answer at all" from an answer with an error status.
    QCOMPARE(answer->status, 0);
}

void TestUrlSession::timeoutAndCancel()
{
    TinyServer server;
    UrlSession session;
    std::optional<UrlResponse> timedOut, cancelled;
    UrlRequest request;
    // This path never answers, so only the time limit or the cancel can end either request.
    request.url = server.url("/silent");
    request.timeoutMs = 200;
    session.send(request, nullptr, [&](const UrlResponse &r) { timedOut = r; });
    // Zero must not mean an immediate timeout: this request has to stay open until cancel() ends
    // it, or its error text would be the other one.
    request.timeoutMs = 0;
    const auto id = session.send(request, nullptr, [&](const UrlResponse &r) { cancelled = r; });
    // Once both have arrived, the cancel is sure to meet a request in flight rather than one not
    // yet sent.
    QTRY_COMPARE(server.seen.size(), 2);
    session.cancel(id);
    QTRY_VERIFY(cancelled.has_value());
    QCOMPARE(cancelled->error, QString("Operation canceled"));
    QTRY_VERIFY(timedOut.has_value());
    QCOMPARE(timedOut->error, QString("The request timed out."));
    QCOMPARE(timedOut->status, 0);
}

// A job's stop aborts its request in flight, and a request its steps send after the stop (they
// had not seen it yet) is aborted as it is added.
void TestUrlSession::taskListAbortsWhatIsInFlightAndAfter()
{
    TinyServer server;
    UrlSession session;
    UrlRequest request;
    request.url = server.url("/silent");
    request.timeoutMs = 0;
    UrlTaskList tasks;
    std::optional<UrlResponse> inFlight, later;
    // The list is given the session along with the id, since the id alone does not say whom to ask
    // for the cancel.
    tasks.add(&session, session.send(request, nullptr, [&](const UrlResponse &r) { inFlight = r; }));
    QTRY_COMPARE(server.seen.size(), 1);
    QVERIFY(!tasks.isCancelled());
    tasks.cancelAll();
    QVERIFY(tasks.isCancelled());
    // The list stays cancelled after cancelAll(), so adding to it is enough to end this request;
    // no second cancelAll() follows.
    tasks.add(&session, session.send(request, nullptr, [&](const UrlResponse &r) { later = r; }));
    // Both requests would hang forever without the abort, so a second is plenty and a failure
    // shows sooner than with the default wait.
    QTRY_VERIFY_WITH_TIMEOUT(inFlight.has_value() && later.has_value(), 1000);
    QCOMPARE(inFlight->error, QString("Operation canceled"));
    QCOMPARE(later->error, QString("Operation canceled"));
}

void TestUrlSession::blockingSendFromOperation()
{
    TinyServer server;
    UrlSession session;
    OperationQueue queue(1);
    std::optional<UrlResponse> answer;
    std::atomic<bool> done{false};
    // Built here because the server belongs to the main thread; the operation only gets the
    // finished address.
    const QUrl url = server.url("/status/201");
    queue.addOperation([&] {
        UrlRequest request;
        request.url = url;
        // Written on the worker without a lock. The atomic flag set after it makes this safe to
        // read once the main thread has seen done as true.
        answer = session.sendAndWait(request);
        done = true;
    });
    QTRY_VERIFY(done.load()); // the main loop serves the test server meanwhile
    QCOMPARE(answer->status, 201);

    // An operation that finishes itself from an answer delivered to its worker thread.
    class FetchOperation : public Operation {
    public:
        UrlSession *session = nullptr;
        QUrl url;
        QThread *answerThread = nullptr;
        QThread *startThread = nullptr;
        int status = 0;
        void start() override
        {
            startThread = QThread::currentThread();
            // start() returns before the answer is there, and the operation stays unfinished until
            // the callback calls finish(). Passing workerContext() brings that callback back to
            // the thread start() ran on.
            session->get(url, workerContext(), [this](const UrlResponse &r) {
                answerThread = QThread::currentThread();
                status = r.status;
                // Comes last, so status and answerThread are set by the time the test sees
                // isFinished().
                finish();
            });
        }
    };
    auto op = std::make_shared<FetchOperation>();
    // Both fields have to be set before the operation is queued, as start() may run at once on the
    // worker.
    op->session = &session;
    op->url = server.url("/status/204");
    queue.addOperation(op);
    QTRY_VERIFY(op->isFinished());
    QCOMPARE(op->status, 204);
    QCOMPARE(op->answerThread, op->startThread);
}

void TestUrlSession::incompleteAnswerIsError_data()
{
    using testsupport::HttpAnswer;
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<HttpAnswer>("answer");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("complete");
    // With 280 bytes, a cut at 140 leaves half the body and a cut at 0 leaves the head alone.
    const QByteArray body(280, 'x');
    const HttpAnswer whole = HttpAnswer::bytes(body, "application/json");
    QTest::newRow("whole body") << QByteArray("GET") << whole << 200 << true;
    QTest::newRow("half the body, GET") << QByteArray("GET") << whole.cutShort(140) << 200 << false;
    QTest::newRow("half the body, POST") << QByteArray("POST") << whole.cutShort(140) << 200 << false;
    QTest::newRow("head only") << QByteArray("GET") << whole.cutShort(0) << 200 << false;
    QTest::newRow("error status cut short")
        << QByteArray("GET") << HttpAnswer::plain(503, QByteArray(100, 'e')).cutShort(10) << 503 << false;
    // An empty body is not an incomplete one: this row must succeed.
    QTest::newRow("empty body") << QByteArray("GET") << HttpAnswer::plain(204) << 204 << true;
}

// Every caller sees a cut-off answer as an error, never as a shorter success.
void TestUrlSession::incompleteAnswerIsError()
{
    QFETCH(QByteArray, method);
    QFETCH(testsupport::HttpAnswer, answer);
    QFETCH(int, status);
    QFETCH(bool, complete);
    testsupport::FakeHttpServer server;
    server.addRoute("", "/file", answer);
    UrlSession session;
    std::optional<UrlResponse> response;
    UrlRequest request;
    request.url = server.url("/file");
    request.method = method;
    session.send(request, nullptr, [&](const UrlResponse &r) { response = r; });
    QTRY_VERIFY(response.has_value());
    // Follows completeness alone. A 200 with 140 of 280 bytes fails, while the whole 204 passes.
    QCOMPARE(response->ok(), complete);
    // The status is kept even when the body broke off, so a failed answer can still say 200;
    // callers have to ask ok() first.
    QCOMPARE(response->status, status);
    if (complete)
        QCOMPARE(response->body, answer.body);
    else
        QVERIFY(!response->error.isEmpty());
}

void TestUrlSession::closedConnectionResend_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<int>("sent"); // how often the server may see the request
    QTest::newRow("POST is never resent") << QByteArray("POST") << 1;
    QTest::newRow("PATCH is never resent") << QByteArray("PATCH") << 1;
    QTest::newRow("GET may be resent") << QByteArray("GET") << 2;
}

// A connection closed before the answer: the network layer may repeat a request whose repetition
// changes nothing, never a POST (on a real server a second play).
void TestUrlSession::closedConnectionResend()
{
    QFETCH(QByteArray, method);
    QFETCH(int, sent);
    testsupport::FakeHttpServer server;
    // A keep-alive connection first, so the request goes out on a reused one, as in a sync.
    server.addRoute("", "/warm", testsupport::HttpAnswer::plain(200, "ok"));
    server.addRoute("", "/sync/history", testsupport::HttpAnswer::dropped());
    UrlSession session;
    std::optional<UrlResponse> warm, response;
    session.get(server.url("/warm"), nullptr, [&](const UrlResponse &r) { warm = r; });
    // Waits until the first answer is in, so its connection is idle and can be reused by the next
    // request.
    QTRY_VERIFY(warm.has_value());
    UrlRequest request;
    request.url = server.url("/sync/history");
    request.method = method;
    request.body = R"({"movies":[{"ids":{"tmdb":550}}]})";
    session.send(request, nullptr, [&](const UrlResponse &r) { response = r; });
    QTRY_VERIFY(response.has_value());
    QVERIFY(!response->ok());
    // An exact count: the GET row expects the first try and one repeat, the other rows the first
    // try only.
    QCOMPARE(server.requestCount("/sync/history"), sent);
    if (method != "GET")
        QCOMPARE(server.lastRequest().body, request.body);
}

void TestUrlSession::diskCacheKeepsTmdbGetsOnly_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("authorization");
    QTest::addColumn<QByteArray>("cacheControl");
    QTest::addColumn<bool>("cacheable");
    QTest::addColumn<int>("requests"); // after asking twice
    QTest::newRow("TMDb answer") << QByteArray("GET") << "/api/3/movie/603?api_key=k" << QByteArray()
                                 << QByteArray("public, max-age=3600") << true << 1;
    QTest::newRow("TMDb image") << QByteArray("GET") << "/img/t/p/w92/face.jpg" << QByteArray()
                                << QByteArray("max-age=3600") << true << 1;
    // Being cacheable is judged from the request alone, so it is true here although the answer's
    // no-store keeps it off the disk and both requests reach the server.
    QTest::newRow("TMDb answer, not to be stored")
        << QByteArray("GET") << "/api/3/movie/604" << QByteArray() << QByteArray("no-store") << true << 2;
    // no-cache allows storing but demands a check with the server before each reuse, hence two
    // requests.
    QTest::newRow("TMDb answer, to be checked again")
        << QByteArray("GET") << "/api/3/movie/605" << QByteArray() << QByteArray("no-cache") << true << 2;
    // In this row and the two below, max-age would allow reuse for an hour; the kind of request
    // alone must rule it out.
    QTest::newRow("Trakt answer") << QByteArray("GET") << "/trakt/sync/history" << QByteArray()
                                  << QByteArray("max-age=3600") << false << 2;
    QTest::newRow("signed-in request") << QByteArray("GET") << "/api/3/account" << QByteArray("Bearer t")
                                       << QByteArray("max-age=3600") << false << 2;
    QTest::newRow("POST") << QByteArray("POST") << "/api/3/movie/606/rating" << QByteArray()
                          << QByteArray("max-age=3600") << false << 2;
}

// GETs of TMDb answers and images are answered from the disk cache while their headers say the
// entry is fresh; nothing else is ever kept.
void TestUrlSession::diskCacheKeepsTmdbGetsOnly()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, authorization);
    QFETCH(QByteArray, cacheControl);
    QFETCH(bool, cacheable);
    QFETCH(int, requests);
    CachedServices services;
    // One route answers every row, so the rows differ only in the request and the Cache-Control
    // value.
    services.server.addRoute(
        "*", QStringLiteral("/*"),
        testsupport::HttpAnswer::bytes("payload", "text/plain", 200, {{"Cache-Control", cacheControl}}));
    UrlRequest request;
    request.url = services.server.url(path);
    request.method = method;
    if (!authorization.isEmpty())
        request.headers.append({"Authorization", authorization});
    // The second round must give the same status and body whether it comes from the disk or the
    // server; only the request count tells them apart.
    for (int i = 0; i < 2; ++i) {
        const UrlResponse response = services.session.sendAndWait(request);
        QCOMPARE(response.status, 200);
        QCOMPARE(response.body, QByteArray("payload"));
    }
    QCOMPARE(services.server.requestCount(), requests);
    QCOMPARE(UrlSession::mayUseCache(request), cacheable);
    // Checks the disk as well, since an answer could be stored and merely not reused.
    if (!cacheable)
        QCOMPARE(services.cachedBytes(), 0);
}

// Clear empties the cache folder; the next request goes to the network again.
void TestUrlSession::clearCacheEmptiesTheFolder()
{
    CachedServices services;
    // The body is large enough to show in the folder's size; the checks use "at least" because the
    // cache may store more than the body.
    services.server.addRoute("GET", QStringLiteral("/api/3/movie/603"),
                             testsupport::HttpAnswer::bytes(QByteArray(4000, 'x'), "application/json", 200,
                                                            {{"Cache-Control", "max-age=3600"}}));
    UrlRequest request;
    request.url = services.server.url(QStringLiteral("/api/3/movie/603"));
    QCOMPARE(services.session.sendAndWait(request).status, 200);
    QVERIFY(services.cachedBytes() >= 4000);
    bool cleared = false;
    // Clearing is asynchronous. The callback runs on the receiver's thread, here the main one, so
    // a plain bool will do, and the folder must already be empty when it comes.
    services.session.clearCache(this, [&cleared] { cleared = true; });
    QTRY_VERIFY(cleared);
    QCOMPARE(services.cachedBytes(), 0);
    QCOMPARE(services.session.sendAndWait(request).status, 200);
    QCOMPARE(services.server.requestCount(), 2);
    // The emptied cache keeps answers again.
    QVERIFY(services.cachedBytes() >= 4000);
    QCOMPARE(services.session.sendAndWait(request).status, 200);
    // Still 2: one request before the clearing, one after it, and this third answer from the
    // refilled cache.
    QCOMPARE(services.server.requestCount(), 2);
}

void TestUrlSession::receiverDeletedDuringHandOver_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<bool>("onMainThread");
    // Answers and the end of clearCache() are both handed to a receiver, so each is tried with the
    // receiver on either thread.
    for (const char *call : {"answer", "clearCache"}) {
        QTest::addRow("%s, receiver on the main thread", call) << call << true;
        QTest::addRow("%s, receiver on its own thread", call) << call << false;
    }
}

// The receiver of an answer is deleted by its own thread while the network thread is about to hand
// the answer over: nothing is called and nothing reads the freed receiver.
void TestUrlSession::receiverDeletedDuringHandOver()
{
    QFETCH(QString, call);
    QFETCH(bool, onMainThread);
    TinyServer server;
    UrlSession session;
    ThreadContext other;
    // Stays alive on the receiver's thread, to run things there.
    QObject *home = onMainThread ? static_cast<QObject *>(this) : other.object;
    // Has no parent, so it can move to the other thread. From then on only that thread deletes it.
    auto *receiver = new QObject;
    receiver->moveToThread(home->thread());
    std::atomic<int> handOvers{0};
    std::atomic<bool> deleted{false};
    std::atomic<int> calls{0};
    // The hook is static and captures locals by reference, so it must be taken out before this
    // function returns.
    UrlSession::setHandOverHook([&] {
        // Deletes on the first hand-over only, as a second delete would hit freed memory. The
        // blocking call holds the network thread inside the hand-over until the receiver is gone.
        // It cannot deadlock, because home never lives on the network thread and the main thread
        // handles events while it waits below.
        if (++handOvers == 1)
            QMetaObject::invokeMethod(
                home,
                [receiver, &deleted] {
                    delete receiver;
                    deleted = true;
                },
                Qt::BlockingQueuedConnection);
    });
    if (call == "answer")
        session.get(server.url("/"), receiver, [&](const UrlResponse &) { ++calls; });
    else
        session.clearCache(receiver, [&] { ++calls; });
    QTRY_VERIFY(deleted.load());
    // The network thread has ended the hand-over once it runs a call queued after it; whatever it
    // posted to the receiver's thread has run once that thread has run what was posted after it.
    QMetaObject::invokeMethod(
        session.networkContext(), [] {}, Qt::BlockingQueuedConnection);
    // A blocking queued call to one's own thread would deadlock, so the main thread runs its
    // posted events directly.
    if (onMainThread)
        QCoreApplication::sendPostedEvents();
    else
        QMetaObject::invokeMethod(
            home, [] {}, Qt::BlockingQueuedConnection);
    UrlSession::setHandOverHook(nullptr);
    // Shows that the hook was reached, without which zero calls would prove nothing.
    QCOMPARE(handOvers.load(), 1);
    QCOMPARE(calls.load(), 0);
}

// Supplies the application object and event loop the tests depend on, without needing a display.
QTEST_GUILESS_MAIN(TestUrlSession)
#include "tst_urlsession.moc"
