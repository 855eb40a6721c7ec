#pragma once

#include <QStringList>

namespace testsupport {

class FakeHttpServer;

// The user defaults that name a web service's host: TMDb's API and images, the fan-art service,
// Trakt and its sign-in.
QStringList serviceHostKeys();

// Every web service at `server`, and a TMDb key of the right form: nothing leaves the machine.
void serveEveryServiceFrom(const FakeHttpServer &server);

} // namespace testsupport
