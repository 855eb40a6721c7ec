/*
 * Runs a small HTTP/1.x server on its own thread, bound to the loopback address, so that client
 * code can be exercised against prepared answers. The test thread registers routes in a
 * mutex-guarded State; the server thread reads bytes from each socket, cuts them into requests,
 * logs each one, picks the best matching route and writes its answer. State is held by shared
 * pointer, because the test thread and the socket callbacks both use it. The socket and server
 * objects are touched only on the server thread once it is set up, so outside calls that need them
 * are queued there and block until done.
 */
#include "FakeHttpServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMimeDatabase>
#include <QMutex>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>
#include <QWaitCondition>

#include <algorithm>

namespace testsupport {

namespace {

// Applies only while the blank line that ends the headers has not arrived; past 1,048,576 buffered
// bytes without it, the connection is answered with 431. Bodies are not limited by it.
constexpr qsizetype kMaxHeaderBytes = 1 << 20;

QByteArray jsonBytes(const QJsonValue &value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // QJsonDocument takes no top-level scalar: wrap it and strip the brackets.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // For true the wrapped text is "[true]", 6 bytes, so mid(1, 4) leaves "true".
    return wrapped.mid(1, wrapped.size() - 2);
}

// Form-style decoding: "+" is a space, %XX is a byte, the result is UTF-8.
QList<QPair<QString, QString>> decodeQuery(QByteArray raw)
{
    // QUrlQuery leaves a plus sign alone, so it is rewritten first. An encoded plus survives as
    // %2B: "a+b%2Bc" becomes "a b+c".
    raw.replace('+', "%20");
    return QUrlQuery(QString::fromUtf8(raw)).queryItems(QUrl::FullyDecoded);
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 411:
        return "Length Required";
    case 420:
        return "Account Limit Exceeded";
    case 422:
        return "Unprocessable Entity";
    case 423:
        return "Locked";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "Status";
    }
}

bool isPatternPath(const QString &path)
{
    return path.contains(u'*');
}

// "*" at the end matches any rest; elsewhere it matches characters other than "/".
bool matchPattern(QStringView pattern, QStringView path)
{
    // Walks both strings together: literal characters must agree one by one, and a star that is
    // not last hands the rest of the pattern to a recursive call. The path must be used up at the
    // end, so "/a" does not match "/a/b".
    qsizetype p = 0, s = 0;
    while (p < pattern.size()) {
        const QChar c = pattern[p];
        if (c != u'*') {
            if (s >= path.size() || path[s] != c)
                return false;
            ++p;
            ++s;
            continue;
        }
        if (p == pattern.size() - 1)
            return true;
        const QStringView rest = pattern.mid(p + 1);
        for (qsizetype k = s; k <= path.size(); ++k) {
            if (matchPattern(rest, path.mid(k)))
                return true;
            if (k < path.size() && path[k] == u'/')
                break;
        }
        return false;
    }
    return s == path.size();
}

// Comparison is case-sensitive. Routing and requestCount(path) share this, so a pattern means the
// same in both.
bool pathMatches(const QString &routePath, const QString &path)
{
    return isPatternPath(routePath) ? matchPattern(routePath, path) : routePath == path;
}

// Both "*" and an empty method end up empty, meaning any. putRoute and removeRoute both go through
// here, so "get" and "GET" name the same route. The method of an incoming request is not changed.
QByteArray normalizedMethod(const QByteArray &method)
{
    return method == "*" ? QByteArray() : method.toUpper();
}

struct Route {
    QByteArray method; // empty: any
    QString path;
    QList<HttpAnswer> answers;
    HttpHandler handler;
    // Counts the answers given so far and may run past the end of the list; answerFor clamps it.
    int next = 0;
    // Registration number, used to let the newest of otherwise equal routes win.
    quint64 order = 0;
};

// Parser state for one socket. It is used on the server thread only, so it needs no lock.
struct Connection {
    QByteArray buffer;
    bool busy = false; // an answer is being delayed; later pipelined requests wait
    // Keeps the interim 100 reply from being repeated each time another piece of the same body
    // arrives.
    bool sentContinue = false;
    int id = 0;
};

} // namespace

// The mutex guards the routes, the log, the default answer and both counters. The clock is started
// before the server thread exists and only read afterwards, so it is read without the lock.
struct FakeHttpServer::State {
    mutable QMutex mutex;
    mutable QWaitCondition logged;
    QList<Route> routes;
    QList<RecordedRequest> log;
    HttpAnswer defaultAnswer = FakeHttpServer::notFoundAnswer();
    QElapsedTimer clock;
    quint64 nextOrder = 0;
    int nextConnectionId = 0;

