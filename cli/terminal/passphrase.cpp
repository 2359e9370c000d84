#include "passphrase.h"

#include "bytes.h"
#include "file_io.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <termios.h>
#include <unistd.h>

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

namespace {

// A signal that arrived while the terminal's echo was off; see AskPassphrase.
volatile std::sig_atomic_t pendingSignal = 0;

extern "C" void RecordSignal(int signal)
{
    pendingSignal = signal;
}

// Reads everything up to stopAtNewline's first newline or the end, one byte at a time when
// stopping at a newline so nothing after it is taken from a shared descriptor.
std::optional<Secret> ReadSecret(int fd, bool stopAtNewline)
{
    std::string text;
    text.reserve(4096); // few reallocations, so few stray copies of the secret
    char c = 0;
    char block[4096];
    for (;;) {
        const ssize_t n = stopAtNewline ? ::read(fd, &c, 1) : ::read(fd, block, sizeof block);
        if (n < 0) {
            if (errno == EINTR && pendingSignal == 0) {
                continue;
            }
            SecureFill(text.data(), 0, text.capacity());
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        if (stopAtNewline) {
            if (c == '\n') {
                break;
            }
            text.push_back(c);
        } else {
            text.append(block, static_cast<size_t>(n));
        }
    }
    SecureFill(block, 0, sizeof block);
    c = 0;
    if (!stopAtNewline && !text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    if (!text.empty() && text.back() == '\r') {
        text.pop_back();
    }
    return Secret(std::move(text));
}

} // namespace

std::optional<Secret> ReadPassphraseFile(const std::string& path)
{
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valid()) {
        return std::nullopt;
    }
    return ReadSecret(fd.Get(), false);
}

std::optional<Secret> ReadPassphraseFd(int fd)
{
    return ReadSecret(fd, true);
}

std::optional<Secret> AskPassphrase(std::string_view prompt)
{
    const UniqueFd tty(::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY));
    if (!tty.Valid()) {
        return std::nullopt;
    }
    termios saved{};
    const bool isTerminal = ::tcgetattr(tty.Get(), &saved) == 0;

    // Ctrl-C (or a hang-up) while echo is off must not leave the terminal silent: the signal is
    // held until echo is back on, then delivered as it would have been.
    constexpr int Signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    struct sigaction previous[std::size(Signals)] {};
    struct sigaction record {};
    record.sa_handler = RecordSignal; // no SA_RESTART: the read returns at once
    sigemptyset(&record.sa_mask);
    pendingSignal = 0;
    for (size_t i = 0; i < std::size(Signals); ++i) {
        ::sigaction(Signals[i], &record, &previous[i]);
    }

    if (isTerminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        ::tcsetattr(tty.Get(), TCSAFLUSH, &quiet);
    }
    WriteFull(tty.Get(), reinterpret_cast<const uint8_t*>(prompt.data()), prompt.size(), "/dev/tty");
    auto secret = pendingSignal == 0 ? ReadSecret(tty.Get(), true) : std::nullopt;
    if (isTerminal) {
        ::tcsetattr(tty.Get(), TCSAFLUSH, &saved);
    }

    for (size_t i = 0; i < std::size(Signals); ++i) {
        ::sigaction(Signals[i], &previous[i], nullptr);
    }
    if (const int signal = pendingSignal; signal != 0) {
        pendingSignal = 0;
        static_cast<void>(::write(tty.Get(), "\n", 1));
        ::raise(signal);
        return std::nullopt;
    }
    return secret;
}

} // namespace sealwick
