#pragma once

#include "platform/UrlSession.h"
#include "trakt/QRVOAuthToken.h"

#include <QDateTime>
#include <QString>

#include <functional>

class QJsonValue;
class QObject;
class QUrl;

// An error of the Trakt side as the user reads it. Its texts never hold a token, a secret or an
// authorization code.
struct QRVTraktError {
    QString domain;
    int code = 0;
    QString localizedDescription;
    QString localizedRecoverySuggestion;
    bool isNull() const { return code == 0 && localizedDescription.isEmpty(); }
};

// What every part of the Trakt synchronisation shares: the OAuth client data, the token's keychain
// item, the two token exchanges, the builder of API requests, Trakt's date text and the errors.
// Static members only; every member may be called from any thread.
class QRVTraktCommon {
public:
    using TokenHandler = std::function<void(const QRVOAuthToken &token, const QRVTraktError &error)>;

    static QString clientId();
    static QString clientSecret();
    static QString redirectUri();
    // Whether this build (or the user defaults) give a client id and secret.
    static bool isConfigured();
    // "Trakt is not configured" with its explanation.
    static QRVTraktError notConfiguredError();

    // The keychain item: service "quillfen.cinetrove", key "Trakt OAuth 2 Access Token". Every call
    // answers later on the thread of `context` (null: the main thread).
    static QString keychainService();
    static QString keychainKey();
    // The stored token; a null token when there is none or the keychain failed (`error` then says why).
    static void accessToken(QObject *context,
                            std::function<void(const QRVOAuthToken &, const QString &error)> done);
    // Replaces the stored token (a null token only deletes); `done` learns whether it was stored.
    static void saveAccessToken(const QRVOAuthToken &token, QObject *context,
                                std::function<void(bool saved, const QString &error)> done);
    // Deletes the stored token; true when the item is gone (also when there was none).
    static void deleteAccessToken(QObject *context,
                                  std::function<void(bool deleted, const QString &error)> done);

    // The exchanges; `handler` runs once on the thread of `context` (null: the main thread) with a
    // token and a null error, or a null token and the error. A refresh's request joins `requests`
    // when given, so the stop of the job that asked for it aborts it at once (the handler then gets
    // the transport error).
    static void accessTokenFromAuthorizationCode(const QUrl &redirectUrl, QObject *context,
                                                 TokenHandler handler);
    static void accessTokenFromRefreshToken(const QString &refreshToken, QObject *context,
                                            TokenHandler handler, UrlTaskList *requests = nullptr);

    // An API request: the API host, "/", the path; headers Authorization (with a token only),
    // trakt-api-key, trakt-api-version and Content-type.
    static UrlRequest mutableRequestForPath(const QString &path, const QRVOAuthToken &token,
                                            const QByteArray &method);

    static QRVTraktError urlParseError(const QUrl &url);
    static QRVTraktError errorWithStatusCode(int statusCode);
    // A transport failure of a sync request (the error text of the network layer).
    static QRVTraktError transportError(const QString &message);
    // A request that changes something on Trakt whose connection closed before Trakt answered.
    static QRVTraktError unansweredChangeError();
    // A success answer whose body is not what the request expects.
    static QRVTraktError unreadableAnswerError();
    // A sync result that could not be written to the catalog.
    static QRVTraktError saveError(const QString &reason);
    // A sync that could not start because no token is at hand.
    static QRVTraktError notSignedInError();

    // Trakt's date text "yyyy-MM-ddTHH:mm:ss.zzzZ" in UTC; null for an invalid date.
    static QString jsonStringFromDate(const QDateTime &date);
    // A date from a JSON value: invalid for null, a missing value or text that does not parse.
    static QDateTime dateFromString(const QJsonValue &value);

    // The log form of an address: query values of "code", "state" and secrets replaced.
    static QString redactedUrl(const QUrl &url);
};