    // Picks the answer for a request, advancing a sequence; the handler (if any) runs unlocked.
    HttpAnswer answerFor(const RecordedRequest &request)
    {
        // The handler is copied out and called after the lock is released, because the mutex is
        // not recursive: a handler that reads the log or adds a route would otherwise deadlock.
        HttpHandler handler;
        HttpAnswer answer;
        {
            QMutexLocker lock(&mutex);
            Route *best = nullptr;
            auto rank = [](const Route &r) {
                const bool exact = !isPatternPath(r.path);
                const qsizetype literal = r.path.size() - r.path.count(u'*');
                return std::make_tuple(exact, literal, !r.method.isEmpty(), r.order);
            };
            for (Route &r : routes) {
                if (!r.method.isEmpty() && r.method != request.method)
                    continue;
                if (!pathMatches(r.path, request.path))
                    continue;
                if (!best || rank(r) > rank(*best))
                    best = &r;
            }
            if (!best)
                return defaultAnswer;
            if (best->handler) {
                handler = best->handler;
            } else {
                // The last answer repeats once the sequence is used up: with two answers,
                // successive requests get indexes 0, 1, 1, 1. The list must not be empty, which
                // addSequence ensures.
                answer = best->answers.at(std::min<qsizetype>(best->next, best->answers.size() - 1));
                ++best->next;
                return answer;
            }
        }
        return handler(request);
    }

    // Wakes waitForRequests, which sleeps on this condition with the same mutex.
    void record(const RecordedRequest &request)
    {
        QMutexLocker lock(&mutex);
        log.append(request);
        logged.wakeAll();
    }

    // Method and path together are the key. Registering the same pair again replaces the old
    // route, restarts its sequence at the first answer and makes it the newest.
    void putRoute(Route route)
    {
        QMutexLocker lock(&mutex);
        route.method = normalizedMethod(route.method);
        route.order = ++nextOrder;
        for (Route &r : routes) {
            if (r.method == route.method && r.path == route.path) {
                r = std::move(route);
                return;
            }
        }
        routes.append(std::move(route));
    }
};

