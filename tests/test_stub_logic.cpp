// The stub's window-free logic without a real stub, so that it runs under the sanitizers too: its
// command line, its terminal face restoring from a program built on a stand-in stub (a pseudo-terminal
// types the pass phrases), and the restore a window runs on a thread of its own.
#include "blowfish.h"
#include "filecrypt.h"
#include "stub_logic.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace sealwick::test {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint64_t FakeStubLength = 4096;
constexpr std::string_view Passphrase = "pass word";

std::unique_ptr<BlockCipher> MakeBlowfish()
{
    return std::make_unique<Blowfish>();
}

const stub::StubBuild FakeBuild{"SEALWICK SFX (BLOWFISH) 1.0", "Blowfish", PayloadOffsetFor(FakeStubLength),
                                MakeBlowfish};

// --- what the recipient is told ------------------------------------------------------------------

TEST(StubTexts, SizesAsAPersonReadsThem)
{
    struct Case {
        uint64_t bytes;
        const char* text;
    };
    for (const Case c :
         {Case{0, "0 bytes"}, Case{1, "1 byte"}, Case{999, "999 bytes"}, Case{1000, "1.0 kB"}, Case{1234567, "1.2 MB"},
          Case{999949, "999.9 kB"}, Case{999950, "1.0 MB"}, Case{4500000000, "4.5 GB"}, Case{UINT64_MAX, "18.4 EB"}}) {
        EXPECT_EQ(stub::SizeText(c.bytes), c.text) << c.bytes;
    }
    EXPECT_EQ(stub::CarriedText({"report.doc", 1234567}), "report.doc, 1.2 MB");
}

// A fixed interface text, the same on both systems' about windows: nothing escaped, and a version of
// its own that no release changes.
TEST(StubTexts, MailLinkAddress)
{
    EXPECT_EQ(stub::MailLinkAddress("a b@example.org"),
              "mailto:a b@example.org?subject=Your Program sealwick sfx 1.04");
}

// --- the command line ----------------------------------------------------------------------------

