// One running process per session and per data folder, tested with real processes: this
// executable, started again with "--claim", is the later launch. The test runs inside a session
// bus of its own, so it never meets the user's.
#include "platform/SingleInstance.h"
#include "tests/support/PrivateSessionBus.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <signal.h>
#include <unistd.h>

// Lets a Claim travel in a QVariant, which the claim column of the test table needs.
Q_DECLARE_METATYPE(SingleInstance::Claim)

namespace {

// An address where no bus listens: a launch given it has only the lock file to go by.
const char *const NoBus = "unix:path=/nonexistent/cinetrove-test-bus";

// A later launch: claims with the given name and lock; "hold" keeps a first claim until killed.
int claimAsLaterLaunch(const QString &busName, const QString &lockPath, bool hold)
{
    SingleInstance instance(busName, lockPath);
    const SingleInstance::Claim claim = instance.claim();
    if (hold && claim == SingleInstance::Claim::First) {
        // The parent waits for this line, so it is printed only once the claim is held. Output to
        // a pipe is buffered, and without the flush the line would stay in this process.
        printf("holding\n");
        fflush(stdout);
        // Keeps instance alive, and with it the name and the lock, until the parent kills the
        // process.
        return QCoreApplication::exec();
    }
    // The parent compares against the same sum. The offset keeps a claim apart from the small exit
    // codes of ordinary success and failure.
    return 10 + int(claim);
}

// One run of this executable in its "--claim" mode. Destroying a QProcess kills a child that is
// still running, so a test that returns early on a failed check leaves no holder behind.
struct Launch {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();

    void start(const QString &busName, const QString &lockPath, bool onBus, bool hold)
    {
        // The child inherits this process's environment and so finds the same private bus, unless
        // its address is replaced here.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!onBus)
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromLatin1(NoBus));
        process->setProcessEnvironment(env);
        QStringList args{QStringLiteral("--claim"), busName, lockPath};
        if (hold)
            args << QStringLiteral("--hold");
        process->start(QCoreApplication::applicationFilePath(), args);
    }
    // Waits with the event loop running, so that this process answers the launch's bus call.
    bool finished() const
    {
        // False means the process was still running after 20 seconds.
        return QTest::qWaitFor([this] { return process->state() == QProcess::NotRunning; }, 20000);
    }
};

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT

private slots:
    void busNames_data();
    void busNames();
    void laterLaunch_data();
    void laterLaunch();
    void lockFollowsTheFolderAtItsPath();
    void noFolderForTheLock_data();
    void noFolderForTheLock();

private:
    // Numbers the bus names, so that no test or row meets a name an earlier one used.
    int m_names = 0;
};

// A name without dots gets the given prefix. One that has dots is used as it is, after a
// ".desktop" ending is cut off.
void TestSingleInstance::busNames_data()
{
    QTest::addColumn<QString>("desktopFileName");
    QTest::addColumn<QString>("busName");
    QTest::newRow("plain name") << "cinetrove"
                                << "com.quillfen.cinetrove";
    QTest::newRow("reverse-DNS name") << "org.example.Viewer"
                                      << "org.example.Viewer";
    QTest::newRow("with extension") << "org.example.Viewer.desktop"
                                    << "org.example.Viewer";
    // A bus name's element may not begin with a digit, so an underscore goes in front, and the
    // dash becomes one too: 3d-viewer turns into _3d_viewer.
    QTest::newRow("dash and digit") << "3d-viewer"
                                    << "com.quillfen._3d_viewer";
}

void TestSingleInstance::busNames()
{
    QFETCH(QString, desktopFileName);
    QFETCH(QString, busName);
    QCOMPARE(SingleInstance::busNameFor(QStringLiteral("com.quillfen"), desktopFileName), busName);
}