namespace {

// Lives on the server thread; one per accepted socket, driven by its signals.
class ConnectionHandler {
public:
    // The connection record is owned by the callbacks bound to the socket, so it goes away with
    // the socket.
    static void attach(QTcpSocket *socket, std::shared_ptr<FakeHttpServer::State> state)
    {
        auto conn = std::make_shared<Connection>();
        {
            QMutexLocker lock(&state->mutex);
            conn->id = ++state->nextConnectionId;
        }
        // One signal may bring part of a request or several at once, so the bytes are collected
        // and process decides what is complete.
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, state, conn] {
            conn->buffer.append(socket->readAll());
            process(socket, state, conn);
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    // Each pass takes one whole request off the front of the buffer. If the headers or body are
    // incomplete it returns with the buffer untouched, and the next readyRead parses that request
    // again from its start.
    static void process(QTcpSocket *socket, const std::shared_ptr<FakeHttpServer::State> &state,
                        const std::shared_ptr<Connection> &conn)
    {
        // The state check matters after a failure: the rejected bytes stay in the buffer, and
        // without it data arriving while the socket closes would have them answered again.
        while (!conn->busy && socket->state() == QAbstractSocket::ConnectedState) {
            QByteArray &buf = conn->buffer;
            const qsizetype headerEnd = buf.indexOf("\r\n\r\n");
            if (headerEnd < 0) {
                if (buf.size() > kMaxHeaderBytes)
                    fail(socket, 431);
                return;
            }
            const QList<QByteArray> lines = buf.left(headerEnd).split('\n');
            // Splitting on the line feed leaves a carriage return on each line, which trimmed()
            // removes. Exactly three parts are required: method, target and version.
            const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
            if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
                fail(socket, 400);
                return;
            }
            RecordedRequest request;
            request.method = requestLine[0];
            request.target = requestLine[1];
            const bool http10 = requestLine[2] == "HTTP/1.0";
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines[i].trimmed();
                const qsizetype colon = line.indexOf(':');
                // Lines with no colon, or with an empty name before it, are skipped rather than
                // rejected.
                if (colon <= 0)
                    continue;
                const QByteArray name = line.left(colon).trimmed().toLower();
                const QByteArray value = line.mid(colon + 1).trimmed();
                // Repeated headers are joined in order of arrival, so "a" and "b" become "a, b".
                // Names are stored in lower case, which RecordedRequest::header relies on.
                auto it = request.headers.find(name);
                if (it == request.headers.end())
                    request.headers.insert(name, value);
                else
                    it.value() += ", " + value;
            }
            if (request.headers.value("transfer-encoding").toLower().contains("chunked")) {
                fail(socket, 501); // chunked request bodies are not supported here
                return;
            }
            bool lengthOk = true;
            // A missing length counts as 0, so the request has no body. Two Content-Length headers
            // were joined to something like "5, 5", which does not parse and gives 400.
            const QByteArray lengthText = request.headers.value("content-length", "0");
            const qint64 length = lengthText.toLongLong(&lengthOk);
            if (!lengthOk || length < 0) {
                fail(socket, 400);
                return;
            }
            const qsizetype bodyStart = headerEnd + 4;
            // With the blank line at offset 100 the body starts at 104, and a length of 10 needs
            // 114 buffered bytes before the request goes on.
            if (buf.size() - bodyStart < length) {
                // A client that sent this header may hold its body back until it gets the interim
                // reply, so waiting silently could stall both sides.
                if (!conn->sentContinue && request.headers.value("expect").toLower() == "100-continue") {
                    conn->sentContinue = true;
                    socket->write("HTTP/1.1 100 Continue\r\n\r\n");
                }
                return;
            }
            request.body = buf.mid(bodyStart, length);
            // Removes just this request; what remains is the start of the next pipelined one.
            buf.remove(0, bodyStart + length);
            conn->sentContinue = false;

            // The path is cut off before decoding, so an encoded question mark stays part of the
            // path. An encoded slash turns into a real one and counts as such when routes are
            // matched.
            const qsizetype q = request.target.indexOf('?');
            const QByteArray rawPath = q < 0 ? request.target : request.target.left(q);
            request.rawQuery = q < 0 ? QByteArray() : request.target.mid(q + 1);
            request.path = QUrl::fromPercentEncoding(rawPath);
            request.queryItems = decodeQuery(request.rawQuery);
            for (const auto &[key, value] : std::as_const(request.queryItems))
                request.query.insert(key, value);
            request.time = QDateTime::currentDateTimeUtc();
            request.elapsedMs = state->clock.elapsed();
            request.connectionId = conn->id;

            // HTTP/1.1 connections stay open unless the client asks to close; HTTP/1.0 ones close
            // unless it asks for keep-alive.
            const QByteArray connectionHeader = request.headers.value("connection").toLower();
            const bool keepAlive =
                http10 ? connectionHeader.contains("keep-alive") : !connectionHeader.contains("close");

            // Logged before the answer is chosen, so a handler already finds its own request in
            // the log, and so does a client thread that has received the reply.
            state->record(request);
            const HttpAnswer answer = state->answerFor(request);
            const bool head = request.method == "HEAD";
            if (answer.delayMs > 0) {
                // While busy, readyRead only adds to the buffer, so a later pipelined request
                // cannot overtake the delayed answer. The socket is the timer's context object, so
                // destroying the socket cancels the answer.
                conn->busy = true;
                QTimer::singleShot(answer.delayMs, socket, [socket, state, conn, answer, keepAlive, head] {
                    conn->busy = false;
                    // Requests buffered during the delay may get no further readyRead, so parsing
                    // is resumed here.
                    if (send(socket, answer, keepAlive, head))
                        process(socket, state, conn);
                });
                return;
            }
            if (!send(socket, answer, keepAlive, head))
                return;
        }
    }

