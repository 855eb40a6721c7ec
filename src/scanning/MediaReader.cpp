#include "scanning/MediaReader.h"
#include "scanning/ScanningLog.h"

#include "scanning/MediaReaderProtocol.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutex>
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
            .arg(WTERMSIG(status))
            .arg(QString::fromLocal8Bit(::strsignal(WTERMSIG(status))));
    if (WIFEXITED(status))
        return QStringLiteral("exit code %1").arg(WEXITSTATUS(status));
    return QStringLiteral("status %1").arg(status);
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
    pid_t helper = 0; // the running helper, until it is reaped, so never a recycled process id

    // The reading thread's own.
    int socket = -1;
    quint64 helperLimitsVersion = 0;
    bool toldInProcess = false;

    void run();
    Result readOne(const QString &url, const Limits &limits, quint64 version);
    Result readInProcess(const QString &url);
    Result resultOf(const mediareader::Answer &answer, const QString &url) const;
    bool startHelper(const QString &program, const Limits &limits);
    QString stopHelper(); // kills and reaps the helper; how it ended
    bool abandoned() const
    {
        QMutexLocker lock(&mutex);
        return currentAbandoned;
    }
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
}

MediaReader::~MediaReader() = default;

quint64 MediaReader::read(const QString &fileUrlString, Completion completion)
{
    QMutexLocker lock(&d->mutex);
    const quint64 ticket = d->nextTicket++;
    d->queue.push_back(Request{ticket, fileUrlString, std::move(completion)});
    d->wake.wakeOne();
    return ticket;
}

void MediaReader::abandon(quint64 ticket)
{
    QMutexLocker lock(&d->mutex);
    for (Request &request : d->queue) {
        if (request.ticket == ticket) {
            request.abandoned = true;
            return;
        }
    }
    if (d->current == ticket && !d->currentAbandoned) {
        d->currentAbandoned = true;
        if (d->helper > 0)
            ::kill(d->helper, SIGKILL);
    }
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
    const QString beside =
        QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath() +
        QLatin1Char('/') + QLatin1String(mediareader::programName);
    if (isProgram(beside))
        return beside;
#ifdef CINETROVE_MEDIAREADER_BUILD_PATH
    if (isProgram(QStringLiteral(CINETROVE_MEDIAREADER_BUILD_PATH)))
        return QStringLiteral(CINETROVE_MEDIAREADER_BUILD_PATH);
#endif
    return QString();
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
            while (queue.empty())
                wake.wait(&mutex);
            request = std::move(queue.front());
            queue.pop_front();
            if (!request.abandoned) {
                current = request.ticket;
                currentUrl = request.url;
                currentAbandoned = false;
            }
            readLimits = limits;
            version = limitsVersion;
        }
        Result result;
        result.status = Status::Failed;
        if (!request.abandoned)
            result = readOne(request.url, readLimits, version);
        {
            QMutexLocker lock(&mutex);
            current = 0;
            currentUrl.clear();
        }
        request.completion(result);
    }
}

