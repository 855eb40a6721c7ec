/*
 * Stores one server's base URL as both the API host and the picture host in the standard
 * UserDefaults, with the key beside them, so a single FakeHttpServer gets both kinds of request.
 */
#include "FakeTmdb.h"

#include "FakeHttpServer.h"
#include "platform/UserDefaults.h"

namespace testsupport {

void serveTmdbFrom(const FakeHttpServer &server, const QString &apiKey)
{
    UserDefaults *defaults = UserDefaults::standard();
    defaults->setObject(QStringLiteral("tmdbApiHost"), server.baseUrl().toString());
    defaults->setObject(QStringLiteral("tmdbImageHost"), server.baseUrl().toString());
    defaults->setObject(QStringLiteral("tmdbApiKey"), apiKey);
}

} // namespace testsupport
