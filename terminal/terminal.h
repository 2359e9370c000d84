// What sealwick-cli and the stub's terminal mode share: exit codes, the shape of their messages,
// where a pass phrase comes from, the terminating signals, and the folder of the running program.
#pragma once

#include "file_io.h"
#include "passphrase.h"
#if !defined(_WIN32)
#include "output_file.h" // SignalHandlers
#endif

#include <optional>
#include <string>
#include <string_view>

namespace sealwick::terminal {

inline constexpr int ExitOk = 0;
inline constexpr int ExitFailure = 1;
inline constexpr int ExitUsage = 2;
inline constexpr int ExitIncorrectPass = 3;
inline constexpr int ExitInterrupted = 130; // 128 + SIGINT, as shells report a Ctrl-C

// The pass phrase a file or descriptor may hold at most; anything longer is a mistake (/dev/zero).
inline constexpr size_t MaxPassphraseBytes = size_t{64} << 10;

// "program: kind text" on standard error, kind being "error: ", "hint: " or empty. Control
// characters (of a file name, say) are shown escaped, never sent to the terminal.
void Say(std::string_view program, std::string_view kind, std::string_view text);
// The text with control characters (and backslashes, so nothing is ambiguous) as \xNN.
[[nodiscard]] std::string EscapedText(std::string_view text);

// The options that name a pass phrase's source; neither given means asking on the terminal.
struct PassphraseSource {
    std::string file;
    int fd = -1;
};

// The texts of one program's pass-phrase prompt.
struct PromptTexts {
    std::string_view prompt;        // "Pass phrase: "
    std::string_view confirmPrompt; // asked a second time unless empty; an empty answer is never confirmed
    std::string_view noTerminal;    // the error when there is no terminal to ask on
};

// The pass phrase from the file, the descriptor or the terminal. On failure the reason is said with
// the program's name, exitCode is set and the optional is empty. An empty pass phrase is returned
// as it is: what it means is the caller's business.
[[nodiscard]] std::optional<Secret> AcquirePassphrase(const PassphraseSource& source, const PromptTexts& texts,
                                                      std::string_view program, int& exitCode);

// While it lives, a terminating signal (TerminatingSignals) removes the named work files of pending
// outputs (the unnamed ones vanish by themselves), says "program: error: interrupted by SIGNAME" and
// ends the program with 128 + the signal's number (130 for Ctrl-C, 143 for SIGTERM). A signal that
// was ignored when the guard began (inherited from nohup or a background job) stays ignored. The
// previous handlers come back afterwards. One at a time. On Windows: Ctrl-C and a closing console.
class TerminationGuard {
public:
    explicit TerminationGuard(std::string_view program);
    TerminationGuard(const TerminationGuard&) = delete;
    TerminationGuard& operator=(const TerminationGuard&) = delete;
    ~TerminationGuard();

private:
#if !defined(_WIN32)
    SignalHandlers previous;
#endif
};

// The folder of the running program's own file, with a trailing "/", whatever name or link it was
// started by; "./" when it cannot be found.
[[nodiscard]] std::string OwnFolder();

} // namespace sealwick::terminal
