/*
 * Routes end signals out of the handler and into normal Qt code. The constructor makes the pipe,
 * attaches the notifier and then installs the handlers; from there each signal travels as one byte
 * to readPipe, which logs it and emits received. The pipe is global to the process, because a
 * signal handler has no object to work with.
 */
#include "platform/TerminationSignals.h"

#include "platform/PlatformLog.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

constexpr int Handled[] = {SIGTERM, SIGINT, SIGHUP};

// The pipe's ends: the handler writes, the notifier reads.
int g_pipe[2] = {-1, -1};

extern "C" void onSignal(int signal)
{
    // Only what is safe in a handler: one write, which never blocks, and errno kept.
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &number, 1);
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent) : QObject(parent)
{
    // The first test keeps a second object from overwriting a pipe in use; such an object stays
    // inactive, and its destructor leaves the handlers alone.
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qCWarning(lcPlatform).noquote() << "The end signals keep their default handling: no pipe -"
                                        << (g_pipe[0] >= 0 ? QStringLiteral("one is in use")
                                                           : QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPipe);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : Handled)
        sigaction(signal, &action, nullptr);
}

TerminationSignals::~TerminationSignals()
{
    if (!m_notifier)
        return;
    // Handlers go before the pipe closes, so a later signal cannot write to a closed or reused
    // descriptor.
    for (int signal : Handled)
        ::signal(signal, SIG_DFL);
    delete m_notifier;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void TerminationSignals::readPipe()
{
    unsigned char number = 0;
    // Takes every waiting byte in one activation; the non-blocking read fails on an empty pipe and
    // ends the loop.
    while (::read(g_pipe[0], &number, 1) == 1) {
        qCInfo(lcPlatform).noquote() << "Signal" << number << "asks the program to end";
        emit received(number);
    }
}
