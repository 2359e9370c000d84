// The terminal library shared by sealwick-cli and the stub, where the end-to-end runs of both
// cannot reach: the termination guard's signal handling and the own-folder lookup.
#include "terminal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using sealwick::terminal::OwnFolder;
using sealwick::terminal::TerminatingSignals;
using sealwick::terminal::TerminationGuard;

struct sigaction Current(int signal)
{
    struct sigaction now {};
    ::sigaction(signal, nullptr, &now);
    return now;
}

// Every terminating signal ignored around a guard, to see the guard hand back what it found.
class Ignored {
public:
    Ignored()
    {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        for (size_t i = 0; i < std::size(TerminatingSignals); ++i) {
            ::sigaction(TerminatingSignals[i], &ignore, &saved[i]);
        }
    }
    Ignored(const Ignored&) = delete;
    Ignored& operator=(const Ignored&) = delete;
    ~Ignored()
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
    const Ignored ignored;
    {
        const TerminationGuard guard("prog");
        EXPECT_NE(Current(SIGHUP).sa_handler, SIG_IGN);
    }
    for (const int signal : TerminatingSignals) {
        EXPECT_EQ(Current(signal).sa_handler, SIG_IGN) << signal;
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
