/*
 * Prints messages, announces a terminating signal and finds the program's folder. TerminationGuard
 * formats one line per signal into endMessages before it installs SayInterrupted, because the
 * handler itself may use only calls allowed inside a signal handler, such as write. Its destructor
 * hands the saved handlers back.
 */
#include "terminal.h"

#include "output_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string.h> // sigabbrev_np
#include <unistd.h>

namespace sealwick::terminal {

namespace {

// Entry i belongs to TerminatingSignals[i]; the handler finds its line by that index.
char endMessages[std::size(TerminatingSignals)][96];

void SayInterrupted(int signal) noexcept
{
    for (size_t i = 0; i < std::size(TerminatingSignals); ++i) {
        if (TerminatingSignals[i] == signal) {
            // Nothing is left to do if the message cannot be written.
            [[maybe_unused]] const ssize_t written =
                ::write(STDERR_FILENO, endMessages[i], std::strlen(endMessages[i]));
        }
    }
}

} // namespace

void Say(std::string_view program, std::string_view kind, std::string_view text)
{
    const std::string shown = EscapedText(text);
    // The lengths go in as precisions because a string_view need not end in a zero byte.
    std::fprintf(stderr, "%.*s: %.*s%s\n", static_cast<int>(program.size()), program.data(),
                 static_cast<int>(kind.size()), kind.data(), shown.c_str());
}

TerminationGuard::TerminationGuard(std::string_view program)
{
    for (size_t i = 0; i < std::size(TerminatingSignals); ++i) {
        const int signal = TerminatingSignals[i];
        const char* name = ::sigabbrev_np(signal);
        std::snprintf(endMessages[i], sizeof endMessages[i], "%.*s: error: interrupted by SIG%s\n",
                      static_cast<int>(std::min<size_t>(program.size(), 64)), program.data(), name ? name : "?");
    }
    previous = EndOnTerminatingSignals(SayInterrupted);
}

TerminationGuard::~TerminationGuard()
{
    RestoreSignalHandlers(previous);
}

std::string OwnFolder()
{
    std::string path(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0) {
        return "./";
    }
    // readlink writes no terminating zero and returns the length, so the buffer is cut to it.
    path.resize(static_cast<size_t>(n));
    // A program removed while it runs still reads its file, but its link name says so.
    constexpr std::string_view Deleted = " (deleted)";
    if (path.size() > Deleted.size() && path.ends_with(Deleted)) {
        path.resize(path.size() - Deleted.size());
    }
    // Keeps the last slash: /opt/x/tool gives /opt/x/.
    return path.substr(0, path.rfind('/') + 1);
}

} // namespace sealwick::terminal
