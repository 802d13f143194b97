#include "interrupt.h"

#include <signal.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

#include <initializer_list>

namespace {

volatile sig_atomic_t g_signal = 0;
int g_wake[2] = {-1, -1};

void OnSignal(int signal)
{
    g_signal = signal;
#if !defined(_WIN32)
    const char byte = 1;
    // Only async-signal-safe calls here; a full pipe has already woken the reader.
    ssize_t ignored = write(g_wake[1], &byte, 1);
    (void)ignored;
#endif
}

}  // namespace

#if defined(_WIN32)
// Windows has no wake pipe: a wait for input on a pipe ends with its next
// bytes, and the conversion stops after them. The runtime resets the handler
// to the default once it has run, so a second Ctrl-C ends the process.
void InstallInterruptHandlers()
{
    for (int signal : {SIGINT, SIGTERM})
        ::signal(signal, OnSignal);
}
#else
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
#endif

int InterruptSignal()
{
    return g_signal;
}

int InterruptWakeFd()
{
    return g_wake[0];
}
