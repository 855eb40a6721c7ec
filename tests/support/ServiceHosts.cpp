/*
 * Maps the names of service settings to the ServiceConfig getters that read them, and points all
 * the hosts at one fake server. The key list drives the redirect, so a new host needs an entry
 * both there and in the getter table.
 */
#include "ServiceHosts.h"

#include "FakeHttpServer.h"
#include "platform/ServiceConfig.h"
#include "platform/UserDefaults.h"

#include <QHash>

namespace testsupport {

QStringList serviceHostKeys()
{
    return {QStringLiteral("tmdbApiHost"), QStringLiteral("tmdbImageHost"), QStringLiteral("fanartApiHost"),
            QStringLiteral("traktApiHost"), QStringLiteral("traktSignInHost")};
}

QString serviceValue(const QString &key)
{
    // Holds function pointers, not values, so each call asks ServiceConfig again although the
    // table is built once.
    static const QHash<QString, QString (*)()> getters{
        {QStringLiteral("tmdbApiHost"), &ServiceConfig::tmdbApiHost},
        {QStringLiteral("tmdbImageHost"), &ServiceConfig::tmdbImageHost},
        {QStringLiteral("fanartApiHost"), &ServiceConfig::fanartApiHost},
        {QStringLiteral("traktApiHost"), &ServiceConfig::traktApiHost},
        {QStringLiteral("traktSignInHost"), &ServiceConfig::traktSignInHost},
        {QStringLiteral("tmdbApiKey"), &ServiceConfig::tmdbApiKey},
    };
    // An unknown key yields a null pointer, and so an empty string.
    const auto getter = getters.value(key);
    return getter ? getter() : QString();
}

void serveEveryServiceFrom(const FakeHttpServer &server)
{
    UserDefaults *defaults = UserDefaults::standard();
    for (const QString &key : serviceHostKeys())
        defaults->setObject(key, server.baseUrl().toString());
    defaults->setObject(QStringLiteral("tmdbApiKey"), QStringLiteral("0123456789abcdef0123456789abcdef"));
}

} // namespace testsupport
