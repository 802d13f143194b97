#include "interrupt.h"

#include <csignal>
#include <signal.h>

#include <initializer_list>

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

volatile sig_atomic_t g_signal = 0;

#if defined(_WIN32)
// The C runtime calls the handler on a thread of its own for Ctrl-C; the
// conversion sees the flag between two blocks.
void OnSignal(int signal)
{
    g_signal = signal;
}

}  // namespace

void InstallInterruptHandlers()
{
    for (int signal : {SIGINT, SIGTERM})
        std::signal(signal, OnSignal);
}

int InterruptWakeFd()
{
    return -1;
}
#else
int g_wake[2] = {-1, -1};

void OnSignal(int signal)
{
    g_signal = signal;
    const char byte = 1;
    // Only async-signal-safe calls here; a full pipe has already woken the reader.
    ssize_t ignored = write(g_wake[1], &byte, 1);
    (void)ignored;
}

}  // namespace

void InstallInterruptHandlers()
{
    if (g_wake[0] >= 0 || pipe(g_wake) != 0)
        return;
    for (int fd : g_wake) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // Restarted calls keep the library's own writes whole; the reset lets a
    // second signal end a conversion that is stuck writing.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (int signal : {SIGINT, SIGTERM}) {
        // A signal the caller ignores (a shell's background job) stays ignored.
        struct sigaction previous {};
        if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        sigaction(signal, &action, nullptr);
    }
}

int InterruptWakeFd()
{
    return g_wake[0];
}
#endif

int InterruptSignal()
{
    return g_signal;
}
