/*
 * Starts the test program a second time under dbus-run-session, with its environment pointed at a
 * temporary home. The marker variable decides the role: unset or empty means parent, which waits
 * for the child and passes on its exit code; otherwise the caller carries on with its tests.
 */
#include "tests/support/PrivateSessionBus.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace testsupport {

std::optional<int> rerunInPrivateSessionBus(int argc, char **argv, const char *marker, const QString &prelude)
{
    if (!qEnvironmentVariableIsEmpty(marker))
        return std::nullopt;
    // Must outlive the child: the folder is removed when this function returns.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    QDir(home.path()).mkpath(QStringLiteral(".local/share"));
    QDir(home.path()).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // After sh -c, the first word following the script becomes $0 and the rest "$@", so arguments
    // with spaces arrive whole. With a prelude, && keeps the tests from starting when it fails.
    const QString start = prelude.isEmpty() ? QStringLiteral("exec \"$0\" \"$@\"")
                                            : prelude + QStringLiteral(" && exec \"$0\" \"$@\"");
    QStringList args{QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), start,
                     QString::fromLocal8Bit(argv[0])};
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(marker), QStringLiteral("1"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QStringLiteral("dbus-run-session"), args);
    if (!child.waitForStarted(10000)) {
        fprintf(stderr, "dbus-run-session could not be started\n");
        return 1;
    }
    child.waitForFinished(-1);
    // A crashed child has no usable exit code, so it counts as failure 1.
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : 1;
}

} // namespace testsupport