TEST(StubArguments, Parse)
{
    struct Case {
        std::vector<const char*> args;
        const char* error; // a piece of the error, or "" for none
        bool terminal;
        const char* target;
        const char* file;
        int fd;
        bool check = false;
        bool info = false;
    };
    const Case cases[] = {
        {{}, "", false, ".", "", -1},
        {{"--target", "/t"}, "", true, "/t", "", -1},
        {{"-t", "/t", "--passphrase-fd", "3"}, "", true, "/t", "", 3},
        {{"--target=/t", "--passphrase-file=pw"}, "", true, "/t", "pw", -1},
        {{"--passphrase-file", "pw"}, "", true, ".", "pw", -1},
        {{"--passphrase-fd", "3x"}, "descriptor number", false, ".", "", -1},
        {{"--passphrase-fd", "-1"}, "descriptor number", false, ".", "", -1},
        {{"--passphrase-file", "pw", "--passphrase-fd", "0"}, "exclude each other", true, ".", "pw", 0},
        {{"--force"}, "", true, ".", "", -1},
        {{"-f", "-t", "/t"}, "", true, "/t", "", -1},
        {{"--target"}, "needs a value", false, ".", "", -1},
        {{"--target="}, "needs a folder", false, ".", "", -1},
        {{"--bogus"}, "unknown option --bogus", false, ".", "", -1},
        {{"file.dpa"}, "unexpected argument", false, ".", "", -1},
        {{"--check"}, "", true, ".", "", -1, true, false},
        {{"--info", "-t", "/t"}, "", true, "/t", "", -1, false, true},
        {{"--check", "--info"}, "exclude each other", true, ".", "", -1},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv = {"report.exe"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto parsed = stub::ParseArguments(static_cast<int>(argv.size()), argv.data());
        const std::string line = argv.size() > 1 ? argv[1] : "(none)";
        if (*c.error == '\0') {
            EXPECT_EQ(parsed.error, "") << line;
        } else {
            EXPECT_NE(parsed.error.find(c.error), std::string::npos) << line << ": " << parsed.error;
            continue;
        }
        EXPECT_EQ(parsed.options.terminal, c.terminal) << line;
        EXPECT_EQ(parsed.options.target, c.target) << line;
        EXPECT_EQ(parsed.options.passphrase.file, c.file) << line;
        EXPECT_EQ(parsed.options.passphrase.fd, c.fd) << line;
        EXPECT_EQ(parsed.options.check, c.check) << line;
        EXPECT_EQ(parsed.options.info, c.info) << line;
    }
    const char* help[] = {"report.exe", "--help"};
    EXPECT_TRUE(stub::ParseArguments(2, help).options.help);
}

// Each system's examples are command lines its own shell takes, with the program's name in them.
TEST(StubTexts, UsageSpeaksTheShellOfItsSystem)
{
    struct Case {
        const char* system;
        const stub::UsageSystem& usage;
        const char* program;
        std::vector<const char*> present;
        std::vector<const char*> absent;
    };
    const Case cases[] = {
        {"posix",
         stub::PosixUsage,
         "report.bin",
         {"Usage: report.bin [--target DIR]", "DISPLAY= ./report.bin --target ~/restored\n",
          "./report.bin --passphrase-fd 3 3<secret.txt\n", "128 + the signal's"},
         {"{}", ".exe", "console"}},
        {"windows",
         stub::WindowsUsage,
         "report.exe",
         {"Usage: report.exe [--target DIR]", "\n  report.exe --target DIR --passphrase-file FILE\n",
          "start /wait report.exe ", "Ctrl-Break"},
         {"{}", "DISPLAY", "3<", "./", "~/", "signal", "terminal"}},
    };
    for (const Case& c : cases) {
        const std::string text = stub::UsageText(c.program, FakeBuild, c.usage);
        for (const char* piece : c.present) {
            EXPECT_NE(text.find(piece), std::string::npos) << c.system << ": " << piece << "\n" << text;
        }
        for (const char* piece : c.absent) {
            EXPECT_EQ(text.find(piece), std::string::npos) << c.system << ": " << piece << "\n" << text;
        }
        EXPECT_TRUE(text.starts_with("SEALWICK SFX (BLOWFISH) 1.0\n")) << c.system;
        EXPECT_TRUE(text.ends_with(". An interrupted or failed run leaves nothing behind.\n")) << c.system;
    }
}

class StubTerminal : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteFile(build / "report.doc", plain);
        Blowfish cipher;
        ASSERT_EQ(EncryptFile(build / "report.doc", build / "report.doc.DPc", Passphrase, cipher, OutputRules{}),
                  FileCryptResult::frDone);
        WriteFile(build / "stub.bin", Pattern(FakeStubLength, 5));
        ASSERT_EQ(BuildSfx(build / "stub.bin", FakeStubLength, program, build / "report.doc.DPc"), SfxResult::sfxDone);
        WriteFile(build / "pw", Bytes(Passphrase.begin(), Passphrase.end()));
    }

    // Runs the terminal face; returns the exit status, standard output in out and error in err.
    int Run(bool force, const std::string& extra = "")
    {
        stub::StubOptions options;
        options.target = target.Path().string();
        options.passphrase.file = build / "pw";
        options.force = force;
        options.check = extra == "--check";
        options.info = extra == "--info";
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const int status = stub::RunInTerminal(FakeBuild, options, "report.exe", program);
        err = ::testing::internal::GetCapturedStderr();
        out = ::testing::internal::GetCapturedStdout();
        return status;
    }

    TempDir build;
    TempDir target;
    const std::string program = build / "report.exe";
    const Bytes plain = Pattern(50001, 3);
    std::string out;
    std::string err;
};

// What a window says before it asks: the carried file, or why there is none, never an exception.
TEST_F(StubTerminal, CarriedStatusNamesTheFileOrWhyThereIsNone)
{
    EXPECT_EQ(stub::CarriedStatus(FakeBuild, program), "Restores report.doc, 50.0 kB");
    EXPECT_EQ(stub::CarriedStatus(FakeBuild, build / "stub.bin"), "This program carries no encrypted file");
    EXPECT_NE(stub::CarriedStatus(FakeBuild, build / "missing.exe").find("missing.exe"), std::string::npos);
}

