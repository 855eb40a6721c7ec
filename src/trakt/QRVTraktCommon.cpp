/*
 * Carries the Trakt sign-in: it trades an authorization code or a refresh token for an access
 * token, keeps tokens in the keychain, and builds Trakt requests and errors. Both trades end in
 * exchange, which posts the credentials as JSON and calls the handler with either a token and an
 * empty error, or a null token and an error. Input that cannot be traded is answered through the
 * event loop without a request. Saving is a separate step: a new token is stored only when the
 * caller passes it to saveAccessToken.
 */
#include "trakt/QRVTraktCommon.h"

#include "platform/Keychain.h"
#include "platform/ServiceConfig.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace {

const QString kDomain = QStringLiteral("quillfen.cinetrove");
// Errors from makeError share this code and kDomain, so only their text tells them apart;
// transportError and unansweredChangeError use a network domain and -1 instead.
constexpr int kCode = -777;

QRVTraktError makeError(const QString &description, const QString &suggestion = QString())
{
    return QRVTraktError{kDomain, kCode, description, suggestion};
}

QString syncSuggestion()
{
    return QStringLiteral("Try again later or sign out (History > Sign Out from Trakt) and sign in again.");
}

// Answers a token exchange: the handler gets a token, or the error of that exchange.
void exchange(const QString &host, const QJsonObject &body, const QString &statusMessage, QObject *context,
              QRVTraktCommon::TokenHandler handler, UrlTaskList *requests)
{
    UrlRequest request;
    request.url = QUrl(host + QStringLiteral("/oauth/token"));
    request.method = "POST";
    request.headers = {{"Content-Type", "application/json"}};
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    UrlSession *session = UrlSession::shared();
    const UrlSession::TaskId task =
        session->send(request, context, [statusMessage, handler](const UrlResponse &r) {
            if (!r.ok()) {
                handler(QRVOAuthToken(), QRVTraktCommon::transportError(r.error));
                return;
            }
            // An empty body is refused even with status 200, and the message then ends in "status
            // code 200".
            if (r.status != 200 || r.body.isEmpty()) {
                handler(QRVOAuthToken(), makeError(statusMessage.arg(r.status)));
                return;
            }
            // A body that is not a JSON object gives an empty one here and ends at the
            // missing-token error below.
            const QJsonObject o = QJsonDocument::fromJson(r.body).object();
            const QJsonValue expiresIn = o.value(QLatin1String("expires_in"));
            QDateTime expiresAt;
            // expires_in counts seconds from now: 7200 means two hours after the answer is
            // handled. When it is absent, expiresAt stays invalid and the token never expires.
            if (expiresIn.isDouble())
                expiresAt = QDateTime::currentDateTimeUtc().addSecs(qint64(expiresIn.toDouble()));
            const QRVOAuthToken token(o.value(QLatin1String("access_token")).toString(),
                                      o.value(QLatin1String("refresh_token")).toString(), expiresAt);
            if (token.isNull()) {
                handler(token,
                        makeError(QStringLiteral("Error occurred when getting access token, the answer held "
                                                 "no access token")));
                return;
            }
            handler(token, QRVTraktError());
        });
    if (requests)
        requests->add(session, task); // aborted at once when its job was stopped meanwhile
}

} // namespace

QString QRVTraktCommon::clientId()
{
    return ServiceConfig::traktClientId();
}

QString QRVTraktCommon::clientSecret()
{
    return ServiceConfig::traktClientSecret();
}

QString QRVTraktCommon::redirectUri()
{
    return ServiceConfig::traktRedirectUri();
}

// All three settings count, since both token trades send all of them.
bool QRVTraktCommon::isConfigured()
{
    return !clientId().isEmpty() && !clientSecret().isEmpty() && !redirectUri().isEmpty();
}

QRVTraktError QRVTraktCommon::notConfiguredError()
{
    return makeError(QStringLiteral("Trakt is not configured"),
                     QStringLiteral("This copy of Cinetrove has no Trakt client id. Give the settings "
                                    "traktClientId, traktClientSecret and traktRedirectUri to use Trakt."));
}

QString QRVTraktCommon::keychainService()
{
    return QStringLiteral("quillfen.cinetrove");
}

