/*
 * Judges how strong a pass phrase is and makes random ones. The warning rests on EstimateStrength
 * and only speaks: it returns nothing that could stop the caller. The generator draws pools of
 * random bytes, maps the usable ones to letters and digits, prints the text as one line and then
 * wipes its buffer.
 */
#include "passphrase_command.h"

#include "bytes.h"
#include "messages.h"
#include "passphrase_strength.h"
#include "terminal.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <string>
#include <sys/random.h>

namespace sealwick::cli {

namespace {

using namespace sealwick::terminal;

constexpr std::string_view Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int MinLength = 8;
constexpr int MaxLength = 1024;

// Fills with the system's random bytes, blocking until its pool is ready.
bool RandomBytes(uint8_t* data, size_t count)
{
    while (count > 0) {
        // One call may give fewer bytes than asked for or be interrupted by a signal, so the loop
        // goes on from the first byte still missing.
        const ssize_t n = ::getrandom(data, count, 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

void WarnIfWeak(std::string_view passphrase, bool typed, bool forced)
{
    if (!typed && !forced) {
        return;
    }
    const StrengthEstimate estimate = EstimateStrength(passphrase);
    if (estimate.weak) {
        Say(Program, "warning: ", "this pass phrase would be " + estimate.gpuText + " (" + estimate.coreText + ")");
        Hint("'sealwick-cli passphrase' makes a strong one");
    }
}

CLI::App* AddPassphraseCommand(CLI::App& app, GenerateOptions& options)
{
    auto* command = app.add_subcommand("passphrase", "print a strong random pass phrase");
    command->add_option("-l,--length", options.length, "number of letters and digits (default: 20, about 119 bits)")
        ->check(CLI::Range(MinLength, MaxLength));
    return command;
}

int RunPassphrase(const GenerateOptions& options)
{
    // A byte is taken only below the largest multiple of the alphabet's size, so every character
    // is equally likely.
    const size_t limit = 256 - 256 % Alphabet.size();
    std::string text;
    // With room for the line end too, the text never reallocates, which would leave an unwiped
    // copy of the pass phrase in freed memory.
    text.reserve(static_cast<size_t>(options.length) + 1);
    uint8_t pool[64];
    while (text.size() < static_cast<size_t>(options.length)) {
        if (!RandomBytes(pool, sizeof pool)) {
            Error("no random bytes from the system: " + ErrnoText(errno));
            SecureFill(text.data(), 0, text.capacity());
            return ExitFailure;
        }
        for (const uint8_t b : pool) {
            // With 62 characters the limit is 256 - 8 = 248, four byte values for each character;
            // 248 to 255 are dropped, as they would favour A to H. The length test ignores what
            // the pool holds beyond the last character needed.
            if (b < limit && text.size() < static_cast<size_t>(options.length)) {
                text.push_back(Alphabet[b % Alphabet.size()]);
            }
        }
    }
    SecureFill(pool, 0, sizeof pool);
    text.push_back('\n');
    std::fputs(text.c_str(), stdout);
    SecureFill(text.data(), 0, text.capacity());
    return ExitOk;
}

} // namespace sealwick::cli
