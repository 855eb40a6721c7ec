#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>

class QTemporaryDir;

namespace testsupport {

// A fresh home folder for one test: HOME and the XDG folders point under a new temporary folder,
// QStandardPaths resolves them for real (test mode off) and QSettings writes there. Everything is
// restored, and the folder removed, on destruction. Not thread-safe: create it on the main thread
// before anything else reads the environment. Nesting works in LIFO order. Every web service host
// falls back to a local port that refuses, so a test reaches only the fakes it sets.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome &) = delete;
    TempHome &operator=(const TempHome &) = delete;

    bool isValid() const;
    QString home() const;       // HOME
    QString configDir() const;  // XDG_CONFIG_HOME = HOME/.config (QSettings' user scope)
    QString dataDir() const;    // XDG_DATA_HOME   = HOME/.local/share
    QString cacheDir() const;   // XDG_CACHE_HOME  = HOME/.cache
    QString runtimeDir() const; // XDG_RUNTIME_DIR = <temporary folder>/runtime, mode 0700
    QString filePath(const QString &relativeToHome) const;

private:
    struct Saved {
        QByteArray name;
        QByteArray value;
        bool wasSet = false;
    };
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_home, m_config, m_data, m_cache, m_runtime;
    QList<Saved> m_savedEnv;
    QString m_savedSettingsPath;
    bool m_savedTestMode = false;
};

} // namespace testsupport
