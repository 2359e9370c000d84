// The terminal library shared by sealwick-cli and the stub, where the end-to-end runs of both
// cannot reach: the termination guard's signal handling, with the pass-phrase prompt too, and the
// own-folder lookup.
#include "terminal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <string>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

using sealwick::TerminatingSignals;
using sealwick::terminal::OwnFolder;
using sealwick::terminal::TerminationGuard;

struct sigaction Current(int signal)
{
    struct sigaction now {};
    ::sigaction(signal, nullptr, &now);
    return now;
}

// The terminating signals set around a guard, some ignored and the others at their defaults, to see
// what the guard keeps and what it hands back.
class Dispositions {
public:
    explicit Dispositions(std::initializer_list<int> ignored)
    {
        for (size_t i = 0; i < std::size(TerminatingSignals); ++i) {
            struct sigaction set {};
            const bool ignore = std::find(ignored.begin(), ignored.end(), TerminatingSignals[i]) != ignored.end();
            set.sa_handler = ignore ? SIG_IGN : SIG_DFL;
            sigemptyset(&set.sa_mask);
            ::sigaction(TerminatingSignals[i], &set, &saved[i]);
        }
    }
    Dispositions(const Dispositions&) = delete;
    Dispositions& operator=(const Dispositions&) = delete;
    ~Dispositions()
    {
        for (size_t i = 0; i < std::size(TerminatingSignals); ++i) {
            ::sigaction(TerminatingSignals[i], &saved[i], nullptr);
        }
    }

private:
    struct sigaction saved[std::size(TerminatingSignals)]{};
};

