#pragma once

#include <QString>

namespace testsupport {

class FakeHttpServer;

// Points the program's TMDb requests, those of the API and those of the pictures, at `server`,
// asked with `apiKey`.
void serveTmdbFrom(const FakeHttpServer &server, const QString &apiKey);

} // namespace testsupport
