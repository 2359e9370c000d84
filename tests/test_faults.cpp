// What failures and signals leave on disk, with the real programs: every output-side system call
// of sealwick-cli failed in turn (an LD_PRELOAD shim, as SQLite's I/O-error tests do it), and every
// terminating signal sent to sealwick-cli and to a stub in terminal mode in the middle of a run.
#include "test_sfx_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <vector>

namespace sealwick::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr std::string_view Passphrase = "pass word";

bool StartsWith(const std::string& text, std::string_view head)
{
    return text.rfind(head, 0) == 0;
}

// Whether the process can write no core file: a crash must not put the pass phrase on disk.
bool CoreDumpsOff(pid_t pid)
{
    const std::string limits = ReadText("/proc/" + std::to_string(pid) + "/limits");
    const size_t line = limits.find("Max core file size");
    if (line == std::string::npos) {
        return false;
    }
    const std::string values = limits.substr(line + 18, limits.find('\n', line) - line - 18);
    char soft[32] = {};
    char hard[32] = {};
    return std::sscanf(values.c_str(), "%31s %31s", soft, hard) == 2 && std::string(soft) == "0" &&
           std::string(hard) == "0";
}

// --- failing system calls ------------------------------------------------------------------------

struct FaultScenario {
    const char* name;
    bool encrypting;
    bool existingTarget; // replaced with --force; otherwise the output is new
    bool noTmpfile;      // the file system refuses O_TMPFILE: the named work file is used
};

void PrintTo(const FaultScenario& s, std::ostream* os)
{
    *os << s.name;
}

class FaultInjection : public ::testing::TestWithParam<FaultScenario> {
protected:
    void SetUp() override
    {
        WriteFile(dir / "plain", plain);
        WriteFile(dir / "pw", Bytes(Passphrase.begin(), Passphrase.end()));
        const auto cipher = FindAlgorithm("Blowfish")->create();
        ASSERT_EQ(EncryptFile(dir / "plain", dir / "plain.DPc", Passphrase, *cipher, OutputRules{}),
                  FileCryptResult::frDone);
        encrypted = ReadFile(dir / "plain.DPc");
        if (GetParam().existingTarget) {
            WriteFile(dir / "out", old);
            ::chmod((dir / "out").c_str(), 0600);
        }
    }

    ProcessResult Run(const std::string& call, long n, const std::string& error)
    {
        const FaultScenario& s = GetParam();
        std::vector<std::string> argv = {
            SEALWICK_CLI, s.encrypting ? "encrypt" : "decrypt", "-q", "--passphrase-file", "pw", "-o", "out"};
        if (s.existingTarget) {
            argv.push_back("--force");
        }
        argv.push_back(s.encrypting ? "plain" : "plain.DPc");
        ProcessSpec launch =
            Command(argv, {{"LD_PRELOAD", SEALWICK_FAULT_SHIM},
                           {"SWK_FAIL_CALL", call},
                           {"SWK_FAIL_N", std::to_string(n)},
                           {"SWK_FAIL_ERRNO", error},
                           {"SWK_NO_TMPFILE", s.noTmpfile ? std::optional<std::string>("1") : std::nullopt}});
        launch.folder = dir.Path().string();
        return RunProcess(launch);
    }

    TempDir dir;
    const Bytes plain = Pattern((3 << 20) / 2 + 7, 5); // two stream chunks
    const Bytes old = {'o', 'l', 'd'};
    Bytes encrypted;
};

