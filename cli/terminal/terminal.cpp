#include "terminal.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace sealwick::terminal {

namespace {

volatile std::sig_atomic_t interrupted = 0;

extern "C" void OnInterrupt(int /*signal*/)
{
    interrupted = 1;
}

} // namespace

void Say(std::string_view program, std::string_view kind, std::string_view text)
{
    std::fprintf(stderr, "%.*s: %.*s%.*s\n", static_cast<int>(program.size()), program.data(),
                 static_cast<int>(kind.size()), kind.data(), static_cast<int>(text.size()), text.data());
}

std::optional<Secret> AcquirePassphrase(const PassphraseSource& source, const PromptTexts& texts,
                                        std::string_view program, int& exitCode)
{
    std::optional<Secret> secret;
    if (!source.file.empty()) {
        secret = ReadPassphraseFile(source.file);
        if (!secret) {
            Say(program, "error: ", "cannot read pass phrase file \"" + source.file + "\": " + ErrnoText(errno));
            exitCode = ExitFailure;
        }
        return secret;
    }
    if (source.fd >= 0) {
        secret = ReadPassphraseFd(source.fd);
        if (!secret) {
            Say(program, "error: ",
                "cannot read pass phrase from descriptor " + std::to_string(source.fd) + ": " + ErrnoText(errno));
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

InterruptGuard::InterruptGuard()
{
    interrupted = 0;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, &previousInt);
    ::sigaction(SIGTERM, &action, &previousTerm);
}

InterruptGuard::~InterruptGuard()
{
    ::sigaction(SIGINT, &previousInt, nullptr);
    ::sigaction(SIGTERM, &previousTerm, nullptr);
}

bool InterruptGuard::Interrupted() noexcept
{
    return interrupted != 0;
}

std::string OwnFolder()
{
    std::string path(4096, '\0');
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
    return path.substr(0, path.rfind('/') + 1);
}

} // namespace sealwick::terminal
