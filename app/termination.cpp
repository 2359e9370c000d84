#include "termination.h"

#include "output_file.h"

#include <csignal>
#include <unistd.h>

namespace sealwick {

namespace {

constexpr int TerminatingSignals[] = {SIGHUP, SIGINT, SIGTERM, SIGPIPE, SIGXFSZ, SIGUSR1, SIGALRM};

// Runs on whichever thread the signal meets, the file work's included, and ends there: no event
// loop needs to turn first, so a run blocked on a slow input is cleaned up too. Only
// async-signal-safe calls.
extern "C" void OnTerminatingSignal(int signal)
{
    RemoveWorkFiles();
    ::_exit(128 + signal);
}

} // namespace

void EndCleanlyOnSignals() noexcept
{
    struct sigaction action {};
    action.sa_handler = OnTerminatingSignal;
    sigemptyset(&action.sa_mask);
    // A second signal must not cut the clean-up short.
    for (const int signal : TerminatingSignals) {
        sigaddset(&action.sa_mask, signal);
    }
    // A signal the window was started with ignored (SIGHUP under nohup, SIGINT from a background
    // job) was meant to pass it by: it stays ignored.
    for (const int signal : TerminatingSignals) {
        struct sigaction inherited {};
        if (::sigaction(signal, nullptr, &inherited) == 0 && inherited.sa_handler != SIG_IGN) {
            ::sigaction(signal, &action, nullptr);
        }
    }
}

} // namespace sealwick
