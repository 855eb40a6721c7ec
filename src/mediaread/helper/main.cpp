// cinetrove-mediareader: reads media files for the program, with MediaInfoLib or with libavformat
// and the MP4 tag reader, bounded in memory, one file per request (see MediaReaderProtocol.h),
// until its input ends. The program kills it when a read runs past its time limit and starts
// another for the next file. The libavformat reads live in a module beside this executable
// (mediareader::avModuleName), loaded on the first AV request: a helper that only reads with
// MediaInfoLib starts without libavformat's libraries.
//
//   cinetrove-mediareader --memory-limit <bytes> --time-limit <ms>

#include "mediaread/MediaRead.h"

#include <QByteArray>
#include <QString>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer reserves far more address space than any address-space limit allows; its own
// resident-memory limit stands in for it.
extern "C" const char *__asan_default_options()
{
    return "hard_rss_limit_mb=2048";
}
#endif

namespace {

qint64 argument(int argc, char **argv, const char *name, qint64 fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return std::strtoll(argv[i + 1], nullptr, 10);
    return fallback;
}

void limitAddressSpace(qint64 bytes)
{
#if !defined(__SANITIZE_ADDRESS__)
    if (bytes <= 0)
        return;
    const rlimit limit{rlim_t(bytes), rlim_t(bytes)};
    if (::setrlimit(RLIMIT_AS, &limit) != 0)
        std::perror("cinetrove-mediareader: setrlimit");
#else
    (void)bytes;
#endif
}

// The module's entry, kept once loaded; null with *error set when it cannot be loaded. A load
// that failed is tried again at the next AV request, so a module put back is used from then on
// without a new helper.
mediareader::AVModuleEntry avModule(QString *error)
{
    static mediareader::AVModuleEntry entry = nullptr;
    if (entry)
        return entry;
    // Only ever beside this executable: a bare name would make dlopen search the library path.
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self);
    const QByteArray executable =
        length > 0 && length < ssize_t(sizeof self) ? QByteArray(self, length) : QByteArray();
    if (!executable.startsWith('/')) {
        *error = QStringLiteral("the libavformat reader could not be loaded: the helper's own folder is "
                                "unknown");
        return nullptr;
    }
    const QByteArray path = executable.left(executable.lastIndexOf('/') + 1) + mediareader::avModuleName;
    void *module = ::dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    if (module)
        entry = reinterpret_cast<mediareader::AVModuleEntry>(::dlsym(module, mediareader::avModuleEntry));
    if (!entry) {
        *error = QStringLiteral("the libavformat reader %1 could not be loaded: %2")
                     .arg(QString::fromLocal8Bit(path), QString::fromLocal8Bit(::dlerror()));
        // Unloaded, so that the next try opens the file anew.
        if (module)
            ::dlclose(module);
    }
    return entry;
}

mediareader::Answer read(mediareader::Kind kind, const QString &url)
{
    if (kind == mediareader::Kind::MediaInfo)
        return mediareader::readWithMediaInfo(url);
    mediareader::Answer answer;
    const mediareader::AVModuleEntry entry = avModule(&answer.error);
    if (entry)
        entry(&url, &answer);
    else
        answer.status = mediareader::Status::Unavailable; // the helper goes on
    return answer;
}

} // namespace

int main(int argc, char **argv)
{
    // Never outlive the program, even in the middle of a long read.
    const pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        return 0;

    limitAddressSpace(argument(argc, argv, "--memory-limit", 0));
    const qint64 timeLimitMs = argument(argc, argv, "--time-limit", 0);

    // The protocol gets private descriptors; a stray write to standard output lands on standard error.
    const int input = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    const int output = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (input < 0 || output < 0)
        return 1;
    const int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (devNull >= 0)
        ::dup2(devNull, STDIN_FILENO);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);

    // Started: the program tells a helper that cannot run at all from a file that ends a read.
    if (!mediareader::sendFrame(output, QByteArray()))
        return 0;
    for (;;) {
        QByteArray request;
        if (mediareader::receiveFrame(input, &request) != mediareader::Receive::Frame)
            return 0;
        mediareader::Kind kind = mediareader::Kind::MediaInfo;
        QString url;
        if (!mediareader::decodeRequest(request, &kind, &url))
            return 1;
        // A backstop for a program that stopped listening: its own limit ends the read anyway.
        if (timeLimitMs > 0)
            ::alarm(unsigned(timeLimitMs / 1000 + 10));
        const mediareader::Answer answer = read(kind, url);
        ::alarm(0);
        if (!mediareader::sendFrame(output, mediareader::encodeAnswer(kind, answer)))
            return 0;
        // What a reader leaves behind after it threw is not to be trusted with the next file.
        if (answer.status == mediareader::Status::Failed)
            return 0;
    }
}