TEST_P(FaultInjection, EveryFailingCallLeavesTheFolderAsItWas)
{
    const FaultScenario& s = GetParam();
    const auto before = dir.Names();
    const Bytes& expected = s.encrypting ? encrypted : plain;
    for (const std::string call : {"open", "write", "fsync", "link", "close"}) {
        for (const std::string error : {"EIO", "ENOSPC"}) {
            const std::string cause = error == "EIO" ? "input/output error" : "no space left on device";
            long n = 1;
            for (;; ++n) {
                SCOPED_TRACE(call + " #" + std::to_string(n) + " " + error);
                ASSERT_LT(n, 100) << "the run never succeeds";
                const ProcessResult run = Run(call, n, error);
                if (run.status == 0) {
                    EXPECT_EQ(ReadFile(dir / "out"), expected);
                    break;
                }
                EXPECT_EQ(run.status, 1);
                EXPECT_TRUE(StartsWith(run.err, "sealwick-cli: error: ")) << run.err;
                EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << "one line: " << run.err;
                EXPECT_NE(run.err.find(cause), std::string::npos) << run.err;
                EXPECT_EQ(dir.Names(), before) << "nothing left in the folder";
                if (s.existingTarget) {
                    EXPECT_EQ(ReadFile(dir / "out"), old) << "the target is untouched";
                }
            }
            // Every kind but close is made on the way; a close after the file is on disk and named
            // cannot lose anything, and is not reported.
            if (call != "close") {
                EXPECT_GT(n, 1) << call << " was never failed";
            }
            // Back to the folder as it was for the next kind.
            fs::remove(dir / "out");
            if (s.existingTarget) {
                WriteFile(dir / "out", old);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FaultInjection,
                         ::testing::Values(FaultScenario{"EncryptNew", true, false, false},
                                           FaultScenario{"EncryptOverExisting", true, true, false},
                                           FaultScenario{"DecryptNew", false, false, false},
                                           FaultScenario{"DecryptOverExisting", false, true, false},
                                           FaultScenario{"EncryptNewNamedWorkFile", true, false, true},
                                           FaultScenario{"DecryptOverExistingNamedWorkFile", false, true, true}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// --- what others do to a run's files while it goes on ------------------------------------------

// A run of sealwick-cli in a folder of its own, the shim preloaded with env.
class CliMidRun : public ::testing::Test {
protected:
    void SetUp() override { WriteFile(dir / "pw", Bytes(Passphrase.begin(), Passphrase.end())); }

    ProcessResult Run(std::vector<std::string> args, Environment env = {})
    {
        args.insert(args.begin(), SEALWICK_CLI);
        env.emplace_back("LD_PRELOAD", SEALWICK_FAULT_SHIM);
        ProcessSpec launch = Command(args, env);
        launch.folder = dir.Path().string();
        return RunProcess(launch);
    }

    Bytes Decrypted(const std::string& name)
    {
        const auto cipher = FindAlgorithm("Blowfish")->create();
        EXPECT_EQ(DecryptFile(dir / name, dir / "check.out", Passphrase, *cipher, OutputRules{}),
                  FileCryptResult::frDone);
        Bytes plain = ReadFile(dir / "check.out");
        fs::remove(dir / "check.out");
        return plain;
    }

    TempDir dir;
};

// A new version saved over the input, or the input changed in place, while its output was being
// written: --remove keeps it, since the output holds only the version read.
TEST_F(CliMidRun, RemoveKeepsAnInputChangedWhileItWasRead)
{
    const Bytes old = Pattern(5000, 3);
    const std::string text = "a new version\n";
    Bytes appended = old;
    for (const char c : std::string("and more\n")) {
        appended.push_back(static_cast<uint8_t>(c));
    }
    for (const auto& [how, now] : {std::pair{std::string("save"), Bytes(text.begin(), text.end())},
                                   std::pair{std::string("append"), appended}}) {
        SCOPED_TRACE(how);
        WriteFile(dir / "doc", old);
        const ProcessResult run = Run({"encrypt", "-q", "--remove", "--passphrase-file", "pw", "doc"},
                                      {{"SWK_AT", "link"}, {"SWK_DO", how + ":doc"}});
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find("kept \"doc\""), std::string::npos) << run.err;
        ASSERT_TRUE(fs::exists(dir / "doc"));
        EXPECT_EQ(ReadFile(dir / "doc"), now);
        EXPECT_EQ(Decrypted("doc.DPc"), old);
        fs::remove(dir / "doc.DPc");
    }
}

// A folder of the tree swapped for a link to a folder outside it between the walk and the work:
// nothing outside is read, written or removed. The swap comes right before the file is opened, or
// right before its folder is opened for the work (the walk opened it first).
TEST_F(CliMidRun, AFolderSwappedForALinkLeadsNowhereOutsideTheTree)
{
    for (const auto& [at, n] : {std::pair{"open:s.txt", "1"}, std::pair{"open:sub", "2"}}) {
        SCOPED_TRACE(at);
        fs::remove_all(dir / "tree");
        fs::remove_all(dir / "outside");
        fs::create_directories(dir / "tree/sub");
        fs::create_directories(dir / "outside");
        WriteFile(dir / "tree/sub/s.txt", Pattern(100, 1));
        WriteFile(dir / "outside/s.txt", Pattern(100, 2));
        const ProcessResult run = Run({"encrypt", "-q", "-r", "-j", "1", "--remove", "--passphrase-file", "pw", "tree"},
                                      {{"SWK_AT", at}, {"SWK_AT_N", n}, {"SWK_DO", "swap:tree/sub:../outside"}});
        ASSERT_TRUE(fs::is_symlink(dir / "tree/sub")) << "the swap was made";
        EXPECT_EQ(ReadFile(dir / "outside/s.txt"), Pattern(100, 2)) << run.err;
        EXPECT_FALSE(fs::exists(dir / "outside/s.txt.DPc"));
        // The file is read where the walk found it, or not at all.
        EXPECT_TRUE(fs::exists(dir / "tree/sub.old/s.txt") != fs::exists(dir / "tree/sub.old/s.txt.DPc")) << run.err;
    }
}

// A folder that cannot be opened (as without permissions, which root ignores) is one failure of its
// own, named, and the walk goes on past it.
TEST_F(CliMidRun, AnUnreadableFolderFailsAloneAndTheWalkGoesOn)
{
    for (const char* folder : {"tree/a", "tree/locked", "tree/z"}) {
        fs::create_directories(dir / folder);
        WriteFile(dir / (std::string(folder) + "/f.txt"), Pattern(100, 4));
    }
    WriteFile(dir / "tree/top.txt", Pattern(100, 5));
    for (const char* jobs : {"1", "2"}) {
        SCOPED_TRACE(std::string("-j") + jobs);
        const ProcessResult run = Run({"encrypt", "-r", "-j", jobs, "--remove", "--passphrase-file", "pw", "tree"},
                                      {{"SWK_DENY_NAME", "locked"}});
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find("cannot open folder \"tree/locked\": permission denied"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("3 done, 1 failed"), std::string::npos) << run.err;
        for (const char* done : {"tree/a/f.txt.DPc", "tree/z/f.txt.DPc", "tree/top.txt.DPc"}) {
            EXPECT_TRUE(fs::exists(dir / done)) << done;
        }
        EXPECT_TRUE(fs::exists(dir / "tree/locked/f.txt"));
        // Back to plain files for the next run.
        ASSERT_EQ(Run({"decrypt", "-q", "-r", "--remove", "--passphrase-file", "pw", "tree"}).status, 0);
    }
}

// A worker thread that cannot start ends the run with one line and status 1, every thread started
// joined, and no file taken; a thread of a file's own run that cannot start fails that file, named.
TEST_F(CliMidRun, AThreadThatCannotStartEndsTheRunCleanly)
{
    for (const char* name : {"a", "b", "c"}) {
        WriteFile(dir / name, Pattern(1000, 6));
    }
    const ProcessResult run = Run({"encrypt", "-j", "3", "--passphrase-file", "pw", "a", "b", "c"},
                                  {{"SWK_FAIL_CALL", "thread"}, {"SWK_FAIL_N", "2"}});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err.find("terminate"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("sealwick-cli: error: cannot start a worker thread: resource temporarily unavailable"),
              std::string::npos)
        << run.err;
    for (const char* name : {"a.DPc", "b.DPc", "c.DPc"}) {
        EXPECT_FALSE(fs::exists(dir / name)) << name;
    }

    if (UsableCores() < 2) {
        GTEST_SKIP() << "one core: a file's run starts no thread";
    }
    WriteFile(dir / "big", Pattern((3 << 20) / 2 + 7, 7)); // two chunks: read, computed and written on threads
    const ProcessResult alone = Run({"encrypt", "-j", "1", "--passphrase-file", "pw", "big"},
                                    {{"SWK_FAIL_CALL", "thread"}, {"SWK_FAIL_N", "1"}});
    EXPECT_EQ(alone.status, 1) << alone.err;
    EXPECT_NE(alone.err.find("cannot encrypt \"big\": resource temporarily unavailable"), std::string::npos)
        << alone.err;
    EXPECT_FALSE(fs::exists(dir / "big.DPc"));
}

// --remove removes the input once the output is on disk: a FIFO has nothing to flush (opening it to
// flush waited for ever), and an output written through a link is flushed where it lies.
TEST_F(CliMidRun, RemoveAfterAnOutputThatIsAFifoOrALink)
{
    const Bytes plain = Pattern(30000, 8);
    WriteFile(dir / "plain", plain);
    const auto cipher = FindAlgorithm("Blowfish")->create();
    ASSERT_EQ(EncryptFile(dir / "plain", dir / "sent.DPc", Passphrase, *cipher, OutputRules{}),
              FileCryptResult::frDone);

    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    Bytes read;
    std::thread reader([&] {
        const int fd = ::open((dir / "fifo").c_str(), O_RDONLY | O_CLOEXEC);
        uint8_t buffer[4096];
        ssize_t n = 0;
        while (fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0) {
            read.insert(read.end(), buffer, buffer + n);
        }
        ::close(fd);
    });
    const ProcessResult run = Run({"decrypt", "-q", "--remove", "--passphrase-file", "pw", "-o", "fifo", "sent.DPc"});
    // Should the run not have opened the FIFO, this lets the reader go.
    ::close(::open((dir / "fifo").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    reader.join();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read, plain);
    EXPECT_FALSE(fs::exists(dir / "sent.DPc"));

    ASSERT_EQ(EncryptFile(dir / "plain", dir / "sent.DPc", Passphrase, *cipher, OutputRules{}),
              FileCryptResult::frDone);
    WriteFile(dir / "target", {'o', 'l', 'd'});
    fs::create_symlink("target", dir / "link");
    const ProcessResult linked =
        Run({"decrypt", "-q", "-f", "--remove", "--passphrase-file", "pw", "-o", "link", "sent.DPc"});
    EXPECT_EQ(linked.status, 0) << linked.err;
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(ReadFile(dir / "target"), plain);
    EXPECT_FALSE(fs::exists(dir / "sent.DPc"));
}

// --- terminating signals -------------------------------------------------------------------------

const int Signals[] = {SIGHUP, SIGPIPE, SIGXFSZ, SIGUSR1, SIGALRM, SIGINT, SIGTERM};

// sealwick-cli reading its input from a FIFO that the test feeds: the run stops, deterministically,
// with its work file open and part of the output written, and the signal comes then.
TEST(CliSignals, EachSignalMidRunLeavesTheFolderAsItWas)
{
    const Bytes plain = Pattern(300000, 8);
    for (const int signal : Signals) {
        for (const bool encrypting : {true, false}) {
            for (const bool namedWorkFile : {false, true}) {
                SCOPED_TRACE(std::string(::sigabbrev_np(signal)) + (encrypting ? " encrypt" : " decrypt") +
                             (namedWorkFile ? " named work file" : ""));
                TempDir dir;
                WriteFile(dir / "pw", Bytes(Passphrase.begin(), Passphrase.end()));
                WriteFile(dir / "plain", plain);
                const auto cipher = FindAlgorithm("Blowfish")->create();
                ASSERT_EQ(EncryptFile(dir / "plain", dir / "plain.DPc", Passphrase, *cipher, OutputRules{}),
                          FileCryptResult::frDone);
                const Bytes input = ReadFile(dir / (encrypting ? "plain" : "plain.DPc"));
                fs::remove(dir / "plain");
                fs::remove(dir / "plain.DPc");
                WriteFile(dir / "out", {'o', 'l', 'd'});
                ASSERT_EQ(::mkfifo((dir / "in").c_str(), 0600), 0);
                const auto before = dir.Names();

                // Read-write, so opening does not wait for the program; never closed before the signal.
                const int feed = ::open((dir / "in").c_str(), O_RDWR | O_CLOEXEC);
                ASSERT_GE(feed, 0);
                ProcessSpec launch = Command(
                    {SEALWICK_CLI, encrypting ? "encrypt" : "decrypt", "-a", "blowfish", "-q", "-f",
                     "--passphrase-file", "pw", "-o", "out", "in"},
                    {{"LD_PRELOAD", namedWorkFile ? std::optional<std::string>(SEALWICK_FAULT_SHIM) : std::nullopt},
                     {"SWK_NO_TMPFILE", "1"}});
                launch.folder = dir.Path().string();
                Process cli(launch);
                ASSERT_EQ(::write(feed, input.data(), 100000), 100000);
                ASSERT_TRUE(WaitUntil([&] { return HoldsWorkFile(cli.Pid(), dir); })) << cli.Err();
                EXPECT_TRUE(CoreDumpsOff(cli.Pid()));
                ::kill(cli.Pid(), signal);
                const ProcessResult run = cli.Wait();
                ::close(feed);

                EXPECT_EQ(run.status, 128 + signal) << run.err;
                EXPECT_NE(run.err.find(std::string("interrupted by SIG") + ::sigabbrev_np(signal)), std::string::npos)
                    << run.err;
                EXPECT_EQ(dir.Names(), before);
                EXPECT_EQ(ReadFile(dir / "out"), (Bytes{'o', 'l', 'd'}));
            }
        }
    }
}

// Replacing an output first gives the unnamed work file a hidden name of its own; a signal right
// after that link, before the name is where the handler looks, must still find and remove it.
TEST(CliSignals, ASignalAsTheWorkFileTakesAHiddenNameLeavesNothing)
{
    for (const bool encrypting : {true, false}) {
        SCOPED_TRACE(encrypting ? "encrypt" : "decrypt");
        TempDir dir;
        WriteFile(dir / "pw", Bytes(Passphrase.begin(), Passphrase.end()));
        WriteFile(dir / "plain", Pattern(5000, 3));
        const auto cipher = FindAlgorithm("Blowfish")->create();
        ASSERT_EQ(EncryptFile(dir / "plain", dir / "plain.DPc", Passphrase, *cipher, OutputRules{}),
                  FileCryptResult::frDone);
        WriteFile(dir / "out", {'o', 'l', 'd'});
        const auto before = dir.Names();

        ProcessSpec launch = Command({SEALWICK_CLI, encrypting ? "encrypt" : "decrypt", "-q", "-f", "--passphrase-file",
                                      "pw", "-o", "out", encrypting ? "plain" : "plain.DPc"},
                                     {{"LD_PRELOAD", SEALWICK_FAULT_SHIM},
                                      {"SWK_AT", "linked"},
                                      {"SWK_DO", "raise:" + std::to_string(SIGTERM)}});
        launch.folder = dir.Path().string();
        const ProcessResult run = RunProcess(launch);

        EXPECT_EQ(run.status, 128 + SIGTERM) << run.err;
        EXPECT_EQ(dir.Names(), before);
        EXPECT_EQ(ReadFile(dir / "out"), (Bytes{'o', 'l', 'd'}));
    }
}

// nohup starts sealwick-cli with SIGHUP ignored, a shell a background job with SIGINT ignored, and
// a file size limit may come with SIGXFSZ ignored: such a signal passes the run by, which ends with
// the whole output.
TEST(CliSignals, ASignalStartedIgnoredLeavesTheRunGoing)
{
    const Bytes plain = Pattern(300000, 9);
    for (const int signal : {SIGHUP, SIGINT, SIGXFSZ}) {
        SCOPED_TRACE(::sigabbrev_np(signal));
        TempDir dir;
        WriteFile(dir / "pw", Bytes(Passphrase.begin(), Passphrase.end()));
        ASSERT_EQ(::mkfifo((dir / "in").c_str(), 0600), 0);
        const int feed = ::open((dir / "in").c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(feed, 0);
        ProcessSpec launch = Command(
            {SEALWICK_CLI, "encrypt", "-a", "blowfish", "-q", "--passphrase-file", "pw", "-o", "out.DPc", "in"});
        launch.folder = dir.Path().string();
        launch.ignoredSignals = {signal};
        Process cli(launch);
        ASSERT_EQ(::write(feed, plain.data(), 100000), 100000);
        ASSERT_TRUE(WaitUntil([&] { return HoldsWorkFile(cli.Pid(), dir); })) << cli.Err();
        ::kill(cli.Pid(), signal);
        // The rest, without waiting for ever on a program that has gone.
        ASSERT_EQ(::fcntl(feed, F_SETFL, O_NONBLOCK), 0);
        size_t sent = 100000;
        EXPECT_TRUE(WaitUntil([&] {
            const ssize_t n = ::write(feed, plain.data() + sent, plain.size() - sent);
            sent += static_cast<size_t>(std::max<ssize_t>(n, 0));
            return sent == plain.size() || !cli.Running();
        }));
        ::close(feed);
        const ProcessResult run = cli.Wait();

        EXPECT_EQ(run.status, 0) << run.err;
        const auto cipher = FindAlgorithm("Blowfish")->create();
        ASSERT_EQ(DecryptFile(dir / "out.DPc", dir / "back", Passphrase, *cipher, OutputRules{}),
                  FileCryptResult::frDone);
        EXPECT_EQ(ReadFile(dir / "back"), plain);
    }
}

#if defined(SEALWICK_BLOWFISH_STUB)
// A stub in terminal mode: stopped while it waits for the pass phrase (from a FIFO the test holds),
// and in the middle of restoring a large file, with its unnamed work file open in the folder.
class StubSignals : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        programs = new TempDir;
        program = MakeSfxProgram(*programs, "big.exe", "big.bin", Pattern(64 << 20, 2), Passphrase, "Blowfish",
                                 SEALWICK_BLOWFISH_STUB, BlowfishStubLength);
    }
    static void TearDownTestSuite() { delete programs; }

    static TempDir* programs;
    static std::string program;
};

TempDir* StubSignals::programs = nullptr;
std::string StubSignals::program;

TEST_F(StubSignals, EachSignalLeavesTheTargetFolderEmpty)
{
    for (const int signal : Signals) {
        for (const bool midRun : {false, true}) {
            SCOPED_TRACE(std::string(::sigabbrev_np(signal)) + (midRun ? " mid-run" : " at the prompt"));
            TempDir target;
            TempDir secrets;
            ASSERT_EQ(::mkfifo((secrets / "pw").c_str(), 0600), 0);
            const int feed = ::open((secrets / "pw").c_str(), O_RDWR | O_CLOEXEC);
            ASSERT_GE(feed, 0);
            Process stub(Command({program, "--target", target.Path().string(), "--passphrase-file", secrets / "pw"},
                                 {{"DISPLAY", std::nullopt}}));
            // Waiting for the pass phrase: the FIFO is open in the stub (not in the child before it
            // became the stub).
            ASSERT_TRUE(WaitUntil([&] {
                std::error_code ignored;
                const std::string proc = "/proc/" + std::to_string(stub.Pid());
                if (fs::read_symlink(proc + "/exe", ignored) != fs::path(program)) {
                    return false;
                }
                for (const auto& fd : fs::directory_iterator(proc + "/fd", ignored)) {
                    if (fs::read_symlink(fd.path(), ignored) == fs::path(secrets / "pw")) {
                        return true;
                    }
                }
                return false;
            })) << stub.Err();
            if (midRun) {
                const std::string line = std::string(Passphrase) + "\n";
                ASSERT_EQ(::write(feed, line.data(), line.size()), static_cast<ssize_t>(line.size()));
                ::close(feed);
                ASSERT_TRUE(WaitUntil([&] { return HoldsWorkFile(stub.Pid(), target); })) << stub.Err();
            }
            EXPECT_TRUE(CoreDumpsOff(stub.Pid()));
            ::kill(stub.Pid(), signal);
            const ProcessResult run = stub.Wait();
            if (!midRun) {
                ::close(feed);
            }
            EXPECT_EQ(run.status, 128 + signal) << run.err;
            EXPECT_TRUE(target.Names().empty()) << "left behind: " << *target.Names().begin();
        }
    }
}
#endif

} // namespace
} // namespace sealwick::test