TEST(TerminationGuard, EachSignalEndsTheProgramWith128PlusItsNumberAndSaysSo)
{
    for (const int signal : TerminatingSignals) {
        SCOPED_TRACE(signal);
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::dup2(pipeFds[1], STDERR_FILENO);
            const TerminationGuard guard("prog");
            ::raise(signal);
            ::_exit(0);
        }
        ::close(pipeFds[1]);
        char text[128] = {};
        const ssize_t n = ::read(pipeFds[0], text, sizeof text - 1);
        ::close(pipeFds[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
        EXPECT_EQ(std::string(text, static_cast<size_t>(std::max<ssize_t>(n, 0))),
                  std::string("prog: error: interrupted by SIG") + ::sigabbrev_np(signal) + "\n");
    }
}

TEST(TerminationGuard, TheHandlersComeBackAfterwards)
{
    const Dispositions before({SIGHUP});
    {
        const TerminationGuard guard("prog");
        EXPECT_NE(Current(SIGTERM).sa_handler, SIG_DFL);
    }
    for (const int signal : TerminatingSignals) {
        EXPECT_EQ(Current(signal).sa_handler, signal == SIGHUP ? SIG_IGN : SIG_DFL) << signal;
    }
}

// nohup starts a program with SIGHUP ignored, a shell a background job with SIGINT ignored: the
// disposition is inherited through exec, and the guard must not take it over.
TEST(TerminationGuard, ASignalIgnoredAtTheStartStaysIgnored)
{
    for (const int signal : TerminatingSignals) {
        SCOPED_TRACE(::sigabbrev_np(signal));
        const pid_t child = ::fork();
        if (child == 0) {
            const Dispositions started({signal});
            const TerminationGuard guard("prog");
            const bool othersHandled =
                std::all_of(std::begin(TerminatingSignals), std::end(TerminatingSignals), [&](int other) {
                    const auto handler = Current(other).sa_handler;
                    return other == signal ? handler == SIG_IGN : handler != SIG_DFL && handler != SIG_IGN;
                });
            ::raise(signal);
            ::_exit(othersHandled ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal";
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the ignored signal's exit status, or another signal unhandled";
    }
}

// A child asking for a pass phrase with the guard on, on a pseudo-terminal of its own (the one
// /dev/tty opens), started with the signals in ignored ignored. It ends with 0 when it was given
// "typed", 1 otherwise.
class Prompting {
public:
    explicit Prompting(std::initializer_list<int> ignored)
    {
        if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
            throw std::runtime_error("openpty failed");
        }
        child = ::fork();
        if (child == 0) {
            ::close(master);
            ::setsid();
            ::ioctl(slave, TIOCSCTTY, 0);
            ::dup2(slave, STDERR_FILENO);
            const Dispositions started(ignored);
            const TerminationGuard guard("prog");
            const auto secret = sealwick::AskPassphrase("Pass phrase: ");
            ::_exit(secret && secret->View() == "typed" ? 0 : 1);
        }
    }
    Prompting(const Prompting&) = delete;
    Prompting& operator=(const Prompting&) = delete;
    ~Prompting()
    {
        if (child > 0 && status == -1) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
        ::close(master);
        ::close(slave);
    }

    // Whether the prompt showed and the child waits for the answer, within a generous ceiling.
    bool PromptShown()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::string screen;
        while (screen.find("Pass phrase: ") == std::string::npos) {
            pollfd ready{master, POLLIN, 0};
            char chunk[256];
            if (::poll(&ready, 1, 30000) != 1) {
                return false;
            }
            const ssize_t n = ::read(master, chunk, sizeof chunk);
            if (n <= 0) {
                return false;
            }
            screen.append(chunk, static_cast<size_t>(n));
        }
        while (!Reading()) {
            if (std::chrono::steady_clock::now() > until) {
                return false;
            }
            std::this_thread::yield();
        }
        return true;
    }
    [[nodiscard]] bool Echoing() const
    {
        termios now{};
        return ::tcgetattr(slave, &now) == 0 && (now.c_lflag & ECHO) != 0;
    }
    // Once the child waits in read() for the typed line: a signal sent earlier, between the prompt's
    // check for a held signal and the read, would be held while the read waits on.
    [[nodiscard]] bool Reading() const
    {
        std::ifstream in("/proc/" + std::to_string(child) + "/syscall");
        long number = -1;
        return (in >> number) && number == SYS_read;
    }
    // Once no signal waits for the child any more: handled or dropped.
    [[nodiscard]] bool NothingPending() const
    {
        std::ifstream in("/proc/" + std::to_string(child) + "/status");
        std::string line;
        int zeros = 0;
        while (std::getline(in, line)) {
            if (line.starts_with("SigPnd:") || line.starts_with("ShdPnd:")) {
                zeros += line.find_first_not_of("0\t ", 7) == std::string::npos ? 1 : 0;
            }
        }
        return zeros == 2;
    }
    void Type(const std::string& text) const
    {
        [[maybe_unused]] const ssize_t written = ::write(master, text.data(), text.size());
    }
    int Wait()
    {
        ::waitpid(child, &status, 0);
        return status;
    }
    [[nodiscard]] pid_t Pid() const { return child; }

private:
    int master = -1;
    int slave = -1;
    pid_t child = -1;
    int status = -1;
};

// The pass phrase is typed with echo off; a terminating signal then must not leave the terminal
// silent for the shell the user comes back to.
TEST(TerminationGuard, ASignalAtThePassPhrasePromptTurnsTheEchoBackOn)
{
    for (const int signal : TerminatingSignals) {
        SCOPED_TRACE(::sigabbrev_np(signal));
        Prompting prompting({});
        ASSERT_TRUE(prompting.PromptShown());
        EXPECT_FALSE(prompting.Echoing()) << "echo is off while the pass phrase is typed";
        ::kill(prompting.Pid(), signal);
        const int status = prompting.Wait();
        ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself";
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
        EXPECT_TRUE(prompting.Echoing()) << "echo is still off";
    }
}

// Under nohup a hang-up passes the prompt by as it passes the rest of the run.
TEST(TerminationGuard, ASignalIgnoredAtTheStartPassesThePromptBy)
{
    for (const int signal : TerminatingSignals) {
        SCOPED_TRACE(::sigabbrev_np(signal));
        Prompting prompting({signal});
        ASSERT_TRUE(prompting.PromptShown());
        ::kill(prompting.Pid(), signal);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!prompting.NothingPending() && std::chrono::steady_clock::now() < until) {
            std::this_thread::yield();
        }
        prompting.Type("typed\n");
        const int status = prompting.Wait();
        ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal";
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the prompt gave up";
    }
}

TEST(OwnFolder, IsTheRunningProgramsFolderWithASeparator)
{
    const std::string folder = OwnFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    const auto self = std::filesystem::canonical("/proc/self/exe");
    EXPECT_TRUE(std::filesystem::equivalent(folder, self.parent_path()));
    EXPECT_TRUE(std::filesystem::exists(folder + self.filename().string()));
}

} // namespace
