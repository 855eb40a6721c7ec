#include "scanning/MediaReader.h"
#include "scanning/ScanningLog.h"

#include "mediadata/LoggedName.h"
#include "mediadata/MediaReaderProtocol.h"
#include "platform/NotificationCenter.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutex>
#include <QScopeGuard>
#include <QWaitCondition>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <deque>
#include <pthread.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace {

struct Request {
    quint64 ticket = 0;
    mediareader::Kind kind = mediareader::Kind::MediaInfo;
    QString url;
    MediaReader::Completion completion;
    bool abandoned = false;
};

QMutex s_programPathMutex;
QString s_programPath;

bool isProgram(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

QString withoutData()
{
    return QStringLiteral("catalogued without technical data");
}

QString exitText(int status)
{
    if (WIFSIGNALED(status))
        return QStringLiteral("killed by signal %1, %2")
            .arg(QString::number(WTERMSIG(status)), QString::fromLocal8Bit(::strsignal(WTERMSIG(status))));
    if (WIFEXITED(status))
        return QStringLiteral("exit code %1").arg(WEXITSTATUS(status));
    return QStringLiteral("status %1").arg(status);
}

QString programName()
{
    return QLatin1String(mediareader::programName);
}

// A file's URL string or path as the log shows it: control characters escaped, so that a name
// can neither split its line nor forge another.
QString logged(const QString &url)
{
    return loggedname::escaped(url);
}

} // namespace

struct MediaReader::Private {
    mutable QMutex mutex;
    QWaitCondition wake;
    std::deque<Request> queue;
    Limits limits;
    quint64 limitsVersion = 0;
    quint64 nextTicket = 1;
    quint64 current = 0; // the ticket being read
    QString currentUrl;
    bool currentAbandoned = false;
    bool prepareRequested = false;
    // The running helper until it has ended, so never a recycled process id. It leads a process
    // group of its own, which a kill ends as a whole: a wrapper that runs the helper as its child
    // goes with its child.
    pid_t helper = 0;
    int helperSocket = -1;       // the reading thread's end of the helper's socket while it is open
    bool ending = false;         // the program ends: no helper is started any more
    bool starting = false;       // a helper is being started and has not said it is ready
    bool startAbandoned = false; // a read was given up while it did: the start is given up too
    // Why the helper does not work, once told: every read then fails at once, without a helper,
    // until forgetFailures().
    QString broken;
    bool told = false;   // notWorkingNotification posted for the helper since the last forgetFailures()
    bool toldAV = false; // the same for a libavformat reader that cannot be loaded

    // The reading thread's own.
    int socket = -1;
    quint64 helperLimitsVersion = 0;
    std::thread waiter;    // reaps the running helper as soon as it ends
    int helperStatus = 0;  // how it ended, once the waiter is joined
    int startFailures = 0; // helpers in a row that ended before they were ready

    quint64 enqueue(mediareader::Kind kind, const QString &url, Completion completion);
    void run();
    Result readOne(const Request &request, const Limits &limits, quint64 version);
    Result resultOf(const mediareader::Answer &answer, const QString &url);
    // Starts a helper and waits until it is ready; false with the reason (empty when given up).
    bool startHelper(const Limits &limits, QString *reason);
    void waitFor(pid_t pid);
    QString stopHelper(); // kills the helper and waits until it is reaped; how it ended
    // Posts notWorkingNotification unless *toldFlag says it was; for the helper (toldFlag is
    // &told) every later read then fails at once.
    void tell(bool *toldFlag, const QString &message, const QString &reason);
    // The read is given up: abandoned, or the program ends.
    bool abandoned() const
    {
        QMutexLocker lock(&mutex);
        return currentAbandoned || ending;
    }
    bool startGivenUp() const
    {
        QMutexLocker lock(&mutex);
        return currentAbandoned || startAbandoned || ending;
    }
    // With the mutex held: kills the helper's process group and shuts the reading thread's end of
    // its socket, so that no read waits for the helper, whatever it left running.
    void endHelper();
    // With the mutex held: gives up a helper starting ahead of the reads.
    void giveUpStartAheadOfReads();
    // Ends the helper as the program ends (an exit handler).
    static void endAtExit();
};