// Handing over takes both processes on the bus. If either is off it, the lock file is all they
// share, and the later one learns only that the folder is in use. A killed first process stands in
// the way of neither name nor lock.
void TestSingleInstance::laterLaunch_data()
{
    // Activations can be counted only in this process. firstOnBus is simply true in those rows,
    // since the test itself runs on the private bus.
    QTest::addColumn<bool>("firstInProcess"); // else a launch that holds until killed
    QTest::addColumn<bool>("firstOnBus");
    QTest::addColumn<bool>("firstKilled");
    QTest::addColumn<bool>("laterOnBus");
    QTest::addColumn<SingleInstance::Claim>("claim");
    QTest::addColumn<bool>("activated");

    using C = SingleInstance::Claim;
    QTest::newRow("same session: handed over") << true << true << false << true << C::HandedOver << true;
    QTest::newRow("later without a bus: folder in use")
        << true << true << false << false << C::FolderInUse << false;
    QTest::newRow("first without a bus: folder in use")
        << false << false << false << true << C::FolderInUse << false;
    QTest::newRow("neither on a bus: folder in use")
        << false << false << false << false << C::FolderInUse << false;
    QTest::newRow("first killed: its lock is taken over")
        << false << false << true << false << C::First << false;
    QTest::newRow("first killed on the bus: name and lock are free")
        << false << true << true << true << C::First << false;
}

void TestSingleInstance::laterLaunch()
{
    QFETCH(bool, firstInProcess);
    QFETCH(bool, firstOnBus);
    QFETCH(bool, firstKilled);
    QFETCH(bool, laterOnBus);
    QFETCH(SingleInstance::Claim, claim);
    QFETCH(bool, activated);

    QTemporaryDir data;
    QVERIFY(data.isValid());
    // The catalog folder does not exist yet, so the first claim has to create it.
    const QString lockPath = data.filePath(QStringLiteral("catalog/Cinetrove.lock"));
    const QString busName = QStringLiteral("com.quillfen.test%1").arg(++m_names);

    std::unique_ptr<SingleInstance> inProcess;
    std::unique_ptr<QSignalSpy> activations;
    Launch first;
    if (firstInProcess) {
        inProcess = std::make_unique<SingleInstance>(busName, lockPath);
        activations = std::make_unique<QSignalSpy>(inProcess.get(), &SingleInstance::activationRequested);
        QCOMPARE(inProcess->claim(), SingleInstance::Claim::First);
    } else {
        first.start(busName, lockPath, firstOnBus, true);
        // Without this wait the later launch might claim before the first one does.
        QVERIFY(first.process->waitForReadyRead(20000));
        QCOMPARE(first.process->readLine().trimmed(), QByteArray("holding"));
        // SIGKILL cannot be caught, so the holder cleans nothing up. Its lock file stays on disk,
        // and the later claim has to find out that the owner is gone.
        if (firstKilled) {
            ::kill(pid_t(first.process->processId()), SIGKILL);
            QVERIFY(first.finished());
            QVERIFY(QFile::exists(lockPath)); // left behind
        }
    }

    Launch later;
    later.start(busName, lockPath, laterOnBus, false);
    QVERIFY(later.finished());
    QCOMPARE(later.process->exitStatus(), QProcess::NormalExit);
    QCOMPARE(later.process->exitCode(), 10 + int(claim));
    // Null when the first process is a child, whose signals cannot be seen from here.
    if (activations)
        QCOMPARE(activations->count(), activated ? 1 : 0);

    // Ends a holder that is still alive. A killed one, or one never started because the first
    // claim is in this process, is already NotRunning.
    if (first.process->state() != QProcess::NotRunning) {
        first.process->kill();
        QVERIFY(first.finished());
    }
}

