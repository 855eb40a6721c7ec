#include "TempHome.h"

#include "ServiceHosts.h"

#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdlib>

namespace testsupport {

namespace {

// The folders of the homes gone. The process-wide settings object keeps the path of the home it
// was opened in, so a later write can make a removed home's folder again: they are removed once
// more when the process ends.
QStringList &removedRoots()
{
    // Never destroyed: it is read by the exit handler, after static objects are gone.
    static QStringList *roots = new QStringList;
    return *roots;
}

void removeRootsAgain()
{
    for (const QString &root : std::as_const(removedRoots()))
        QDir(root).removeRecursively();
}

} // namespace

TempHome::TempHome() : m_dir(std::make_unique<QTemporaryDir>())
{
    m_savedTestMode = QStandardPaths::isTestModeEnabled();
    // Where QSettings' user scope resolved before, to put it back afterwards.
    m_savedSettingsPath = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (!m_dir->isValid()) {
        qWarning("TempHome: cannot create a temporary folder: %s", qPrintable(m_dir->errorString()));
        return;
    }
    const QString root = QDir(m_dir->path()).canonicalPath();
    m_home = root + QStringLiteral("/home");
    m_config = m_home + QStringLiteral("/.config");
    m_data = m_home + QStringLiteral("/.local/share");
    m_cache = m_home + QStringLiteral("/.cache");
    m_runtime = root + QStringLiteral("/runtime");
    for (const QString &dir : {m_config, m_data, m_cache, m_runtime})
        QDir().mkpath(dir);
    // QStandardPaths refuses a runtime folder that others may read.
    QFile::setPermissions(m_runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QList<QPair<QByteArray, QString>> vars = {
        {"HOME", m_home},
        {"XDG_CONFIG_HOME", m_config},
        {"XDG_DATA_HOME", m_data},
        {"XDG_CACHE_HOME", m_cache},
        {"XDG_RUNTIME_DIR", m_runtime},
    };
    for (const auto &[name, value] : vars) {
        m_savedEnv.append({name, qgetenv(name.constData()), qEnvironmentVariableIsSet(name.constData())});
        qputenv(name.constData(), QFile::encodeName(value));
    }
    QStandardPaths::setTestModeEnabled(false);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_config);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_config);

    // No test reaches a real web service by forgetting its fake: every service host falls back to
    // a local port that refuses. A fake's address, stored as a user default, takes precedence, in
    // whichever order the two are made, and removing it falls back here again. Registered
    // defaults live in memory only and stay for the rest of the process.
    QVariantMap offline;
    for (const QString &key : serviceHostKeys())
        offline.insert(key, QStringLiteral("http://127.0.0.1:9"));
    UserDefaults::standard()->registerDefaults(offline);
}

TempHome::~TempHome()
{
    if (!isValid())
        return;
    for (auto it = m_savedEnv.crbegin(); it != m_savedEnv.crend(); ++it) {
        if (it->wasSet)
            qputenv(it->name.constData(), it->value);
        else
            qunsetenv(it->name.constData());
    }
    QStandardPaths::setTestModeEnabled(m_savedTestMode);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_savedSettingsPath);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_savedSettingsPath);
    static const bool registered = std::atexit(removeRootsAgain) == 0;
    if (registered)
        removedRoots().append(m_dir->path());
}

bool TempHome::isValid() const
{
    return !m_home.isEmpty();
}
QString TempHome::home() const
{
    return m_home;
}
QString TempHome::configDir() const
{
    return m_config;
}
QString TempHome::dataDir() const
{
    return m_data;
}
QString TempHome::cacheDir() const
{
    return m_cache;
}
QString TempHome::runtimeDir() const
{
    return m_runtime;
}

QString TempHome::filePath(const QString &relativeToHome) const
{
    return QDir(m_home).filePath(relativeToHome);
}

} // namespace testsupport