// --check and --info write nothing, whatever the pass phrase; --info does not even read one.
TEST_F(StubTerminal, CheckAndInfoWriteNothing)
{
    struct Case {
        const char* option;
        const char* passphrase; // in the pass-phrase file; nullptr: no such file
        int status;
        const char* err; // a piece of standard error
        const char* out; // all of standard output
    };
    // clang-format off
    const Case cases[] = {
        {"--check", "pass word", stub::ExitOk, "the pass phrase is right; nothing was written", ""},
        {"--check", "pass ward", stub::ExitIncorrectPass, "report.exe: error: incorrect passphrase", ""},
        {"--check", "", stub::ExitUsage, "No password", ""},
        {"--info", nullptr, stub::ExitOk, "", "name: report.doc\nsize: 50001 bytes (50.0 kB)\ncipher: Blowfish\n"},
        // A file is read once: typing it again would give the same bytes.
        {"", "pass ward", stub::ExitIncorrectPass, "nothing was written", ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + (c.passphrase ? c.passphrase : "(no file)"));
        std::filesystem::remove(build / "pw");
        if (c.passphrase != nullptr) {
            WriteFile(build / "pw", Bytes(c.passphrase, c.passphrase + std::strlen(c.passphrase)));
        }
        EXPECT_EQ(Run(false, c.option), c.status) << err;
        EXPECT_NE(err.find(c.err), std::string::npos) << err;
        EXPECT_EQ(err.find("more tr"), std::string::npos) << err;
        EXPECT_EQ(out, c.out);
        EXPECT_TRUE(target.Names().empty());
    }
}

TEST_F(StubTerminal, CheckPassphraseReadsTheCheckBlockOnly)
{
    struct Case {
        const char* program; // "report" or "stub" (the stand-in stub alone)
        std::string_view passphrase;
        SfxExtractResult result;
    };
    const auto programBytes = ReadFile(program);
    for (const Case& c : {Case{"report", Passphrase, SfxExtractResult::sxDone},
                          Case{"report", "pass ward", SfxExtractResult::sxIncorrectPass},
                          Case{"report", "", SfxExtractResult::sxNoPassword},
                          Case{"stub", Passphrase, SfxExtractResult::sxNoPayload}}) {
        const std::string path = std::string(c.program) == "report" ? program : build / "stub.bin";
        EXPECT_EQ(stub::CheckPassphrase(FakeBuild, path, c.passphrase), c.result) << c.program << " " << c.passphrase;
    }
    EXPECT_EQ(ReadFile(program), programBytes);
}

// --- three tries on a terminal -------------------------------------------------------------------