    // Writes the answer; false when the connection is being closed.
    static bool send(QTcpSocket *socket, const HttpAnswer &answer, bool keepAlive, bool head)
    {
        // Not a single byte of a response is sent. The false result tells process to stop using
        // the socket.
        if (answer.disconnect) {
            socket->abort();
            socket->deleteLater();
            return false;
        }
        QByteArray out =
            "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reasonPhrase(answer.status) + "\r\n";
        bool hasType = false;
        for (const auto &[name, value] : answer.headers) {
            const QByteArray lower = name.toLower();
            // Both headers are worked out below from the body and the connection state, so values
            // set in the answer are dropped.
            if (lower == "content-length" || lower == "connection")
                continue;
            hasType = hasType || lower == "content-type";
            out += name + ": " + value + "\r\n";
        }
        // Responses with 1xx, 204 and 304 carry no body in HTTP; bytes sent after them would be
        // read as the start of the next response.
        const bool bodyless = answer.status == 204 || answer.status == 304 || answer.status < 200;
        if (!bodyless) {
            if (!hasType && !answer.body.isEmpty())
                out += "Content-Type: application/octet-stream\r\n";
            // Gives the full size even for HEAD or a cut answer. A 1000-byte body with cutAfter
            // 100 announces 1000 bytes and delivers 100, which the client sees as a broken
            // transfer.
            out += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
        }
        out += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
        if (!bodyless && !head)
            out += answer.cutAfter < 0 ? answer.body : answer.body.left(answer.cutAfter);
        socket->write(out);
        // A cut answer closes the connection even under keep-alive, or the client would go on
        // waiting for the missing bytes. disconnectFromHost sends what is still queued before
        // closing.
        if (!keepAlive || answer.cutAfter >= 0) {
            socket->disconnectFromHost();
            return false;
        }
        return true;
    }

    // Always closes, since after a request that cannot be parsed the start of the next one is
    // unknown. These requests never reach the log or the routes.
    static void fail(QTcpSocket *socket, int status)
    {
        send(socket, HttpAnswer::plain(status, reasonPhrase(status)), false, false);
    }
};

} // namespace

// ---- HttpAnswer ----

HttpAnswer HttpAnswer::json(const QJsonValue &value, int status, const HttpHeaders &headers)
{
    return json(jsonBytes(value), status, headers);
}

HttpAnswer HttpAnswer::json(const QByteArray &jsonText, int status, const HttpHeaders &headers)
{
    HttpAnswer a;
    a.status = status;
    a.headers = headers;
    a.headers.prepend({"Content-Type", "application/json;charset=utf-8"});
    a.body = jsonText;
    return a;
}

HttpAnswer HttpAnswer::bytes(const QByteArray &data, const QByteArray &contentType, int status,
                             const HttpHeaders &headers)
{
    HttpAnswer a;
    a.status = status;
    a.headers = headers;
    a.headers.prepend({"Content-Type", contentType});
    a.body = data;
    return a;
}

HttpAnswer HttpAnswer::plain(int status, const QByteArray &body, const HttpHeaders &headers)
{
    HttpAnswer a;
    a.status = status;
    a.headers = headers;
    // An empty body gets no content type.
    if (!body.isEmpty())
        a.headers.prepend({"Content-Type", "text/plain;charset=utf-8"});
    a.body = body;
    return a;
}

// send checks this flag before anything else, so status, headers and body are ignored. A delay set
// on the answer is still waited out first.
HttpAnswer HttpAnswer::dropped()
{
    HttpAnswer a;
    a.disconnect = true;
    return a;
}

// ---- RecordedRequest ----

QByteArray RecordedRequest::header(const QByteArray &name) const
{
    return headers.value(name.toLower());
}

bool RecordedRequest::hasHeader(const QByteArray &name) const
{
    return headers.contains(name.toLower());
}

// Decodes the body whatever its content type. The last of several equal keys wins: "a=1&a=2" gives
// "2".
QMap<QString, QString> RecordedRequest::form() const
{
    QMap<QString, QString> values;
    for (const auto &[key, value] : decodeQuery(body))
        values.insert(key, value);
    return values;
}

QJsonValue RecordedRequest::json() const
{
    const QByteArray trimmed = body.trimmed();
    QJsonParseError error;
    // The brackets let a bare scalar such as 5 parse. They would also let "1,2" through as two
    // elements, hence the check for exactly one. An empty or malformed body gives Undefined, which
    // differs from a JSON null.
    const QJsonDocument doc = QJsonDocument::fromJson("[" + trimmed + "]", &error);
    if (trimmed.isEmpty() || error.error != QJsonParseError::NoError || doc.array().size() != 1)
        return QJsonValue(QJsonValue::Undefined);
    return doc.array().at(0);
}

// ---- FakeHttpServer ----

