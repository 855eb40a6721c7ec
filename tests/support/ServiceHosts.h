#pragma once

#include <QStringList>

namespace testsupport {

class FakeHttpServer;

// The user defaults that name a web service's host: TMDb's API and images, the fan-art service,
// Trakt and its sign-in.
QStringList serviceHostKeys();

// What the program takes for one of those keys or for "tmdbApiKey": the user default when one is
// set, the build-time value otherwise.
QString serviceValue(const QString &key);

// Every web service at `server`, and a TMDb key of the right form: nothing leaves the machine.
void serveEveryServiceFrom(const FakeHttpServer &server);

} // namespace testsupport
