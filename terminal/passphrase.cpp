#include "passphrase.h"

#include "bytes.h"
#include "file_io.h"
#include "terminal.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <termios.h>
#include <unistd.h>

namespace sealwick {

namespace {

constexpr size_t MaxSecretBytes = terminal::MaxPassphraseBytes;

// A signal that arrived while the terminal's echo was off; see AskPassphrase.
volatile std::sig_atomic_t pendingSignal = 0;

extern "C" void RecordSignal(int signal)
{
    pendingSignal = signal;
}

// Erases a buffer on every way out.
class WipeBuffer {
public:
    WipeBuffer(void* data, size_t size) : bytes(data), count(size) {}
    WipeBuffer(const WipeBuffer&) = delete;
    WipeBuffer& operator=(const WipeBuffer&) = delete;
    ~WipeBuffer() { SecureFill(bytes, 0, count); }

private:
    void* bytes;
    size_t count;
};

// Reads everything up to stopAtNewline's first newline or the end, one byte at a time when
// stopping at a newline so nothing after it is taken from a shared descriptor. More than
// MaxSecretBytes is refused with EFBIG. On every failure what was read is erased.
std::optional<Secret> ReadSecret(int fd, bool stopAtNewline)
{
    // A trailing "\r\n" may come on top of the longest pass phrase.
    constexpr size_t MostRead = MaxSecretBytes + 2;
    std::string text;
    // Room for all of it up front: no reallocation leaves a stray copy behind.
    text.reserve(MostRead + sizeof(char[4096]));
    char c = 0;
    char block[4096];
    const WipeBuffer wipeBlock(block, sizeof block);
    const WipeBuffer wipeByte(&c, sizeof c);
    for (;;) {
        const ssize_t n = stopAtNewline ? ::read(fd, &c, 1) : ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR && pendingSignal == 0) {
            continue;
        }
        if (n == 0 || (n > 0 && stopAtNewline && c == '\n')) {
            break;
        }
        if (n > 0) {
            text.append(stopAtNewline ? &c : block, static_cast<size_t>(n));
        }
        if (n < 0 || text.size() > MostRead) {
            const int error = n < 0 ? errno : EFBIG;
            SecureFill(text.data(), 0, text.capacity());
            errno = error;
            return std::nullopt;
        }
    }
    if (!stopAtNewline && !text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    if (!text.empty() && text.back() == '\r') {
        text.pop_back();
    }
    if (text.size() > MaxSecretBytes) {
        SecureFill(text.data(), 0, text.capacity());
        errno = EFBIG;
        return std::nullopt;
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

namespace {

// The terminal's settings and the signal handlers as they were before the prompt, put back on
// every way out, a throwing write of the prompt included.
class QuietTerminal {
public:
    explicit QuietTerminal(int terminal) : tty(terminal)
    {
        // Ctrl-C (or a hang-up, or any other signal that ends the program) while echo is off must
        // not leave the terminal silent: the signal is held until echo is back on, then delivered as
        // it would have been. One that is ignored stays ignored.
        struct sigaction record {};
        record.sa_handler = RecordSignal; // no SA_RESTART: the read returns at once
        sigemptyset(&record.sa_mask);
        pendingSignal = 0;
        for (size_t i = 0; i < std::size(Signals); ++i) {
            ::sigaction(Signals[i], nullptr, &previous[i]);
            if (previous[i].sa_handler != SIG_IGN) {
                ::sigaction(Signals[i], &record, nullptr);
            }
        }
        isTerminal = ::tcgetattr(tty, &saved) == 0;
        if (isTerminal) {
            termios quiet = saved;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            quiet.c_lflag |= ECHONL;
            ::tcsetattr(tty, TCSAFLUSH, &quiet);
        }
    }
    QuietTerminal(const QuietTerminal&) = delete;
    QuietTerminal& operator=(const QuietTerminal&) = delete;
    ~QuietTerminal()
    {
        if (isTerminal) {
            ::tcsetattr(tty, TCSAFLUSH, &saved);
        }
        for (size_t i = 0; i < std::size(Signals); ++i) {
            ::sigaction(Signals[i], &previous[i], nullptr);
        }
        if (const int signal = pendingSignal; signal != 0) {
            pendingSignal = 0;
            [[maybe_unused]] const ssize_t written = ::write(tty, "\n", 1);
            ::raise(signal);
        }
    }

private:
    // The terminating signals and Ctrl-\.
    static constexpr auto Signals = [] {
        std::array<int, std::size(TerminatingSignals) + 1> all{};
        std::copy(std::begin(TerminatingSignals), std::end(TerminatingSignals), all.begin());
        all.back() = SIGQUIT;
        return all;
    }();
    int tty;
    termios saved{};
    bool isTerminal = false;
    struct sigaction previous[std::size(Signals)]{};
};

} // namespace

std::optional<Secret> AskPassphrase(std::string_view prompt)
{
    const UniqueFd tty(::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY));
    if (!tty.Valid()) {
        return std::nullopt;
    }
    std::optional<Secret> secret;
    {
        const QuietTerminal quiet(tty.Get());
        WriteFull(tty.Get(), reinterpret_cast<const uint8_t*>(prompt.data()), prompt.size(), "/dev/tty");
        if (pendingSignal == 0) {
            secret = ReadSecret(tty.Get(), true);
        }
        if (pendingSignal != 0) {
            secret.reset();
        }
    }
    return secret;
}

} // namespace sealwick
