#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// The Trakt OAuth 2 token: a value. A default-made token is null (no access token). Its text never
// goes to a log line.
class QRVOAuthToken {
public:
    QRVOAuthToken() = default;
    // A null token when accessToken is empty.
    QRVOAuthToken(const QString &accessToken, const QString &refreshToken, const QDateTime &expiresAt);

    bool isNull() const { return m_accessToken.isEmpty(); }
    const QString &accessToken() const { return m_accessToken; }
    const QString &refreshToken() const { return m_refreshToken; } // may be empty
    const QDateTime &expiresAt() const { return m_expiresAt; }     // invalid: never expires

    bool doesExpire() const { return m_expiresAt.isValid(); }
    // A token without an expiry date never expires.
    bool hasExpired() const;

    // The keychain item's data: a JSON object with "accessToken", "refreshToken" and "expiresAt"
    // (milliseconds since the epoch, UTC). Decoding data without an access token gives a null token.
    QByteArray archivedData() const;
    static QRVOAuthToken fromArchivedData(const QByteArray &data);

    friend bool operator==(const QRVOAuthToken &a, const QRVOAuthToken &b)
    {
        return a.m_accessToken == b.m_accessToken && a.m_refreshToken == b.m_refreshToken &&
               a.m_expiresAt == b.m_expiresAt;
    }

private:
    QString m_accessToken;
    QString m_refreshToken;
    QDateTime m_expiresAt;
};
