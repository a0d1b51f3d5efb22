/*
 * Turns SIGTERM, SIGINT and SIGHUP into one call of onStop on the event loop. The handler records
 * the signal, puts back the default actions and writes the signal number as one byte into a socket
 * pair. A QSocketNotifier on the other end reads that byte and calls onStop. Install succeeds at
 * most once per process.
 */
#include "app/stop_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace StopSignals {

namespace {
// Index 0 is read by the notifier and index 1 is written by the handler. Both stay -1 until
// Install succeeds, which is how a second Install is refused.
int pipeEnds[2] = {-1, -1};
volatile std::sig_atomic_t received = 0;
constexpr int Handled[] = {SIGTERM, SIGINT, SIGHUP};

void RestoreDefaults()
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int sig : Handled)
        sigaction(sig, &action, nullptr);
}

// Only async-signal-safe calls: the rest happens on the event loop.
void OnSignal(int sig)
{
    received = sig;
    // With the defaults back, a second signal ends the program at once, even before onStop has
    // run.
    RestoreDefaults();
    const char byte = char(sig);
    // The write end is nonblocking, so a full buffer makes this write fail instead of stalling the
    // handler. received still holds the signal.
    const ssize_t ignored = ::write(pipeEnds[1], &byte, 1);
    (void)ignored;
}
} // namespace

bool Install(std::function<void(int)> onStop)
{
    if (pipeEnds[0] >= 0)
        return false;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pipeEnds) != 0)
        return false;
    ::fcntl(pipeEnds[1], F_SETFL, O_NONBLOCK);
    auto *notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, onStop = std::move(onStop)] {
        char byte = 0;
        if (::read(pipeEnds[0], &byte, 1) != 1)
            return;
        // Disabled after the first byte, so onStop runs once however many signals arrive.
        notifier->setEnabled(false);
        onStop(static_cast<unsigned char>(byte));
    });

    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // All three are blocked while the handler runs, so one handler never interrupts another.
    for (const int sig : Handled)
        sigaddset(&action.sa_mask, sig);
    // Interrupted system calls resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int sig : Handled)
        sigaction(sig, &action, nullptr);
    return true;
}

int Received()
{
    return received;
}

} // namespace StopSignals
