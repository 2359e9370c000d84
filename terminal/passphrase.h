// Where sealwick-cli and the stub's terminal mode get a pass phrase, and the holder that erases it.
// A pass phrase never comes from the command line itself, where other users could read it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sealwick {

// Holds a secret and erases it when it goes away.
class Secret {
public:
    Secret() = default;
    explicit Secret(std::string text) : value(std::move(text)) {}
    Secret(Secret&& other) noexcept;
    Secret& operator=(Secret&& other) noexcept;
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    ~Secret();

    [[nodiscard]] std::string_view View() const noexcept { return value; }
    [[nodiscard]] bool Empty() const noexcept { return value.empty(); }

private:
    void Erase() noexcept;
    std::string value;
};

// The file's bytes with one trailing "\n" or "\r\n" removed. Empty optional and errno set when the
// file cannot be read; EFBIG when it holds more than 64 KiB (a pass phrase never does: /dev/zero
// would be read forever). What was read is erased on every failure.
[[nodiscard]] std::optional<Secret> ReadPassphraseFile(const std::string& path);
// From a descriptor, up to the end of input or the first newline ("\r\n" counts as one); at most
// 64 KiB, as above.
[[nodiscard]] std::optional<Secret> ReadPassphraseFd(int fd);
// Asks on the controlling terminal without echo; empty optional when there is no terminal.
[[nodiscard]] std::optional<Secret> AskPassphrase(std::string_view prompt);

} // namespace sealwick