// Together with keychainService this names the stored item. Reading, writing and removing use the
// same pair, so changing either string puts a token stored earlier out of reach.
QString QRVTraktCommon::keychainKey()
{
    return QStringLiteral("Trakt OAuth 2 Access Token");
}

// A failed read and stored data that cannot be decoded both give a null token, so look at the
// error text as well. done is called without a test and must be set.
void QRVTraktCommon::accessToken(QObject *context,
                                 std::function<void(const QRVOAuthToken &, const QString &)> done)
{
    Keychain::current()->read(keychainService(), keychainKey(), context, [done](const KeychainResult &r) {
        done(r.ok() ? QRVOAuthToken::fromArchivedData(r.data) : QRVOAuthToken(), r.error);
    });
}

// A null token is never written: it removes the item instead, which is how deleteAccessToken
// works. done may be empty.
void QRVTraktCommon::saveAccessToken(const QRVOAuthToken &token, QObject *context,
                                     std::function<void(bool, const QString &)> done)
{
    auto finished = [done](const KeychainResult &r) {
        if (done)
            done(r.ok(), r.error);
    };
    if (token.isNull())
        Keychain::current()->remove(keychainService(), keychainKey(), context, finished);
    else
        Keychain::current()->write(keychainService(), keychainKey(), token.archivedData(), context, finished);
}

void QRVTraktCommon::deleteAccessToken(QObject *context, std::function<void(bool, const QString &)> done)
{
    saveAccessToken(QRVOAuthToken(), context, std::move(done));
}

void QRVTraktCommon::accessTokenFromAuthorizationCode(const QUrl &redirectUrl, QObject *context,
                                                      TokenHandler handler)
{
    QStringList codes;
    if (redirectUrl.hasQuery()) {
        // FullyDecoded undoes percent-encoding, so that the JSON body carries the code itself:
        // "a%2Fb" is sent as "a/b".
        for (const auto &item : QUrlQuery(redirectUrl).queryItems(QUrl::FullyDecoded))
            if (item.first == QLatin1String("code"))
                codes << item.second;
    }
    // Exactly one code is needed: with none there is nothing to trade, and with several there is
    // no telling which one counts.
    if (codes.size() != 1) {
        const QRVTraktError error = urlParseError(redirectUrl);
        // Queued, so the handler never runs inside this call and the caller can finish its own
        // setup first. If context is destroyed before then, Qt drops the call.
        QMetaObject::invokeMethod(
            context ? context : QCoreApplication::instance(),
            [handler, error] { handler(QRVOAuthToken(), error); }, Qt::QueuedConnection);
        return;
    }
    const QJsonObject body{{QStringLiteral("code"), codes.first()},
                           {QStringLiteral("client_id"), clientId()},
                           {QStringLiteral("client_secret"), clientSecret()},
                           {QStringLiteral("redirect_uri"), redirectUri()},
                           {QStringLiteral("grant_type"), QStringLiteral("authorization_code")}};
    exchange(
        ServiceConfig::traktApiHost(), body,
        QStringLiteral("Error occurred when getting access token from authorization code, with HTTP status "
                       "code %1"),
        context, std::move(handler), nullptr);
}

void QRVTraktCommon::accessTokenFromRefreshToken(const QString &refreshToken, QObject *context,
                                                 TokenHandler handler, UrlTaskList *requests)
{
    // A token may lack a refresh token, so the empty case is answered here without a request; the
    // error is queued, as for a bad redirect URL.
    if (refreshToken.isEmpty()) {
        QMetaObject::invokeMethod(
            context ? context : QCoreApplication::instance(),
            [handler] {
                handler(QRVOAuthToken(), makeError(QStringLiteral("Cannot refresh access token with empty "
                                                                  "refresh token")));
            },
            Qt::QueuedConnection);
        return;
    }
    const QJsonObject body{{QStringLiteral("refresh_token"), refreshToken},
                           {QStringLiteral("client_id"), clientId()},
                           {QStringLiteral("client_secret"), clientSecret()},
                           {QStringLiteral("redirect_uri"), redirectUri()},
                           {QStringLiteral("grant_type"), QStringLiteral("refresh_token")}};
    exchange(ServiceConfig::traktSignInHost(), body,
             QStringLiteral(
                 "Error occurred when getting access token from refresh token, with HTTP status code %1"),
             context, std::move(handler), requests);
}