FakeHttpServer::FakeHttpServer() : m_state(std::make_shared<State>())
{
    m_state->clock.start();
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("FakeHttpServer"));
    m_thread->start();
    // Created without a parent, because an object with a parent cannot be moved to another thread.
    m_server = new QTcpServer;
    m_server->moveToThread(m_thread);
    // Listening has to start on the thread that will serve the sockets. The call blocks until that
    // is done, so the port is settled before the constructor returns and can then be read without
    // a lock.
    QMetaObject::invokeMethod(
        m_server,
        [this] {
            auto state = m_state;
            QTcpServer *server = m_server;
            QObject::connect(server, &QTcpServer::newConnection, server, [server, state] {
                // One signal may stand for several waiting connections, so the queue is emptied
                // each time.
                while (QTcpSocket *socket = server->nextPendingConnection())
                    ConnectionHandler::attach(socket, state);
            });
            server->setMaxPendingConnections(128);
            // Port 0 lets the system pick a free port, so several servers can run side by side.
            if (server->listen(QHostAddress::LocalHost, 0))
                m_port = server->serverPort();
            else
                qWarning("FakeHttpServer: cannot listen: %s", qPrintable(server->errorString()));
        },
        Qt::BlockingQueuedConnection);
}

FakeHttpServer::~FakeHttpServer()
{
    // The server must be deleted on its own thread while that thread's event loop still runs, so
    // this comes before quit(). The thread object may be deleted only after wait() has returned.
    // Destroying the server from inside a handler would deadlock, as the call would wait for its
    // own thread.
    QTcpServer *server = m_server;
    // The server owns its accepted sockets, so this also drops every connection and pending delay.
    QMetaObject::invokeMethod(
        server, [server] { delete server; }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

bool FakeHttpServer::isListening() const
{
    return m_port != 0;
}

quint16 FakeHttpServer::port() const
{
    return m_port;
}

QUrl FakeHttpServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

// Accepts the path with or without its leading slash: "movie?x=1" and "/movie?x=1" give the same
// URL.
QUrl FakeHttpServer::url(const QString &pathAndQuery) const
{
    QString p = pathAndQuery;
    if (!p.startsWith(u'/'))
        p.prepend(u'/');
    return QUrl(baseUrl().toString() + p);
}

// A sequence of one, so the same answer is given every time.
void FakeHttpServer::addRoute(const QByteArray &method, const QString &path, const HttpAnswer &answer)
{
    addSequence(method, path, {answer});
}

void FakeHttpServer::addSequence(const QByteArray &method, const QString &path,
                                 const QList<HttpAnswer> &answers)
{
    Route r;
    r.method = method;
    r.path = path;
    // Keeps the list non-empty, which answerFor needs when it clamps the index.
    r.answers = answers.isEmpty() ? QList<HttpAnswer>{notFoundAnswer()} : answers;
    m_state->putRoute(std::move(r));
}

// The handler runs on the server thread, so data it shares with the test thread needs its own
// locking, and other connections wait until it returns.
void FakeHttpServer::addHandler(const QByteArray &method, const QString &path, const HttpHandler &handler)
{
    Route r;
    r.method = method;
    r.path = path;
    r.handler = handler;
    m_state->putRoute(std::move(r));
}

void FakeHttpServer::addJson(const QString &path, const QJsonValue &value, int status,
                             const HttpHeaders &headers)
{
    // The empty method makes the route answer any method.
    addRoute({}, path, HttpAnswer::json(value, status, headers));
}

void FakeHttpServer::addJson(const QString &path, const QByteArray &jsonText, int status,
                             const HttpHeaders &headers)
{
    addRoute({}, path, HttpAnswer::json(jsonText, status, headers));
}

void FakeHttpServer::addBytes(const QString &path, const QByteArray &data, const QByteArray &contentType,
                              int status)
{
    addRoute({}, path, HttpAnswer::bytes(data, contentType, status));
}

// The file is read once, at registration; later changes to it are not served. If it cannot be
// opened, no route is added and an earlier one for the path stays.
bool FakeHttpServer::addFile(const QString &path, const QString &filePath, const QByteArray &contentType)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("FakeHttpServer: cannot read %s", qPrintable(filePath));
        return false;
    }
    const QByteArray data = file.readAll();
    QByteArray type = contentType;
    if (type.isEmpty())
        type = QMimeDatabase().mimeTypeForFileNameAndData(filePath, data).name().toUtf8();
    addBytes(path, data, type);
    return true;
}

bool FakeHttpServer::removeRoute(const QByteArray &method, const QString &path)
{
    const QByteArray m = normalizedMethod(method);
    QMutexLocker lock(&m_state->mutex);
    return m_state->routes.removeIf([&](const Route &r) { return r.method == m && r.path == path; }) > 0;
}

