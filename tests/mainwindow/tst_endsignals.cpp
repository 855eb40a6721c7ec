// The built program, ended by a signal as a session's log-out or `kill` ends it: it quits as its
// Quit command does, with exit status 0, its catalog closed (no write-ahead log left), its lock
// released and its window's frame kept.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>

class TestEndSignals : public QObject {
    Q_OBJECT

private slots:
    void endsAsQuitDoes_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }

    void endsAsQuitDoes()
    {
        QFETCH(int, signal);
        const QString program = qEnvironmentVariable("CINETROVE_PROGRAM");
        QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(program));
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString runtime = home.filePath(QStringLiteral("runtime"));
        QVERIFY(QDir().mkpath(runtime));
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral(".cache")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // No session bus: the data folder's lock alone keeps the program single.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=") + home.filePath(QStringLiteral("no-bus")));
        QProcess process;
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(program);
        QVERIFY(process.waitForStarted());

        const QString data = home.filePath(QStringLiteral(".local/share/quillfen.Cinetrove/"));
        const QString lock = data + QStringLiteral("Cinetrove.lock");
        const QString store = data + QStringLiteral("Cinetrove.db3");
        // Up: the lock taken, the catalog open with its write-ahead log, the window shown.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(lock) && QFile::exists(store + QStringLiteral("-wal")), 30000);
        QTest::qWait(500);
        QCOMPARE(process.state(), QProcess::Running);

        QCOMPARE(::kill(pid_t(process.processId()), signal), 0);
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        QVERIFY(!QFile::exists(lock));
        QVERIFY(QFile::exists(store));
        QVERIFY(!QFile::exists(store + QStringLiteral("-wal")));
        QVERIFY(!QFile::exists(store + QStringLiteral("-shm")));
        QFile settings(home.filePath(QStringLiteral(".config/quillfen/Cinetrove.conf")));
        QVERIFY(settings.open(QIODevice::ReadOnly));
        QVERIFY(settings.readAll().contains("mainWindowFrame="));
    }
};

QTEST_GUILESS_MAIN(TestEndSignals)
#include "tst_endsignals.moc"
