// The terminal library shared by sealwick-cli and the stub, where the end-to-end runs of both
// cannot reach: the termination guard's signal handling and the own-folder lookup.
#include "terminal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <string>
#include <sys/wait.h>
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