MediaReader &MediaReader::shared()
{
    // Never destroyed: its thread serves the whole life of the process.
    static MediaReader *instance = new MediaReader;
    return *instance;
}

MediaReader::MediaReader() : d(std::make_unique<Private>())
{
    std::thread([p = d.get()] { p->run(); }).detach();
    std::atexit(&Private::endAtExit);
}

void MediaReader::Private::endAtExit()
{
    // No helper outlives the program: not one still starting, nor what a wrapper started.
    Private *p = MediaReader::shared().d.get();
    QMutexLocker lock(&p->mutex);
    p->ending = true;
    p->endHelper();
}

void MediaReader::Private::endHelper()
{
    if (helper > 0)
        ::kill(-helper, SIGKILL);
    if (helperSocket >= 0)
        ::shutdown(helperSocket, SHUT_RDWR);
}

void MediaReader::Private::giveUpStartAheadOfReads()
{
    if (starting && current == 0) {
        startAbandoned = true;
        endHelper();
    }
}

MediaReader::~MediaReader() = default;

quint64 MediaReader::read(const QString &fileUrlString, Completion completion)
{
    return d->enqueue(mediareader::Kind::MediaInfo, fileUrlString, std::move(completion));
}

quint64 MediaReader::readAsset(const QString &fileUrlString, Completion completion)
{
    return d->enqueue(mediareader::Kind::AV, fileUrlString, std::move(completion));
}

quint64 MediaReader::Private::enqueue(mediareader::Kind kind, const QString &url, Completion completion)
{
    QMutexLocker lock(&mutex);
    const quint64 ticket = nextTicket++;
    queue.push_back(Request{ticket, kind, url, std::move(completion)});
    wake.wakeOne();
    return ticket;
}

void MediaReader::abandon(quint64 ticket)
{
    QMutexLocker lock(&d->mutex);
    for (Request &request : d->queue) {
        if (request.ticket == ticket) {
            request.abandoned = true;
            // A helper starting ahead of the reads holds every one of them up: it goes, as a
            // reading one does.
            d->giveUpStartAheadOfReads();
            return;
        }
    }
    if (d->current == ticket && !d->currentAbandoned) {
        d->currentAbandoned = true;
        d->endHelper();
    }
}

void MediaReader::cancelPrepare()
{
    QMutexLocker lock(&d->mutex);
    d->prepareRequested = false;
    d->giveUpStartAheadOfReads();
}

void MediaReader::prepare()
{
    QMutexLocker lock(&d->mutex);
    if (d->prepareRequested || !d->broken.isEmpty())
        return;
    d->prepareRequested = true;
    d->wake.wakeOne();
}

void MediaReader::forgetFailures()
{
    QMutexLocker lock(&d->mutex);
    d->broken.clear();
    d->told = false;
    d->toldAV = false;
}

MediaReader::Limits MediaReader::limits() const
{
    QMutexLocker lock(&d->mutex);
    return d->limits;
}

void MediaReader::setLimits(const Limits &limits)
{
    QMutexLocker lock(&d->mutex);
    d->limits = limits;
    ++d->limitsVersion;
}

QString MediaReader::fileBeingRead() const
{
    QMutexLocker lock(&d->mutex);
    return d->currentUrl;
}

QString MediaReader::programPath()
{
    {
        QMutexLocker lock(&s_programPathMutex);
        if (!s_programPath.isEmpty())
            return s_programPath;
    }
    const QString fromEnvironment = qEnvironmentVariable(programVariable);
    if (!fromEnvironment.isEmpty())
        return isProgram(fromEnvironment) ? fromEnvironment : QString();
    return installedProgram(executableFolder());
}

