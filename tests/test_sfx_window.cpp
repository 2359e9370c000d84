// A self-extracting program in its real window, on a private Xvfb display, driven with xdotool as a
// person would: type the pass phrase, click Decrypt, close the message box. Exits 77 (skipped) when
// Xvfb or xdotool is missing. With SEALWICK_SCREENSHOT_DIR set, it leaves screenshots there.
#include "test_sfx_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace sealwick::test {
namespace {

// How long a window may take to appear or answer. Generous: on a loaded two-core machine a 128 MiB
// restore and the X server's round trips once overran 20 seconds.
constexpr std::chrono::milliseconds Patience = StateCeiling;
constexpr std::chrono::milliseconds Poll(100);

constexpr std::string_view Passphrase = "pass word";
constexpr const char* MessageTitle = "^Information$";

// Window-relative points inside the stub's controls.
constexpr int PassBoxX = 150;
constexpr int PassBoxY = 59;
constexpr int DecryptX = 56;
constexpr int DecryptY = 91;
constexpr int CloseX = 240;
constexpr int CloseY = 91;
constexpr int AboutX = 150;
constexpr int AboutY = 91;
constexpr int HomeLinkX = 60;
constexpr int HomeLinkY = 72;
constexpr int MailLinkX = 60;
constexpr int MailLinkY = 102;
constexpr int AboutCloseX = 120;
constexpr int AboutCloseY = 139;
constexpr int CancelX = 240;
constexpr int CancelY = 125;

bool OnPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        if (::access((folder + "/" + program).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

class StubWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ProcessSpec launch;
        // -noreset: by default the server resets whenever its last client leaves, and every xdotool
        // call here is a client that comes and goes. A client that connects during such a reset is
        // dropped, so the stub starting next to a polling xdotool sometimes found no display and went
        // to the terminal instead of opening its window.
        launch.argv = {"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"};
        launch.fd3Output = xvfbDir / "display";
        xvfb = std::make_unique<Process>(launch);
        // Xvfb picks a free display itself and writes its number once it accepts clients, so
        // several test runs on one machine never meet.
        const auto deadline = std::chrono::steady_clock::now() + Patience;
        while (std::chrono::steady_clock::now() < deadline) {
            const std::string number =
                std::filesystem::exists(xvfbDir / "display") ? ReadText(xvfbDir / "display") : std::string();
            if (display.empty() && !number.empty() && number.back() == '\n') {
                display = ":" + number.substr(0, number.size() - 1);
            }
            // One client through proves the number is really served before a test relies on it.
            if (!display.empty() && Xdotool({"getmouselocation"}).status == 0) {
                return;
            }
            std::this_thread::sleep_for(Poll);
        }
        FAIL() << "Xvfb did not start";
    }

    // What every program here runs with: this test's display and locale, not the caller's.
    [[nodiscard]] Environment OnDisplay() const
    {
        Environment env = Utf8Locale;
        env.emplace_back("DISPLAY", display);
        return env;
    }

    ProcessResult Xdotool(std::vector<std::string> args)
    {
        args.insert(args.begin(), "xdotool");
        return RunProcess(Command(args, OnDisplay()), Patience);
    }

    // The id of the first visible window whose name matches, waiting for it to appear.
    std::string WaitForWindow(const std::string& pattern)
    {
        const auto deadline = std::chrono::steady_clock::now() + Patience;
        while (std::chrono::steady_clock::now() < deadline) {
            const ProcessResult found = Xdotool({"search", "--onlyvisible", "--name", pattern});
            if (found.status == 0 && !found.out.empty()) {
                return found.out.substr(0, found.out.find('\n'));
            }
            std::this_thread::sleep_for(Poll);
        }
        ADD_FAILURE() << "no window " << pattern;
        return "";
    }

    bool WaitUntilGone(const std::string& pattern)
    {
        const auto deadline = std::chrono::steady_clock::now() + Patience;
        while (std::chrono::steady_clock::now() < deadline) {
            // xdotool finds nothing both when no window matches and when it could not reach the
            // display; only the first, silent on standard error, means the window is gone.
            const ProcessResult found = Xdotool({"search", "--onlyvisible", "--name", pattern});
            if (found.out.empty() && found.err.empty()) {
                return true;
            }
            std::this_thread::sleep_for(Poll);
        }
        return false;
    }

    void Click(const std::string& window, int x, int y)
    {
        Xdotool({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"});
    }

    // Types into the pass-phrase box, replacing what it held.
    void TypePassphrase(const std::string& window, std::string_view text)
    {
        Xdotool({"windowfocus", "--sync", window});
        Click(window, PassBoxX, PassBoxY);
        Xdotool({"key", "ctrl+a", "BackSpace"});
        Xdotool({"type", "--delay", "30", std::string(text)});
    }

    // Clicks Decrypt, waits for the message box or question and closes it (No to a question).
    void DecryptAndDismiss(const std::string& window, const std::string& shotName)
    {
        Click(window, DecryptX, DecryptY);
        const std::string box = WaitForWindow(MessageTitle);
        ASSERT_FALSE(box.empty());
        Screenshot(shotName);
        Dismiss();
    }

    // Closes the message box or question that is up (No to a question).
    void Dismiss()
    {
        const std::string box = WaitForWindow(MessageTitle);
        Xdotool({"windowfocus", "--sync", box});
        Xdotool({"key", "Escape"});
        EXPECT_TRUE(WaitUntilGone(MessageTitle));
    }

    WindowPlace Geometry(const std::string& window)
    {
        return ParseGeometry(Xdotool({"getwindowgeometry", "--shell", window}).out);
    }

    void Screenshot(const std::string& name)
    {
        const char* shots = std::getenv("SEALWICK_SCREENSHOT_DIR");
        if (shots != nullptr && *shots != '\0' && OnPath("import")) {
            const std::string shot = std::string(shots) + "/" + name + ".png";
            (void)RunProcess(Command({"import", "-window", "root", shot}, OnDisplay()));
        }
    }

    std::unique_ptr<Process> Start(const std::string& program)
    {
        ProcessSpec launch;
        launch.argv = {program};
        launch.env = OnDisplay();
        launch.folder = elsewhere.Path().string();
        return std::make_unique<Process>(launch);
    }

    TempDir xvfbDir;
    std::unique_ptr<Process> xvfb;
    std::string display;
    TempDir folder;    // holds the program; the window's path box starts there
    TempDir elsewhere; // the current folder
    const std::vector<uint8_t> plain = Pattern(50001, 9);
};

using WindowStub = StubUnderTest;

std::vector<WindowStub> BuiltStubs()
{
    return {{"Blowfish", SEALWICK_BLOWFISH_STUB, &BlowfishStub(), "Blowfish", "Twofish",
             "^SEALWICK SFX \\(BLOWFISH\\) 1\\.0$"},
            {"Twofish", SEALWICK_TWOFISH_STUB, &TwofishStub(), "Twofish", "Blowfish",
             "^SEALWICK SFX \\(TWOFISH\\) 1\\.0$"}};
}

class StubWindowRun : public StubWindow, public ::testing::WithParamInterface<WindowStub> {};

TEST_P(StubWindowRun, WrongPassphraseChangesNothingThenTheRightOneRestoresAndEnds)
{
    const WindowStub& stub = GetParam();
    const std::string program = MakeSfxProgram(folder, "report.exe", "report.doc", plain, Passphrase, stub.algorithm,
                                               stub.path, stub.builder->stubLength);
    const auto stubProcess = Start(program);
    const std::string window = WaitForWindow(stub.captionPattern);
    ASSERT_FALSE(window.empty()) << stubProcess->Err();
    Screenshot(std::string(stub.name) + "-start");

    TypePassphrase(window, "pass ward");
    DecryptAndDismiss(window, std::string(stub.name) + "-incorrect");
    EXPECT_EQ(folder.Names(), std::set<std::string>{"report.exe"}) << "a failed attempt leaves the folder as it was";
    EXPECT_TRUE(stubProcess->Running()) << "the window stays open for another attempt";

    TypePassphrase(window, Passphrase);
    DecryptAndDismiss(window, std::string(stub.name) + "-decrypted");
    const ProcessResult ended = stubProcess->Wait(Patience);
    EXPECT_EQ(ended.status, 0) << ended.err;
    EXPECT_EQ(folder.Names(), (std::set<std::string>{"report.exe", "report.doc"}));
    EXPECT_EQ(ReadFile(folder / "report.doc"), plain);
    EXPECT_TRUE(elsewhere.Names().empty());
}

TEST_P(StubWindowRun, AnExistingFileIsKeptUnlessReplacingIsChosen)
{
    const WindowStub& stub = GetParam();
    const std::string program = MakeSfxProgram(folder, "report.exe", "report.doc", plain, Passphrase, stub.algorithm,
                                               stub.path, stub.builder->stubLength);
    const std::vector<uint8_t> old{'o', 'l', 'd'};
    WriteFile(folder / "report.doc", old);
    const auto stubProcess = Start(program);
    const std::string window = WaitForWindow(stub.captionPattern);
    ASSERT_FALSE(window.empty()) << stubProcess->Err();

    TypePassphrase(window, Passphrase);
    // Escape answers No, and so does trying again: nothing is replaced and the window stays.
    for (int attempt = 0; attempt < 2; ++attempt) {
        DecryptAndDismiss(window, std::string(stub.name) + "-replace-question");
        EXPECT_EQ(folder.Names(), (std::set<std::string>{"report.exe", "report.doc"}));
        EXPECT_EQ(ReadFile(folder / "report.doc"), old);
        EXPECT_TRUE(stubProcess->Running());
    }
    Click(window, CloseX, CloseY);
    EXPECT_EQ(stubProcess->Wait(Patience).status, 1);
}

TEST_P(StubWindowRun, APayloadOfAnotherAlgorithmIsRefused)
{
    const WindowStub& stub = GetParam();
    const std::string program = MakeSfxProgram(folder, "other.exe", "report.doc", plain, Passphrase,
                                               stub.otherAlgorithm, stub.path, stub.builder->stubLength);
    const auto stubProcess = Start(program);
    const std::string window = WaitForWindow(stub.captionPattern);
    ASSERT_FALSE(window.empty()) << stubProcess->Err();

    TypePassphrase(window, Passphrase);
    DecryptAndDismiss(window, std::string(stub.name) + "-other-algorithm");
    EXPECT_EQ(folder.Names(), std::set<std::string>{"other.exe"});
    EXPECT_TRUE(stubProcess->Running());

    // Close ends the program without a restored file.
    Click(window, CloseX, CloseY);
    const ProcessResult ended = stubProcess->Wait(Patience);
    EXPECT_EQ(ended.status, 1) << ended.err;
    EXPECT_EQ(folder.Names(), std::set<std::string>{"other.exe"});
}

// The links hand their addresses to xdg-open as one argument each; a stand-in records them.
TEST_F(StubWindow, AboutLinksOpenTheirAddressesAndAboutShowsAgain)
{
    TempDir fakeBin;
    const std::string opened = fakeBin / "opened";
    const std::string script = "#!/bin/sh\nprintf '%s\\n' \"$#:$1\" >> '" + opened + "'\n";
    WriteFile(fakeBin / "xdg-open", std::vector<uint8_t>(script.begin(), script.end()));
    ::chmod((fakeBin / "xdg-open").c_str(), 0755);
    const char* path = std::getenv("PATH");

    Environment env = OnDisplay();
    env.emplace_back("PATH", fakeBin.Path().string() + ":" + (path ? path : ""));
    ProcessSpec launch = Command({SEALWICK_BLOWFISH_STUB}, env);
    launch.folder = elsewhere.Path().string();
    Process stubProcess(launch);
    const std::string window = WaitForWindow("^SEALWICK SFX \\(BLOWFISH\\) 1\\.0$");
    ASSERT_FALSE(window.empty()) << stubProcess.Err();

    for (int showing = 0; showing < 2; ++showing) {
        Click(window, AboutX, AboutY);
        const std::string about = WaitForWindow("^About$");
        ASSERT_FALSE(about.empty());
        if (showing == 0) {
            Screenshot("about");
            Click(about, HomeLinkX, HomeLinkY);
            Click(about, MailLinkX, MailLinkY);
        }
        Click(about, AboutCloseX, AboutCloseY);
        EXPECT_TRUE(WaitUntilGone("^About$"));
    }

    // The subject's "sfx 1.04" is the stub window's own fixed text, not the build's version.
    const std::string expected = "1:https://example.org/sealwick\n"
                                 "1:mailto:sealwick@example.org?subject=Your Program sealwick sfx 1.04\n";
    const auto deadline = std::chrono::steady_clock::now() + Patience;
    while ((!std::filesystem::exists(opened) || ReadText(opened) != expected) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(Poll);
    }
    ASSERT_TRUE(std::filesystem::exists(opened));
    EXPECT_EQ(ReadText(opened), expected);

    Click(window, CloseX, CloseY);
    EXPECT_EQ(stubProcess.Wait(Patience).status, 1);
}

// The window as its recipient meets it: the tool's icon, message boxes over the window rather than
// in the middle of the screen, and a pass-phrase box that is emptied and keeps the focus after a
// wrong pass phrase, decrypts on Enter and selects all on Ctrl+A.
TEST_F(StubWindow, TheIconTheBoxesAndTheKeysOfThePassPhraseBox)
{
    struct Case {
        const char* name;
        bool wrongFirst; // a wrong pass phrase, Decrypt clicked; else a click into the box
        std::vector<std::vector<std::string>> keys;
    };
    const Case cases[] = {
        // No click into the box: with an unemptied or unfocused box, or without Enter, the right pass
        // phrase never restores.
        {"EmptiedAndFocusedAfterAWrongOne",
         true,
         {{"type", "--delay", "30", std::string(Passphrase)}, {"key", "Return"}}},
        {"CtrlASelectsAll",
         false,
         {{"type", "--delay", "30", "junk"},
          {"key", "ctrl+a"},
          {"type", "--delay", "30", std::string(Passphrase)},
          {"key", "Return"}}},
    };
    const WindowStub stub = BuiltStubs().front();
    const std::string program = MakeSfxProgram(folder, "report.exe", "report.doc", plain, Passphrase, stub.algorithm,
                                               stub.path, stub.builder->stubLength);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(folder / "report.doc");
        const auto stubProcess = Start(program);
        const std::string window = WaitForWindow(stub.captionPattern);
        ASSERT_FALSE(window.empty()) << stubProcess->Err();

        const ProcessResult icon = RunProcess(Command({"xprop", "-id", window, "_NET_WM_ICON"}, OnDisplay()));
        EXPECT_NE(icon.out.find("Icon (48 x 48)"), std::string::npos) << icon.out << icon.err;

        Xdotool({"windowfocus", "--sync", window});
        if (c.wrongFirst) {
            // Away from the middle of the screen, where a box would be anyway, with room for the box.
            Xdotool({"windowmove", "--sync", window, "200", "60"});
            const WindowPlace moved = Geometry(window);
            TypePassphrase(window, "pass ward");
            Click(window, DecryptX, DecryptY);
            const std::string wrong = WaitForWindow(MessageTitle);
            ASSERT_FALSE(wrong.empty());
            WindowPlace box;
            EXPECT_TRUE(WaitUntil(
                [&] {
                    box = Geometry(wrong);
                    return std::abs(box.x + box.width / 2 - (moved.x + moved.width / 2)) <= 2 &&
                           std::abs(box.y + box.height / 2 - (moved.y + moved.height / 2)) <= 2;
                },
                Patience, Poll))
                << "the box at " << box.x << "," << box.y << " is not over the window at " << moved.x << "," << moved.y;
            Screenshot("box-over-window");
            Dismiss();
        }
        // Keys lost to a box going away give a wrong pass phrase, whose box is closed and the keys
        // given again.
        EXPECT_TRUE(WaitUntil(
            [&] {
                if (!c.wrongFirst) {
                    Click(window, PassBoxX, PassBoxY);
                }
                for (const auto& key : c.keys) {
                    (void)Xdotool(key);
                }
                const bool answered = WaitUntil(
                    [&] {
                        return !Xdotool({"search", "--onlyvisible", "--name", MessageTitle}).out.empty();
                    },
                    std::chrono::seconds(5), Poll);
                if (answered) {
                    Dismiss();
                }
                return WaitUntil([&] { return !stubProcess->Running(); }, std::chrono::seconds(2), Poll);
            },
            Patience, Poll))
            << "the right pass phrase did not restore";
        EXPECT_EQ(stubProcess->Wait(Patience).status, 0);
        EXPECT_EQ(ReadFile(folder / "report.doc"), plain);
    }
}

// A display but no fonts, as on a server reached over X: FLTK would print "Unable to find fonts" and
// exit 1, so the stub takes the terminal instead, which with no terminal asks for a pass phrase source.
TEST_P(StubWindowRun, WithoutFontsTheTerminalIsUsed)
{
    if (!EmptyRootAvailable()) {
        GTEST_SKIP() << "unshare cannot make a mount namespace here (needs root)";
    }
    const WindowStub& stub = GetParam();
    TempDir root;
    (void)MakeSfxProgram(root, "report.exe", "report.doc", plain, Passphrase, stub.algorithm, stub.path,
                         stub.builder->stubLength);
    // The server's abstract socket reaches into the root; its fonts and fontconfig's files do not.
    const ProcessResult result = RunProcess(InEmptyRoot(root, {"/report.exe"}, OnDisplay()), Patience);
    EXPECT_EQ(result.status, 2) << result.err;
    EXPECT_NE(result.err.find("--passphrase-fd"), std::string::npos) << result.err;
    EXPECT_EQ(root.Names(), (std::set<std::string>{"report.exe", "proc"}));
}

INSTANTIATE_TEST_SUITE_P(Stubs, StubWindowRun, ::testing::ValuesIn(BuiltStubs()),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// --- a long restore: Cancel, and the signals that end the window ---------------------------------

// A payload large enough that the restore is still running, its unnamed work file open in the
// folder, when the test acts.
class StubWindowLongRun : public StubWindow {
protected:
    static void SetUpTestSuite()
    {
        programs = new TempDir;
        program = MakeSfxProgram(*programs, "big.exe", "big.bin", Pattern(128 << 20, 2), Passphrase, "Blowfish",
                                 SEALWICK_BLOWFISH_STUB, BlowfishStub().stubLength);
    }
    static void TearDownTestSuite() { delete programs; }

    // Starts the window, types the pass phrase and clicks Decrypt; returns once the restore runs,
    // held (stopped) so that what the test does next is waiting for the program when it goes on,
    // instead of racing the restore to its end: on a loaded machine the click that should stop it
    // once came after the last byte. Resume lets it go on.
    std::unique_ptr<Process> StartRestore(std::string& window)
    {
        auto stubProcess = Start(program);
        window = WaitForWindow("^SEALWICK SFX \\(BLOWFISH\\) 1\\.0$");
        EXPECT_FALSE(window.empty()) << stubProcess->Err();
        TypePassphrase(window, Passphrase);
        // The watch starts before the click: a quiet machine with the program in its page cache can
        // restore the whole file before the click's tool has even returned.
        std::atomic<bool> held{false};
        std::thread watch([&held, pid = stubProcess->Pid()] {
            held = WaitUntil([pid] { return HoldsWorkFile(pid, *programs); });
            if (held) {
                ::kill(pid, SIGSTOP);
            }
        });
        Click(window, DecryptX, DecryptY);
        watch.join();
        EXPECT_TRUE(held.load()) << stubProcess->Err();
        return stubProcess;
    }

    static void Resume(const Process& stubProcess) { ::kill(stubProcess.Pid(), SIGCONT); }

    static TempDir* programs;
    static std::string program;
};

TempDir* StubWindowLongRun::programs = nullptr;
std::string StubWindowLongRun::program;

TEST_F(StubWindowLongRun, CancelKeepsTheWindowAndTheFolderAsItWas)
{
    std::string window;
    const auto stubProcess = StartRestore(window);
    Screenshot("progress");
    Click(window, CancelX, CancelY);
    Resume(*stubProcess);
    EXPECT_TRUE(WaitUntil([&] { return !HoldsWorkFile(stubProcess->Pid(), *programs); }));
    EXPECT_EQ(programs->Names(), std::set<std::string>{"big.exe"});
    EXPECT_TRUE(stubProcess->Running()) << "the window stays for another attempt";
    Screenshot("cancelled");

    Click(window, CloseX, CloseY);
    EXPECT_EQ(stubProcess->Wait(Patience).status, 1);
    EXPECT_EQ(programs->Names(), std::set<std::string>{"big.exe"});
}

// A closed session (SIGHUP) or a kill (SIGTERM) in the middle of a restore, its work on a thread of
// its own: the program ends with 128 + the signal and the folder holds nothing new.
TEST_F(StubWindowLongRun, ASignalMidRestoreLeavesTheFolderAsItWas)
{
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(::sigabbrev_np(signal));
        std::string window;
        const auto stubProcess = StartRestore(window);
        ::kill(stubProcess->Pid(), signal);
        Resume(*stubProcess);
        const ProcessResult ended = stubProcess->Wait(Patience);
        EXPECT_EQ(ended.status, 128 + signal) << ended.err;
        EXPECT_NE(ended.err.find(std::string("interrupted by SIG") + ::sigabbrev_np(signal)), std::string::npos)
            << ended.err;
        EXPECT_EQ(programs->Names(), std::set<std::string>{"big.exe"});
        EXPECT_TRUE(elsewhere.Names().empty());
    }
}

} // namespace
} // namespace sealwick::test

int main(int argc, char** argv)
{
    using sealwick::test::OnPath;
    if (!OnPath("Xvfb") || !OnPath("xdotool")) {
        std::fprintf(stderr, "skipped: Xvfb and xdotool are needed (scripts/install-deps installs them)\n");
        return 77;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
