#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

// The answer to one HTTP request.
struct UrlResponse {
    int status = 0;                               // HTTP status; 0 when no answer arrived
    QList<QPair<QByteArray, QByteArray>> headers; // as received, in order
    QByteArray body;
    QString error; // empty on a transport-level success (any HTTP status counts as an answer)
    QUrl url;      // the final URL (after redirects)

    // Header value by case-insensitive name; empty when missing. Repeated headers are joined by ", ".
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
    // An answer arrived (no transport error).
    bool ok() const { return error.isEmpty(); }
};