QString MediaReader::installedProgram(const QString &folder, QString *whyNot)
{
    QString notExecutable;
    for (const QString &candidate :
         {folder + QLatin1Char('/') + programName(),
          QFileInfo(folder + QStringLiteral("/../libexec/") + programName()).absoluteFilePath()}) {
        if (isProgram(candidate))
            return candidate;
        if (notExecutable.isEmpty() && QFileInfo(candidate).isFile())
            notExecutable = candidate;
    }
    if (whyNot)
        *whyNot = notExecutable.isEmpty()
                      ? QStringLiteral("%1 was not found beside the program").arg(programName())
                      : QStringLiteral("%1 is not executable").arg(notExecutable);
    return QString();
}

QString MediaReader::executableFolder()
{
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
}

void MediaReader::setProgramPath(const QString &path)
{
    QMutexLocker lock(&s_programPathMutex);
    s_programPath = path;
}

void MediaReader::Private::run()
{
    pthread_setname_np(pthread_self(), "MediaReader");
    for (;;) {
        Request request;
        Limits readLimits;
        quint64 version = 0;
        {
            QMutexLocker lock(&mutex);
            // Once the program ends nothing more runs here: no completion reaches what it tears down.
            while ((queue.empty() && !prepareRequested) || ending)
                wake.wait(&mutex);
            readLimits = limits;
            version = limitsVersion;
            if (queue.empty()) {
                prepareRequested = false;
                currentAbandoned = false;
                // A helper that does not work is not started again ahead of a read; one that
                // has ended, or has other limits, is replaced.
                const bool working = startFailures == 0 && broken.isEmpty();
                const bool stale = helper == 0 || helperLimitsVersion != version;
                lock.unlock();
                if (socket >= 0 && stale)
                    stopHelper();
                QString reason;
                if (socket < 0 && working && startHelper(readLimits, &reason))
                    helperLimitsVersion = version;
                continue;
            }
            request = std::move(queue.front());
            queue.pop_front();
            if (!request.abandoned) {
                current = request.ticket;
                currentUrl = request.url;
                currentAbandoned = false;
            }
        }
        Result result;
        result.status = Status::Failed;
        if (!request.abandoned)
            result = readOne(request, readLimits, version);
        {
            QMutexLocker lock(&mutex);
            current = 0;
            currentUrl.clear();
            while (ending)
                wake.wait(&mutex);
        }
        request.completion(result);
    }
}