// The terminal face in a child whose controlling terminal is a pseudo-terminal that the test types
// into, as a person at a terminal would.
class StubTries : public StubTerminal {
protected:
    // Answers each "Password: " prompt with the next line; returns the exit status, everything the
    // child wrote to the terminal in screen.
    int Type(const std::vector<std::string>& lines)
    {
        int master = -1;
        const pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
        if (child == 0) {
            stub::StubOptions options;
            options.target = target.Path().string();
            ::_exit(stub::RunInTerminal(FakeBuild, options, "report.exe", program));
        }
        size_t answered = 0;
        size_t prompts = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        screen.clear();
        for (;;) {
            pollfd ready{master, POLLIN, 0};
            if (std::chrono::steady_clock::now() > deadline || ::poll(&ready, 1, 100) < 0) {
                ::kill(child, SIGKILL);
                ADD_FAILURE() << "no end in time: " << screen;
                break;
            }
            char chunk[256];
            const ssize_t n = (ready.revents & (POLLIN | POLLHUP)) != 0 ? ::read(master, chunk, sizeof chunk) : 0;
            if (n < 0) {
                break; // the child closed the terminal: it has ended
            }
            screen.append(chunk, static_cast<size_t>(n));
            for (size_t at = 0; (at = screen.find("Password: ", at)) != std::string::npos; at += 10) {
                ++prompts;
            }
            if (prompts > answered && answered < lines.size()) {
                const std::string line = lines[answered++] + "\n";
                EXPECT_EQ(::write(master, line.data(), line.size()), static_cast<ssize_t>(line.size()));
            }
            prompts = 0;
        }
        ::close(master);
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string screen;
};

TEST_F(StubTries, AWrongPassPhraseMayBeTypedAgainThreeTimesInAll)
{
    struct Case {
        std::vector<std::string> typed;
        int status;
        std::vector<const char*> said; // in this order on the terminal
        bool restored;
    };
    // clang-format off
    const Case cases[] = {
        {{"pass word"}, stub::ExitOk, {"restores report.doc, 50.0 kB", "Password: ", "file decrypt"}, true},
        {{"pass ward", "pass word"}, stub::ExitOk, {"incorrect passphrase; 2 more tries", "Password: ", "file decrypt"},
         true},
        {{"a", "b", "c", "pass word"}, stub::ExitIncorrectPass,
         {"incorrect passphrase; 2 more tries", "incorrect passphrase; 1 more try", "error: incorrect passphrase\r\n",
          "hint: the pass phrase is wrong"}, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.size());
        EXPECT_EQ(Type(c.typed), c.status) << screen;
        size_t at = 0;
        for (const char* text : c.said) {
            at = screen.find(text, at);
            ASSERT_NE(at, std::string::npos) << text << " in " << screen;
        }
        EXPECT_EQ(screen.find("pass w"), std::string::npos) << "no echo: " << screen;
        EXPECT_EQ(target.Names(), c.restored ? std::set<std::string>{"report.doc"} : std::set<std::string>{});
        std::filesystem::remove(target / "report.doc");
    }
}

// An entry of the restored name is said before the prompt: a pass phrase typed for a restore that
// would be refused is typed for nothing. --check, which writes nothing, goes on to ask.
TEST_F(StubTries, AnExistingEntryIsSaidBeforeThePassPhraseIsAsked)
{
    const Bytes mine = {'m', 'i', 'n', 'e'};
    WriteFile(target / "report.doc", mine);
    EXPECT_EQ(Type({"pass word"}), stub::ExitFailure) << screen;
    EXPECT_NE(screen.find("error: The restored file exists already"), std::string::npos) << screen;
    EXPECT_NE(screen.find("--force"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Password: "), std::string::npos) << "asked for nothing: " << screen;
    EXPECT_EQ(ReadFile(target / "report.doc"), mine);
    EXPECT_EQ(Run(false, "--check"), stub::ExitOk) << err;

    // A link of that name counts as the entry, whatever it points to.
    std::filesystem::remove(target / "report.doc");
    std::filesystem::create_symlink(target / "nowhere", target / "report.doc");
    EXPECT_EQ(Type({"pass word"}), stub::ExitFailure) << screen;
    EXPECT_EQ(screen.find("Password: "), std::string::npos) << screen;
}

// --- the restore a window runs -------------------------------------------------------------------

class StubRestoreTask : public StubTerminal {
protected:
    void SetUp() override
    {
        StubTerminal::SetUp();
        // Several chunks, so a cancel can come between them.
        WriteFile(build / "big", big);
        Blowfish cipher;
        ASSERT_EQ(EncryptFile(build / "big", build / "big.DPc", Passphrase, cipher, OutputRules{}),
                  FileCryptResult::frDone);
        ASSERT_EQ(BuildSfx(build / "stub.bin", FakeStubLength, bigProgram, build / "big.DPc"), SfxResult::sfxDone);
    }

    const Bytes big = Pattern((3 << 20) + 11, 4);
    const std::string bigProgram = build / "big.exe";
};

TEST_F(StubRestoreTask, RestoresOffTheCallersThreadAndReportsItsProgress)
{
    std::atomic<int> wakes{0};
    stub::RestoreTask task(FakeBuild, bigProgram, target.Path().string(), Secret(std::string(Passphrase)), false,
                           [&wakes] { ++wakes; });
    task.Wait();
    ASSERT_TRUE(task.Finished());
    EXPECT_EQ(task.Result(), SfxExtractResult::sxDone) << task.Failure();
    EXPECT_EQ(task.Failure(), "");
    EXPECT_EQ(task.Done(), big.size());
    EXPECT_EQ(task.Total(), big.size());
    EXPECT_GE(wakes.load(), 2) << "woken on the way and at the end";
    EXPECT_EQ(ReadFile(target / "big"), big);
}

TEST_F(StubRestoreTask, ACancelOrAFailureLeavesTheFolderAsItWas)
{
    struct Case {
        const char* name;
        std::string_view passphrase;
        bool cancel;
        bool existing; // an older file of the restored name is there, and replacing it is allowed
        SfxExtractResult result;
    };
    const Bytes old = {'o', 'l', 'd'};
    // On one thread the first wake holds the whole run; with a second one decrypting beside it, a
    // loaded machine could finish the file before the cancel lands.
    const unsigned threads = FileThreads();
    SetFileThreads(1);
    struct RestoreThreads {
        unsigned threads;
        ~RestoreThreads() { SetFileThreads(threads); }
    } restore{threads};
    for (const Case& c : {Case{"cancelled", Passphrase, true, false, SfxExtractResult::sxCancelled},
                          Case{"cancelled over an older file", Passphrase, true, true, SfxExtractResult::sxCancelled},
                          Case{"wrong pass phrase", "pass ward", false, true, SfxExtractResult::sxIncorrectPass}}) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(target / "big");
        if (c.existing) {
            WriteFile(target / "big", old);
        }
        const auto before = target.Names();
        std::unique_ptr<stub::RestoreTask> task;
        std::atomic<bool> started{false};
        // The first wake comes after the first chunk, so the cancel lands mid-run; it waits until the
        // task is there to be cancelled.
        task = std::make_unique<stub::RestoreTask>(FakeBuild, bigProgram, target.Path().string(),
                                                   Secret(std::string(c.passphrase)), c.existing, [&] {
                                                       while (!started.load()) {
                                                           std::this_thread::yield();
                                                       }
                                                       if (c.cancel) {
                                                           task->Cancel();
                                                       }
                                                   });
        started.store(true);
        task->Wait();
        EXPECT_EQ(task->Result(), c.result) << task->Failure();
        if (c.cancel) {
            EXPECT_LT(task->Done(), big.size());
        }
        EXPECT_EQ(target.Names(), before);
        if (c.existing) {
            EXPECT_EQ(ReadFile(target / "big"), old);
        }
    }
}

TEST_F(StubTerminal, RestoresAndRefusesAnExistingEntryWithoutForce)
{
    EXPECT_EQ(Run(false), stub::ExitOk) << err;
    EXPECT_EQ(ReadFile(target / "report.doc"), plain);

    const Bytes mine = {'m', 'i', 'n', 'e'};
    WriteFile(target / "report.doc", mine);
    EXPECT_EQ(Run(false), stub::ExitFailure);
    EXPECT_NE(err.find("report.exe: error: The restored file exists already"), std::string::npos) << err;
    EXPECT_NE(err.find("--force"), std::string::npos) << err;
    EXPECT_EQ(ReadFile(target / "report.doc"), mine);

    EXPECT_EQ(Run(true), stub::ExitOk) << err;
    EXPECT_EQ(ReadFile(target / "report.doc"), plain);
    EXPECT_EQ(target.Names(), std::set<std::string>{"report.doc"});
}

TEST_F(StubTerminal, AnOverlongPassPhraseFileIsRefusedClearly)
{
    WriteFile(build / "pw", Pattern(70000));
    EXPECT_EQ(Run(false), stub::ExitFailure);
    EXPECT_NE(err.find("longer than 65536 bytes"), std::string::npos) << err;
    EXPECT_TRUE(target.Names().empty());
}

} // namespace
} // namespace sealwick::test
