// The terminal library shared by sealwick-cli and the stub, where the end-to-end runs of both
// cannot reach: the interrupt guard's signal handling and the own-folder lookup.
#include "terminal.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

namespace {

using sealwick::terminal::InterruptGuard;
using sealwick::terminal::OwnFolder;

struct sigaction Current(int signal)
{
    struct sigaction now {};
    ::sigaction(signal, nullptr, &now);
    return now;
}

// Ignored signals around the guard, so a guard that fails to catch one cannot end the test run.
class Ignored {
public:
    Ignored()
    {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGINT, &ignore, &savedInt);
        ::sigaction(SIGTERM, &ignore, &savedTerm);
    }
    Ignored(const Ignored&) = delete;
    Ignored& operator=(const Ignored&) = delete;
    ~Ignored()
    {
        ::sigaction(SIGINT, &savedInt, nullptr);
        ::sigaction(SIGTERM, &savedTerm, nullptr);
    }

private:
    struct sigaction savedInt {};
    struct sigaction savedTerm {};
};

TEST(InterruptGuard, EachSignalRaisesTheFlagAndTheHandlersComeBack)
{
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        const Ignored ignored;
        {
            const InterruptGuard guard;
            EXPECT_FALSE(InterruptGuard::Interrupted());
            ::raise(signal);
            EXPECT_TRUE(InterruptGuard::Interrupted());
        }
        EXPECT_EQ(Current(SIGINT).sa_handler, SIG_IGN);
        EXPECT_EQ(Current(SIGTERM).sa_handler, SIG_IGN);
        // A new run starts uninterrupted.
        const InterruptGuard next;
        EXPECT_FALSE(InterruptGuard::Interrupted());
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
