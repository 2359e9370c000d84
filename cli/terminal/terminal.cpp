/*
 * Puts messages on stderr, obtains pass phrases, cleans up when a signal ends the program and
 * finds the folder it runs from. Say passes its text through Escaped, so a file name cannot send
 * control codes to the terminal. TerminationGuard fills endMessages and then installs
 * OnTerminatingSignal, which only reads them. AskPassphrase swaps in handlers of its own while it
 * reads, then restores and raises, so a held signal that the guard covers still ends in this
 * clean-up.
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

// Filled before the handlers are installed, because snprintf is not async-signal-safe; entry i
// belongs to TerminatingSignals[i].
char endMessages[std::size(TerminatingSignals)][96];

// Only async-signal-safe calls.
extern "C" void OnTerminatingSignal(int signal)
{
    // _exit runs no destructors, so the work files have to go here. The exit status follows the
    // shell convention: SIGINT, 2, gives 130.
    RemoveWorkFiles();
    for (size_t i = 0; i < std::size(TerminatingSignals); ++i) {
        if (TerminatingSignals[i] == signal) {
            static_cast<void>(::write(STDERR_FILENO, endMessages[i], std::strlen(endMessages[i])));
        }
    }
    ::_exit(128 + signal);
}

std::string SourceErrorText(int error)
{
    return error == EFBIG ? "longer than " + std::to_string(MaxPassphraseBytes) + " bytes" : ErrnoText(error);
}

} // namespace

std::string Escaped(std::string_view text)
{
    std::string shown;
    shown.reserve(text.size());
    for (const char ch : text) {
        // Where char is signed, UTF-8 bytes would be negative and pass the < 0x20 test; as
        // unsigned they are 0x80 or more and are shown unchanged.
        const auto byte = static_cast<unsigned char>(ch);
        // The backslash is escaped too, as \x5c, so a literal "\x1b" in a name cannot be confused
        // with a real ESC byte.
        if (byte < 0x20 || byte == 0x7F || ch == '\\') {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02x", byte);
            shown += code;
        } else {
            shown += ch;
        }
    }
    return shown;
}

void Say(std::string_view program, std::string_view kind, std::string_view text)
{
    const std::string shown = Escaped(text);
    std::fprintf(stderr, "%.*s: %.*s%s\n", static_cast<int>(program.size()), program.data(),
                 static_cast<int>(kind.size()), kind.data(), shown.c_str());
}

// The first source set wins: file, then descriptor, then terminal. On failure the error has been
// printed and exitCode set; on success exitCode is left untouched.
std::optional<Secret> AcquirePassphrase(const PassphraseSource& source, const PromptTexts& texts,
                                        std::string_view program, int& exitCode)
{
    std::optional<Secret> secret;
    if (!source.file.empty()) {
        secret = ReadPassphraseFile(source.file);
        if (!secret) {
            Say(program, "error: ", "cannot read pass phrase file \"" + source.file + "\": " + SourceErrorText(errno));
            exitCode = ExitFailure;
        }
        return secret;
    }
    if (source.fd >= 0) {
        secret = ReadPassphraseFd(source.fd);
        if (!secret) {
            Say(program, "error: ",
                "cannot read pass phrase from descriptor " + std::to_string(source.fd) + ": " + SourceErrorText(errno));
            exitCode = ExitFailure;
        }
        return secret;
    }
    secret = AskPassphrase(texts.prompt);
    if (!secret) {
        Say(program, "error: ", texts.noTerminal);
        Say(program, "hint: ", "use --passphrase-file FILE or --passphrase-fd N");
        exitCode = ExitUsage;
        return secret;
    }
    // Only a phrase typed at the terminal is confirmed, and an empty one is returned without a
    // second prompt. A failed second read counts as a mismatch.
    if (!texts.confirmPrompt.empty() && !secret->Empty()) {
        const auto again = AskPassphrase(texts.confirmPrompt);
        if (!again || again->View() != secret->View()) {
            Say(program, "error: ", "the pass phrases do not match");
            exitCode = ExitUsage;
            return std::nullopt;
        }
    }
    return secret;
}

TerminationGuard::TerminationGuard(std::string_view program)
{
    for (size_t i = 0; i < std::size(TerminatingSignals); ++i) {
        const int signal = TerminatingSignals[i];
        const char* name = ::sigabbrev_np(signal);
        std::snprintf(endMessages[i], sizeof endMessages[i], "%.*s: error: interrupted by SIG%s\n",
                      static_cast<int>(std::min<size_t>(program.size(), 64)), program.data(), name ? name : "?");
    }
    struct sigaction action {};
    action.sa_handler = OnTerminatingSignal;
    sigemptyset(&action.sa_mask);
    // A second signal must not cut the clean-up short.
    for (const int signal : TerminatingSignals) {
        sigaddset(&action.sa_mask, signal);
    }
    for (size_t i = 0; i < std::size(TerminatingSignals); ++i) {
        ::sigaction(TerminatingSignals[i], &action, &previous[i]);
    }
}

// Puts back the handlers found at construction, so nested guards must end in reverse order.
TerminationGuard::~TerminationGuard()
{
    for (size_t i = 0; i < std::size(TerminatingSignals); ++i) {
        ::sigaction(TerminatingSignals[i], &previous[i], nullptr);
    }
}

std::string OwnFolder()
{
    std::string path(4096, '\0');
    // readlink adds no terminating zero, so n alone gives the length.
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0) {
        return "./";
    }
    path.resize(static_cast<size_t>(n));
    // A program removed while it runs still reads its file, but its link name says so.
    constexpr std::string_view Deleted = " (deleted)";
    if (path.size() > Deleted.size() && path.ends_with(Deleted)) {
        path.resize(path.size() - Deleted.size());
    }
    // Keeps the slash: /opt/app/tool gives /opt/app/.
    return path.substr(0, path.rfind('/') + 1);
}

} // namespace sealwick::terminal
