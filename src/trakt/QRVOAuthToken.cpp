/*
 * Builds the token, tells whether it has run out and converts it to and from the JSON kept in the
 * keychain. Decoding goes through the constructor too, which drops the refresh token and expiry
 * when there is no access token.
 */
#include "trakt/QRVOAuthToken.h"

#include <QJsonDocument>
#include <QJsonObject>

QRVOAuthToken::QRVOAuthToken(const QString &accessToken, const QString &refreshToken,
                             const QDateTime &expiresAt)
{
    if (accessToken.isEmpty())
        return;
    m_accessToken = accessToken;
    m_refreshToken = refreshToken;
    m_expiresAt = expiresAt.isValid() ? expiresAt.toUTC() : QDateTime();
}

bool QRVOAuthToken::hasExpired() const
{
    // doesExpire comes first because Qt orders an invalid QDateTime before any valid one, which
    // would count as expired.
    return doesExpire() && m_expiresAt < QDateTime::currentDateTimeUtc();
}

QByteArray QRVOAuthToken::archivedData() const
{
    QJsonObject o;
    o.insert(QLatin1String("accessToken"), m_accessToken);
    o.insert(QLatin1String("refreshToken"),
             m_refreshToken.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(m_refreshToken));
    o.insert(QLatin1String("expiresAt"), m_expiresAt.isValid()
                                             ? QJsonValue(double(m_expiresAt.toMSecsSinceEpoch()))
                                             : QJsonValue(QJsonValue::Null));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QRVOAuthToken QRVOAuthToken::fromArchivedData(const QByteArray &data)
{
    // Bytes that are not a JSON object give an empty object here, so the lookups find nothing and
    // the result is a null token.
    const QJsonObject o = QJsonDocument::fromJson(data).object();
    const QJsonValue expires = o.value(QLatin1String("expiresAt"));
    return QRVOAuthToken(
        o.value(QLatin1String("accessToken")).toString(), o.value(QLatin1String("refreshToken")).toString(),
        expires.isDouble() ? QDateTime::fromMSecsSinceEpoch(qint64(expires.toDouble()), Qt::UTC)
                           : QDateTime());
}