MediaReader::Result MediaReader::Private::readOne(const Request &request, const Limits &readLimits,
                                                  quint64 version)
{
    const QString url = logged(request.url);
    {
        QMutexLocker lock(&mutex);
        if (!broken.isEmpty()) {
            const QString reason = broken;
            lock.unlock();
            qCWarning(lcScanning).noquote()
                << QStringLiteral("%1 not read: the media reader is not working (%2) - %3")
                       .arg(url, reason, withoutData());
            return Result{Status::Failed, {}, {}, {}};
        }
    }
    if (socket >= 0 && helperLimitsVersion != version)
        stopHelper();
    bool sent = false;
    // A helper that ended while it waited is replaced once.
    for (int attempt = 0; attempt < 2 && !sent; ++attempt) {
        if (socket < 0) {
            QString reason;
            if (!startHelper(readLimits, &reason)) {
                if (reason.isEmpty())
                    break; // given up
                qCWarning(lcScanning).noquote()
                    << QStringLiteral("%1 not read: %2 - %3").arg(url, reason, withoutData());
                return Result{Status::Failed, {}, {}, {}};
            }
            helperLimitsVersion = version;
        }
        sent = mediareader::sendFrame(socket, mediareader::encodeRequest(request.kind, request.url));
        if (!sent)
            stopHelper();
    }
    if (!sent && !abandoned()) {
        qCWarning(lcScanning).noquote()
            << QStringLiteral("The media reader cannot be reached for %1 - %2").arg(url, withoutData());
        return Result{Status::Failed, {}, {}, {}};
    }
    QByteArray payload;
    switch (sent ? mediareader::receiveFrame(socket, &payload, QDeadlineTimer(readLimits.timeMs))
                 : mediareader::Receive::Closed) {
    case mediareader::Receive::Frame: {
        mediareader::Answer answer;
        if (!mediareader::decodeAnswer(request.kind, payload, &answer)) {
            stopHelper();
            qCWarning(lcScanning).noquote()
                << QStringLiteral("The media reader's answer for %1 is unreadable - %2")
                       .arg(url, withoutData());
            return Result{Status::Failed, {}, {}, {}};
        }
        if (answer.status == mediareader::Status::Failed)
            stopHelper(); // it ends after a failed read anyway
        return resultOf(answer, url);
    }
    case mediareader::Receive::TimedOut:
        stopHelper();
        if (!abandoned()) {
            qCWarning(lcScanning).noquote()
                << QStringLiteral("Reading %1 took longer than %2 s - %3")
                       .arg(url, QString::number(readLimits.timeMs / 1000.0), withoutData());
            return Result{Status::Failed, {}, {}, {}};
        }
        break;
    case mediareader::Receive::Closed: {
        const QString how = stopHelper();
        if (!abandoned()) {
            qCWarning(lcScanning).noquote()
                << QStringLiteral("The media reader stopped while reading %1 (%2) - %3")
                       .arg(url, how, withoutData());
            return Result{Status::Failed, {}, {}, {}};
        }
        break;
    }
    }
    {
        QMutexLocker lock(&mutex);
        if (ending)
            return Result{Status::Failed, {}, {}, {}};
    }
    qCInfo(lcScanning).noquote() << QStringLiteral("Reading %1 given up").arg(url);
    return Result{Status::Failed, {}, {}, {}};
}

MediaReader::Result MediaReader::Private::resultOf(const mediareader::Answer &answer, const QString &url)
{
    switch (answer.status) {
    case mediareader::Status::Read:
        return Result{Status::Read, answer.values, answer.asset, {}};
    case mediareader::Status::NotRecognised:
        break;
    case mediareader::Status::Failed:
        qCWarning(lcScanning).noquote() << QStringLiteral("Reading %1 failed (%2) - %3")
                                               .arg(url, loggedname::escaped(answer.error), withoutData());
        return Result{Status::Failed, {}, {}, {}};
    case mediareader::Status::Unavailable:
        // A broken install: the helper goes on with the reads it can do.
        qCWarning(lcScanning).noquote() << QStringLiteral("%1 not read: %2 - %3")
                                               .arg(url, loggedname::escaped(answer.error), withoutData());
        QString reason = answer.error;
        if (!reason.isEmpty())
            reason[0] = reason[0].toUpper();
        tell(&toldAV, QStringLiteral("The media reader cannot read MP4, M4V and MOV files."),
             QStringLiteral("%1. Files of other formats are read as usual").arg(reason));
        return Result{Status::Failed, {}, {}, {}};
    }
    // The helper's text may name the file: escaped like every name in a log line.
    return Result{Status::NotRecognised, {}, {}, loggedname::escaped(answer.error)};
}

void MediaReader::Private::tell(bool *toldFlag, const QString &message, const QString &reason)
{
    {
        QMutexLocker lock(&mutex);
        if (toldFlag == &told)
            broken = reason;
        if (*toldFlag)
            return;
        *toldFlag = true;
    }
    NotificationCenter::defaultCenter()->post(
        QLatin1String(notWorkingNotification), QVariant(),
        {{QStringLiteral("message"), message}, {QStringLiteral("reason"), reason + QLatin1Char('.')}});
}

