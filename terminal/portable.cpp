// The parts of the terminal faces that do not depend on the system: the pass phrase's holder, the
// order in which its sources are tried, and how a message shows what it quotes. The Windows stub
// links this file as it is, beside its own console and file layer.
#include "terminal.h"

#include "bytes.h"

#include <cerrno>
#include <cstdio>

namespace sealwick {

Secret::Secret(Secret&& other) noexcept : value(std::move(other.value))
{
    other.Erase();
}

Secret& Secret::operator=(Secret&& other) noexcept
{
    if (this != &other) {
        Erase();
        value = std::move(other.value);
        other.Erase();
    }
    return *this;
}

Secret::~Secret()
{
    Erase();
}

void Secret::Erase() noexcept
{
    SecureFill(value.data(), 0, value.capacity());
    value.clear();
}

namespace terminal {

namespace {

std::string SourceErrorText(int error)
{
    return error == EFBIG ? "longer than " + std::to_string(MaxPassphraseBytes) + " bytes" : ErrnoText(error);
}

} // namespace

std::string EscapedText(std::string_view text)
{
    std::string shown;
    shown.reserve(text.size());
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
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

} // namespace terminal

} // namespace sealwick
