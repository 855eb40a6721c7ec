#pragma once

#include <QString>

// How the status line tells a wait a web service asked for (an answer 429 with Retry-After).
namespace waittext {

// "1 second", "30 seconds", "5 minutes", "2 hours".
QString duration(qint64 seconds);
// "<service> asked to wait 30 seconds", "<service> asked to wait 1 hour: waiting 5 minutes".
QString rateLimit(const QString &service, qint64 askedSeconds, int waitSeconds);

} // namespace waittext