MediaReader::Result MediaReader::Private::readOne(const QString &url, const Limits &readLimits,
                                                  quint64 version)
{
    if (socket >= 0 && helperLimitsVersion != version)
        stopHelper();
    bool sent = false;
    // A helper that ended while it waited is replaced once.
    for (int attempt = 0; attempt < 2 && !sent; ++attempt) {
        if (socket < 0) {
            const QString program = MediaReader::programPath();
            if (program.isEmpty() || !startHelper(program, readLimits))
                return readInProcess(url);
            helperLimitsVersion = version;
        }
        sent = mediareader::sendFrame(socket, url.toUtf8());
        if (!sent)
            stopHelper();
    }
    if (!sent) {
        qCWarning(lcScanning).noquote()
            << QStringLiteral("The media reader cannot be reached for %1 - %2").arg(url, withoutData());
        return Result{Status::Failed, {}};
    }
    QByteArray payload;
    switch (mediareader::receiveFrame(socket, &payload, QDeadlineTimer(readLimits.timeMs))) {
    case mediareader::Receive::Frame: {
        mediareader::Answer answer;
        if (!mediareader::decodeAnswer(payload, &answer)) {
            stopHelper();
            qCWarning(lcScanning).noquote()
                << QStringLiteral("The media reader's answer for %1 is unreadable - %2")
                       .arg(url, withoutData());
            return Result{Status::Failed, {}};
        }
        if (answer.status == mediareader::Status::Failed)
            stopHelper(); // it ends after a failed read anyway
        return resultOf(answer, url);
    }
    case mediareader::Receive::TimedOut:
        stopHelper();
        if (!abandoned()) {
            qCWarning(lcScanning).noquote() << QStringLiteral("Reading %1 took longer than %2 s - %3")
                                                   .arg(url)
                                                   .arg(readLimits.timeMs / 1000.0)
                                                   .arg(withoutData());
            return Result{Status::Failed, {}};
        }
        break;
    case mediareader::Receive::Closed: {
        const QString how = stopHelper();
        if (!abandoned()) {
            qCWarning(lcScanning).noquote()
                << QStringLiteral("The media reader stopped while reading %1 (%2) - %3")
                       .arg(url, how, withoutData());
            return Result{Status::Failed, {}};
        }
        break;
    }
    }
    qCInfo(lcScanning).noquote() << QStringLiteral("Reading %1 given up").arg(url);
    return Result{Status::Failed, {}};
}

MediaReader::Result MediaReader::Private::readInProcess(const QString &url)
{
    if (!toldInProcess) {
        toldInProcess = true;
        qCWarning(lcScanning).noquote()
            << QStringLiteral("No working %1 - media files are read in this process, without limits")
                   .arg(QLatin1String(mediareader::programName));
    }
    return resultOf(mediareader::readFile(url), url);
}

MediaReader::Result MediaReader::Private::resultOf(const mediareader::Answer &answer,
                                                   const QString &url) const
{
    switch (answer.status) {
    case mediareader::Status::Read:
        return Result{Status::Read, answer.values};
    case mediareader::Status::NotRecognised:
        break;
    case mediareader::Status::Failed:
        qCWarning(lcScanning).noquote()
            << QStringLiteral("MediaInfoLib failed on %1 (%2) - %3").arg(url, answer.error, withoutData());
        return Result{Status::Failed, {}};
    }
    return Result{Status::NotRecognised, {}};
}

bool MediaReader::Private::startHelper(const QString &program, const Limits &helperLimits)
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        qCWarning(lcScanning).noquote() << QStringLiteral("Cannot start the media reader: %1")
                                               .arg(QString::fromLocal8Bit(::strerror(errno)));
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
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    QByteArray arguments[] = {QFile::encodeName(program), QByteArrayLiteral("--memory-limit"),
                              QByteArray::number(helperLimits.memoryBytes), QByteArrayLiteral("--time-limit"),
                              QByteArray::number(helperLimits.timeMs)};
    char *argv[] = {arguments[0].data(), arguments[1].data(), arguments[2].data(),
                    arguments[3].data(), arguments[4].data(), nullptr};
    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(fds[1]);
    if (error != 0) {
        ::close(fds[0]);
        qCWarning(lcScanning).noquote()
            << QStringLiteral("Cannot start %1: %2").arg(program, QString::fromLocal8Bit(::strerror(error)));
        return false;
    }
    socket = fds[0];
    QMutexLocker lock(&mutex);
    helper = pid;
    if (currentAbandoned) // given up while the helper started: the read ends as soon as it begins
        ::kill(pid, SIGKILL);
    return true;
}

QString MediaReader::Private::stopHelper()
{
    pid_t pid = 0;
    {
        QMutexLocker lock(&mutex);
        pid = helper;
        helper = 0;
    }
    if (socket >= 0) {
        ::close(socket);
        socket = -1;
    }
    if (pid <= 0)
        return QString();
    ::kill(pid, SIGKILL); // no effect on one that has ended already
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return QString();
    }
    return exitText(status);
}