void FakeHttpServer::setDefaultAnswer(const HttpAnswer &answer)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->defaultAnswer = answer;
}

// Serves as the initial default, as the default after clearRoutes, and in place of an empty
// sequence.
HttpAnswer FakeHttpServer::notFoundAnswer()
{
    return HttpAnswer::json(
        QByteArray(R"({"success":false,"status_code":34,)"
                   R"("status_message":"The resource you requested could not be found."})"),
        404, {});
}

QList<RecordedRequest> FakeHttpServer::requests() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->log;
}

// A plain prefix test, where a star has no special meaning: "/movie/1" also selects "/movie/12".
// requestCount(path) differs, taking an exact path or a pattern.
QList<RecordedRequest> FakeHttpServer::requests(const QString &pathPrefix) const
{
    QMutexLocker lock(&m_state->mutex);
    QList<RecordedRequest> out;
    for (const RecordedRequest &r : std::as_const(m_state->log))
        if (r.path.startsWith(pathPrefix))
            out.append(r);
    return out;
}

int FakeHttpServer::requestCount() const
{
    QMutexLocker lock(&m_state->mutex);
    return int(m_state->log.size());
}

int FakeHttpServer::requestCount(const QString &path) const
{
    QMutexLocker lock(&m_state->mutex);
    return int(std::count_if(m_state->log.cbegin(), m_state->log.cend(),
                             [&](const RecordedRequest &r) { return pathMatches(path, r.path); }));
}

// Gives a default-constructed request when nothing has been logged.
RecordedRequest FakeHttpServer::lastRequest() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->log.isEmpty() ? RecordedRequest() : m_state->log.constLast();
}

bool FakeHttpServer::waitForRequests(int n, int timeoutMs) const
{
    // Every path starts with the empty prefix, so all requests count.
    return waitForRequests(QString(), n, timeoutMs);
}

bool FakeHttpServer::waitForRequests(const QString &pathPrefix, int n, int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    // Must be called with the mutex held, as it walks the shared log.
    auto count = [&] {
        return std::count_if(m_state->log.cbegin(), m_state->log.cend(),
                             [&](const RecordedRequest &r) { return r.path.startsWith(pathPrefix); });
    };
    // Only pump events where a loop can run them (the calling thread may be a plain worker).
    const bool pump = QCoreApplication::instance() && QThread::currentThread()->eventDispatcher();
    // The count is checked before the deadline, so a condition already met succeeds even with a
    // timeout of 0. Sleeping in slices of at most 5 ms lets the caller's own events run in
    // between; a client living on this thread could not send its request otherwise. The lock is
    // dropped before events are processed, since their handlers may call back into the server.
    for (;;) {
        {
            QMutexLocker lock(&m_state->mutex);
            if (count() >= n)
                return true;
            if (deadline.hasExpired())
                return false;
            const qint64 remaining = deadline.remainingTime(); // -1: no deadline
            m_state->logged.wait(&m_state->mutex, remaining < 0 ? 5 : std::min<qint64>(5, remaining));
            // Counted again after the sleep, so a request that arrived in the last slice returns
            // at once.
            if (count() >= n)
                return true;
        }
        if (pump)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// Forgets logged requests only; routes and the positions of their sequences stay.
void FakeHttpServer::clear()
{
    QMutexLocker lock(&m_state->mutex);
    m_state->log.clear();
}

void FakeHttpServer::clearRoutes()
{
    QMutexLocker lock(&m_state->mutex);
    m_state->routes.clear();
    m_state->defaultAnswer = notFoundAnswer();
}

// The clock and the connection numbers are not restarted, and open connections stay open.
void FakeHttpServer::reset()
{
    clearRoutes();
    clear();
}

// The server keeps listening, so clients can connect again. Deleting a socket also cancels its
// delayed answer. Like the destructor, this must not be called from a handler, because it blocks
// until the server thread has run it.
void FakeHttpServer::closeConnections()
{
    QTcpServer *server = m_server;
    QMetaObject::invokeMethod(
        server,
        [server] {
            const auto sockets = server->findChildren<QTcpSocket *>();
            for (QTcpSocket *s : sockets) {
                s->abort();
                delete s;
            }
        },
        Qt::BlockingQueuedConnection);
}

} // namespace testsupport