bool MediaReader::Private::startHelper(const Limits &helperLimits, QString *reason)
{
    const QString notStarted = QStringLiteral("The media reader could not be started.");
    {
        QMutexLocker lock(&mutex);
        if (ending) {
            reason->clear(); // given up
            return false;
        }
        starting = true;
        startAbandoned = false;
    }
    auto notStarting = qScopeGuard([this] {
        QMutexLocker lock(&mutex);
        starting = false;
    });
    const QString program = MediaReader::programPath();
    if (program.isEmpty()) {
        const QString named = qEnvironmentVariable(programVariable);
        if (named.isEmpty())
            installedProgram(executableFolder(), reason);
        else
            *reason = QStringLiteral("%1 (named by %2) is not an executable file")
                          .arg(named, QLatin1String(programVariable));
        tell(&told, notStarted, *reason);
        return false;
    }
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        *reason = QStringLiteral("No connection to %1 could be made: %2")
                      .arg(programName(), QString::fromLocal8Bit(::strerror(errno)));
        tell(&told, notStarted, *reason);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : {SIGPIPE, SIGALRM, SIGCHLD, SIGHUP, SIGINT, SIGTERM})
        sigaddset(&defaults, signal);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes, 0); // a group of its own, led by the helper
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    QByteArray arguments[] = {QFile::encodeName(program), QByteArrayLiteral("--memory-limit"),
                              QByteArray::number(helperLimits.memoryBytes), QByteArrayLiteral("--time-limit"),
                              QByteArray::number(helperLimits.timeMs)};
    char *argv[] = {arguments[0].data(), arguments[1].data(), arguments[2].data(),
                    arguments[3].data(), arguments[4].data(), nullptr};
    pid_t pid = 0;
    int error = 0;
    {
        // Spawned and recorded in one step, so that the program's end finds every helper.
        QMutexLocker lock(&mutex);
        error = ending ? ECANCELED : ::posix_spawn(&pid, argv[0], &actions, &attributes, argv, environ);
        if (error == 0) {
            helper = pid;
            helperSocket = fds[0];
            // Given up while the helper started: the start ends as soon as it begins.
            if (currentAbandoned || startAbandoned)
                endHelper();
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(fds[1]);
    if (error != 0) {
        ::close(fds[0]);
        if (error == ECANCELED) {
            reason->clear(); // given up: the program ends
            return false;
        }
        *reason =
            QStringLiteral("%1 cannot be run: %2").arg(program, QString::fromLocal8Bit(::strerror(error)));
        tell(&told, notStarted, *reason);
        return false;
    }
    socket = fds[0];
    waiter = std::thread([this, pid] { waitFor(pid); });

    QByteArray ready;
    const mediareader::Receive received =
        mediareader::receiveFrame(socket, &ready, QDeadlineTimer(helperLimits.readyMs));
    if (received == mediareader::Receive::Frame && ready.isEmpty()) {
        startFailures = 0;
        return true;
    }
    const QString how = stopHelper();
    if (startGivenUp()) {
        reason->clear();
        return false;
    }
    ++startFailures;
    *reason = received == mediareader::Receive::TimedOut
                  ? QStringLiteral("%1 did not get ready").arg(program)
                  : QStringLiteral("%1 ended as it started (%2)").arg(program, how);
    if (startFailures >= startFailuresToTell)
        tell(&told, QStringLiteral("The media reader is not working."),
             QStringLiteral("%1, %2 times in a row").arg(*reason, QString::number(startFailures)));
    return false;
}

void MediaReader::Private::waitFor(pid_t pid)
{
    pthread_setname_np(pthread_self(), "MediaReaderWait");
    siginfo_t info{};
    while (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    {
        // From here on nobody signals the process id, which the reaping frees for reuse.
        QMutexLocker lock(&mutex);
        if (helper == pid)
            helper = 0;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    helperStatus = status;
}

QString MediaReader::Private::stopHelper()
{
    {
        QMutexLocker lock(&mutex);
        if (helper > 0) // not reaped yet, so still this helper and its group
            ::kill(-helper, SIGKILL);
        helperSocket = -1; // closed next: nobody else touches it from here on
    }
    if (socket >= 0) {
        ::close(socket);
        socket = -1;
    }
    if (!waiter.joinable())
        return QString();
    waiter.join();
    return exitText(helperStatus);
}