// A restore moves the data folder aside and puts another in its place: the lock lets go of its
// file first and is taken again in the new folder, where it keeps a later launch out.
void TestSingleInstance::lockFollowsTheFolderAtItsPath()
{
    QTemporaryDir data;
    QVERIFY(data.isValid());
    const QString folder = data.filePath(QStringLiteral("catalog"));
    const QString lockPath = folder + QStringLiteral("/Cinetrove.lock");
    SingleInstance instance(QStringLiteral("com.quillfen.test%1").arg(++m_names), lockPath);
    QCOMPARE(instance.claim(), SingleInstance::Claim::First);

    instance.releaseLock();
    // The file has to be gone before the rename, or it would move away with the old folder.
    QVERIFY(!QFile::exists(lockPath));
    QVERIFY(QDir().rename(folder, data.filePath(QStringLiteral("aside"))));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(instance.lockAgain());
    QVERIFY(QFile::exists(lockPath));

    Launch later;
    // Another bus name and no bus leave the lock in the new folder as the one thing that can stop
    // this launch.
    later.start(QStringLiteral("com.quillfen.other%1").arg(m_names), lockPath, false, false);
    QVERIFY(later.finished());
    QCOMPARE(later.process->exitCode(), 10 + int(SingleInstance::Claim::FolderInUse));
}

void TestSingleInstance::noFolderForTheLock_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a file in the folder's place") << "file";
    QTest::newRow("a file in the place of its parent") << "parent";
    QTest::newRow("a folder that cannot be written") << "read-only";
    QTest::newRow("an ended process's lock in a folder that cannot be written") << "read-only, left";
}

// No lock can be kept where the data folder should be: that is no other process holding it.
void TestSingleInstance::noFolderForTheLock()
{
    QFETCH(QString, kind);
    QTemporaryDir data;
    QVERIFY(data.isValid());
    const QString folder = data.filePath(QStringLiteral("catalog"));
    // For "parent" the lock belongs in catalog/inner while catalog itself is a plain file, so the
    // inner folder cannot be created.
    const QString lockPath = kind == QLatin1String("parent")
                                 ? folder + QStringLiteral("/inner/Cinetrove.lock")
                                 : folder + QStringLiteral("/Cinetrove.lock");
    if (kind.startsWith(QLatin1String("read-only"))) {
        // Permission bits do not bind root, who could still create the lock in a read-only folder.
        if (::geteuid() == 0)
            QSKIP("root writes in every folder");
        QVERIFY(QDir().mkpath(folder));
        if (kind.endsWith(QLatin1String("left"))) {
            // The lock of a process that has ended: this test's child, waited for.
            Launch holder;
            holder.start(QStringLiteral("com.quillfen.left%1").arg(++m_names), lockPath, false, true);
            QVERIFY(holder.process->waitForReadyRead(20000));
            ::kill(pid_t(holder.process->processId()), SIGKILL);
            // Waiting also reaps the child; until then its process id still exists and the lock
            // could seem to have a living owner.
            QVERIFY(holder.finished());
            QVERIFY(QFile::exists(lockPath));
        }
        // Done only now, because the holder needed to write its lock here. Read and execute
        // permission let the left lock be seen, but without write permission it can be neither
        // removed nor replaced.
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    } else {
        // An empty file takes the path where the data folder belongs.
        QFile file(folder);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    SingleInstance instance(QStringLiteral("com.quillfen.test%1").arg(++m_names), lockPath);
    const SingleInstance::Claim claim = instance.claim();
    // Given back before the check, since a failed QCOMPARE returns at once and QTemporaryDir
    // cannot delete a file inside a folder without write permission.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(claim, SingleInstance::Claim::NoFolder);
}

int main(int argc, char *argv[])
{
    // Handled before the private bus is set up, so that a launch keeps the bus address its parent
    // chose for it.
    if (argc >= 4 && qstrcmp(argv[1], "--claim") == 0) {
        QCoreApplication app(argc, argv);
        return claimAsLaterLaunch(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                                  argc >= 5 && qstrcmp(argv[4], "--hold") == 0);
    }
    // A value is the exit code of the run inside the private bus, which is passed on. Without one,
    // this process is that inner run and goes on to the tests.
    if (const auto code = testsupport::rerunInPrivateSessionBus(argc, argv, "CINETROVE_INSTANCE_SESSION"))
        return *code;
    QCoreApplication app(argc, argv);
    TestSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_singleinstance.moc"
