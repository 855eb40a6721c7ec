#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QJsonValue;
class QThread;
class QTcpServer;

namespace testsupport {

// Header name/value pairs in the order they are sent; duplicates allowed.
using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// One scripted answer.
struct HttpAnswer {
    int status = 200;
    HttpHeaders headers; // Content-Length and Connection are added by the server
    QByteArray body;
    int delayMs = 0; // wait this long before answering; other connections are served meanwhile
    // Close the connection without answering (a network failure). QNetworkAccessManager resends an
    // idempotent request (GET, PUT, DELETE) once on its own after such a close, so script two drops
    // for such a caller to see an error; UrlSession never resends a POST.
    bool disconnect = false;
    // Send the head and only this many bytes of the body, then close the connection (the
    // Content-Length still names the whole body); -1 sends it all.
    qsizetype cutAfter = -1;

    static HttpAnswer json(const QJsonValue &value, int status = 200,
                           const HttpHeaders &headers = {{"X-RateLimit-Remaining", "40"}});
    static HttpAnswer json(const QByteArray &jsonText, int status = 200,
                           const HttpHeaders &headers = {{"X-RateLimit-Remaining", "40"}});
    static HttpAnswer bytes(const QByteArray &data, const QByteArray &contentType, int status = 200,
                            const HttpHeaders &headers = {});
    static HttpAnswer plain(int status, const QByteArray &body = {}, const HttpHeaders &headers = {});
    static HttpAnswer dropped(); // disconnect = true
    HttpAnswer cutShort(qsizetype bytes) const
    {
        HttpAnswer a = *this;
        a.cutAfter = bytes;
        return a;
    }
    HttpAnswer withDelay(int ms) const
    {
        HttpAnswer a = *this;
        a.delayMs = ms;
        return a;
    }
};

// One request as the server received it.
struct RecordedRequest {
    QByteArray method;                         // "GET", "POST", ...
    QString path;                              // percent-decoded path, without the query
    QByteArray target;                         // request target exactly as sent (raw path + "?" + raw query)
    QByteArray rawQuery;                       // as sent, without "?"
    QList<QPair<QString, QString>> queryItems; // decoded ("+" is a space, %2B is "+"), in order
    QMap<QString, QString> query;              // decoded; a repeated key keeps its last value
    QMap<QByteArray, QByteArray> headers;      // names lower-cased; repeated headers joined with ", "
    QByteArray body;                           // read fully by Content-Length
    QDateTime time;                            // UTC, when the request was complete
    qint64 elapsedMs = 0;                      // since the server started (monotonic)
    int connectionId = 0;                      // same id = same TCP connection (keep-alive)

    QByteArray header(const QByteArray &name) const; // case-insensitive; empty if absent
    bool hasHeader(const QByteArray &name) const;
    QString queryValue(const QString &key) const { return query.value(key); }
    bool hasQuery(const QString &key) const { return query.contains(key); }
    QMap<QString, QString> form() const; // body decoded as application/x-www-form-urlencoded
    QJsonValue json() const;             // body parsed as JSON; undefined if it is not JSON
};

using HttpHandler = std::function<HttpAnswer(const RecordedRequest &)>;

// HTTP/1.1 server on 127.0.0.1 at a free port, serving scripted answers from its own thread, so a
// test may block its own thread and code may call from any thread. All methods are thread-safe.
//
// Routes are chosen by method and path: a method of "" or "*" matches any method. A path is either
// exact ("/3/movie/550") or a pattern: a "*" at the end matches any rest (including "/"), a "*"
// elsewhere matches within one segment ("/3/movie/*/images"). Exact routes win over patterns;
// among patterns the one with more literal characters wins, then the one added last; a method-specific
// route wins over an any-method one of the same path. Adding the same method and path again replaces
// the route. An unknown route gets the default answer: 404 with a JSON body.
class FakeHttpServer {
public:
    FakeHttpServer();
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer &) = delete;
    FakeHttpServer &operator=(const FakeHttpServer &) = delete;

    bool isListening() const;
    quint16 port() const;
    QUrl baseUrl() const;                        // "http://127.0.0.1:<port>"
    QUrl url(const QString &pathAndQuery) const; // baseUrl + "/3/movie/550?language=en"

    // Scripted answers. A sequence answers one request per entry; the last entry repeats.
    void addRoute(const QByteArray &method, const QString &path, const HttpAnswer &answer);
    void addSequence(const QByteArray &method, const QString &path, const QList<HttpAnswer> &answers);
    // Computes each answer; runs on the server thread, must not block for long.
    void addHandler(const QByteArray &method, const QString &path, const HttpHandler &handler);

    // Conveniences; these match any method.
    void addJson(const QString &path, const QJsonValue &value, int status = 200,
                 const HttpHeaders &headers = {{"X-RateLimit-Remaining", "40"}});
    void addJson(const QString &path, const QByteArray &jsonText, int status = 200,
                 const HttpHeaders &headers = {{"X-RateLimit-Remaining", "40"}});
    void addBytes(const QString &path, const QByteArray &data, const QByteArray &contentType,
                  int status = 200);
    // Reads the file now; the content type is guessed from its name and content when empty.
    bool addFile(const QString &path, const QString &filePath, const QByteArray &contentType = {});

    bool removeRoute(const QByteArray &method, const QString &path);
    void setDefaultAnswer(const HttpAnswer &answer); // for unknown routes
    static HttpAnswer notFoundAnswer();              // the built-in default

    // The request log, oldest first.
    QList<RecordedRequest> requests() const;
    QList<RecordedRequest> requests(const QString &pathPrefix) const; // path starts with the prefix
    // Requests whose path equals `path`, or matches it as a pattern when it holds a "*".
    int requestCount() const;
    int requestCount(const QString &path) const;
    RecordedRequest lastRequest() const; // a default-constructed one when the log is empty
    // Waits until at least n requests (matching the prefix) are logged, processing the calling
    // thread's events meanwhile. A request is logged when it is fully received, before any delay.
    bool waitForRequests(int n, int timeoutMs = 5000) const;
    bool waitForRequests(const QString &pathPrefix, int n, int timeoutMs = 5000) const;

    void clear();            // forgets the logged requests
    void clearRoutes();      // forgets routes and restores the default answer
    void reset();            // both
    void closeConnections(); // drops every open connection (to test reconnecting clients)

    struct State; // internal, shared with the server thread

private:
    std::shared_ptr<State> m_state;
    QThread *m_thread = nullptr;
    QTcpServer *m_server = nullptr;
    quint16 m_port = 0;
};

} // namespace testsupport