// path comes without a leading slash, since one is put in: "sync/history" becomes the host
// followed by "/sync/history". With a null token the Authorization header is left out. The body is
// for the caller to fill.
UrlRequest QRVTraktCommon::mutableRequestForPath(const QString &path, const QRVOAuthToken &token,
                                                 const QByteArray &method)
{
    UrlRequest request;
    request.url = QUrl(ServiceConfig::traktApiHost() + QLatin1Char('/') + path);
    request.method = method;
    if (!token.isNull())
        request.headers.append(
            qMakePair(QByteArray("Authorization"), "Bearer " + token.accessToken().toUtf8()));
    request.headers.append(qMakePair(QByteArray("trakt-api-key"), clientId().toUtf8()));
    request.headers.append(qMakePair(QByteArray("trakt-api-version"), QByteArray("2")));
    request.headers.append(qMakePair(QByteArray("Content-type"), QByteArray("application/json")));
    return request;
}

// The URL can hold a usable code, so it goes into the message only through redactedUrl.
QRVTraktError QRVTraktCommon::urlParseError(const QUrl &url)
{
    return makeError(
        QStringLiteral("Error occurred when getting access token from authorization code, with URL %1")
            .arg(redactedUrl(url)));
}

QRVTraktError QRVTraktCommon::errorWithStatusCode(int statusCode)
{
    return makeError(
        QStringLiteral("Error occurred during sync with Trakt, received HTTP status code %1").arg(statusCode),
        syncSuggestion());
}

QRVTraktError QRVTraktCommon::transportError(const QString &message)
{
    return QRVTraktError{QStringLiteral("cinetrove.network"), -1,
                         QStringLiteral("Could not reach Trakt: %1").arg(message), syncSuggestion()};
}

// Has the same domain and code as transportError, so a test of those two treats both as network
// failures; only the text tells that the change is kept.
QRVTraktError QRVTraktCommon::unansweredChangeError()
{
    return QRVTraktError{QStringLiteral("cinetrove.network"), -1,
                         QStringLiteral("Could not reach Trakt: the connection closed before Trakt answered"),
                         QStringLiteral("The change stays pending and is sent again with the next sync. ") +
                             syncSuggestion()};
}

QRVTraktError QRVTraktCommon::unreadableAnswerError()
{
    return makeError(
        QStringLiteral("Error occurred during sync with Trakt, received an answer that could not "
                       "be read"),
        syncSuggestion());
}

QRVTraktError QRVTraktCommon::saveError(const QString &reason)
{
    return makeError(
        QStringLiteral("The result of the sync with Trakt could not be saved in the catalog: %1").arg(reason),
        QStringLiteral("Nothing of the catalog was lost. Try again later."));
}

QRVTraktError QRVTraktCommon::notSignedInError()
{
    return makeError(QStringLiteral("Not signed in to Trakt"),
                     QStringLiteral("Sign in to Trakt and try again."));
}

QString QRVTraktCommon::jsonStringFromDate(const QDateTime &date)
{
    if (!date.isValid())
        return QString();
    // The quoted 'Z' is plain text in the format, so the conversion to UTC has to come first:
    // 12:00 at +02:00 is written as "10:00:00.000Z".
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

QDateTime QRVTraktCommon::dateFromString(const QJsonValue &value)
{
    if (!value.isString())
        return QDateTime();
    // An offset in the string is honoured and then turned into UTC; Qt reads a string without a
    // zone as local time.
    QDateTime d = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    return d.isValid() ? d.toUTC() : QDateTime();
}

QString QRVTraktCommon::redactedUrl(const QUrl &url)
{
    // Fully encoded, a "&" or "#" inside a value stays "%26" or "%23", so the pattern below stops
    // only at real separators.
    QString text = url.toString(QUrl::FullyEncoded);
    static const QRegularExpression secretItem(
        QStringLiteral("([?&](?:code|state|access_token|refresh_token|client_secret)=)[^&#]*"));
    // "?code=abc&page=2" becomes "?code=internal&page=2": group 1 puts the separator and the name
    // back.
    text.replace(secretItem, QStringLiteral("\\1internal"));
    return text;
}
