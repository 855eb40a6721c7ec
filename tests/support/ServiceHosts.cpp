#include "ServiceHosts.h"

#include "FakeHttpServer.h"
#include "platform/UserDefaults.h"

namespace testsupport {

QStringList serviceHostKeys()
{
    return {QStringLiteral("tmdbApiHost"), QStringLiteral("tmdbImageHost"), QStringLiteral("fanartApiHost"),
            QStringLiteral("traktApiHost"), QStringLiteral("traktSignInHost")};
}

void serveEveryServiceFrom(const FakeHttpServer &server)
{
    UserDefaults *defaults = UserDefaults::standard();
    for (const QString &key : serviceHostKeys())
        defaults->setObject(key, server.baseUrl().toString());
    defaults->setObject(QStringLiteral("tmdbApiKey"), QStringLiteral("0123456789abcdef0123456789abcdef"));
}

} // namespace testsupport
