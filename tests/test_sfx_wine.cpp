// The Windows stubs under Wine, as a Windows user or script would run them: the console mode
// restores a file byte for byte and exits 0, 1 or 3 as the Linux stub does, and the window, driven
// with xdotool, refuses a wrong pass phrase without touching the folder, restores with the right
// one, and leaves the folder as it was when a restore under way is cancelled or the window closed.
// ctest gives every run one Wine prefix (WINEPREFIX) and a private X display (xvfb-run).
// With SEALWICK_SCREENSHOT_DIR set, the window test leaves screenshots there.
#include "test_sfx_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace sealwick::test {
namespace {

// A Wine program's first start in a prefix takes seconds, many more on a loaded machine.
constexpr std::chrono::milliseconds Patience = StateCeiling;
constexpr std::chrono::milliseconds Poll(100);

constexpr std::string_view Passphrase = "pass wörd";

using WineStub = StubUnderTest;

std::vector<WineStub> BuiltStubs()
{
    return {{"Blowfish", SEALWICK_WINDOWS_BLOWFISH_STUB, &SfxStubFor(false, SfxSystem::ssWindows), "Blowfish",
             "Twofish", "^SEALWICK SFX \\(BLOWFISH\\) 1\\.0$"},
            {"Twofish", SEALWICK_WINDOWS_TWOFISH_STUB, &SfxStubFor(true, SfxSystem::ssWindows), "Twofish", "Blowfish",
             "^SEALWICK SFX \\(TWOFISH\\) 1\\.0$"}};
}

std::set<std::string> NamesIn(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Messages and window texts are traced (+win) so that a test can read what a message box said. Wine
// maps file names through the locale's character set: the "C" locale a container starts with has no
// names outside ASCII, so Wine is given a UTF-8 one whatever the caller's.
ProcessSpec Wine(std::vector<std::string> args, const std::string& folder, const std::string& debug = "-all")
{
    args.insert(args.begin(), "wine");
    Environment env = Utf8Locale;
    env.emplace_back("WINEDEBUG", debug);
    ProcessSpec launch = Command(args, env);
    launch.folder = folder;
    return launch;
}

class WineRun : public ::testing::TestWithParam<WineStub> {
protected:
    void SetUp() override
    {
        if (std::getenv("WINEPREFIX") == nullptr) {
            GTEST_SKIP() << "run through ctest, which makes the Wine prefix";
        }
    }

    TempDir folder;    // holds the program
    TempDir elsewhere; // the current folder
    const std::vector<uint8_t> plain = Pattern(70001, 5);
};

// Names outside ASCII on both sides: the restored file's and the target folder's.
constexpr const char* PlainName = "rëport ü.doc";
constexpr const char* TargetName = "zïel";

struct ConsoleCase {
    const char* name;
    const char* passphrase;
    bool otherAlgorithm; // the payload was made with the other stub's cipher
    bool existing;       // the restored name is taken in the target folder
    bool force;
    int status;
    bool restored; // the target holds the plain file afterwards
};

// clang-format off
constexpr ConsoleCase ConsoleCases[] = {
    {"RightPassphrase",        "pass wörd", false, false, false, 0, true},
    {"WrongPassphrase",        "pass word", false, false, false, 3, false},
    {"OtherAlgorithm",         "pass wörd", true,  false, false, 3, false},
    {"ExistingFileKept",       "pass wörd", false, true,  false, 1, false},
    {"ExistingFileReplaced",   "pass wörd", false, true,  true,  0, true},
};
// clang-format on

TEST_P(WineRun, ConsoleModeRestoresOrLeavesTheFolderAsItWas)
{
    const WineStub& stub = GetParam();
    for (const ConsoleCase& c : ConsoleCases) {
        SCOPED_TRACE(c.name);
        TempDir work;
        const std::string program = MakeSfxProgram(folder, std::string(c.name) + ".exe", PlainName, plain, Passphrase,
                                                   c.otherAlgorithm ? stub.otherAlgorithm : stub.algorithm, stub.path,
                                                   stub.builder->stubLength);
        const std::string target = work / TargetName;
        std::filesystem::create_directory(target);
        const std::vector<uint8_t> old{'o', 'l', 'd'};
        if (c.existing) {
            WriteFile(target + "/" + PlainName, old);
        }
        const std::string secret = work / "secret.txt";
        const std::string passphrase = std::string(c.passphrase) + "\r\n";
        WriteFile(secret, std::vector<uint8_t>(passphrase.begin(), passphrase.end()));

        std::vector<std::string> args{program, "--target", target, "--passphrase-file", secret};
        if (c.force) {
            args.emplace_back("--force");
        }
        const ProcessResult run = RunProcess(Wine(args, elsewhere.Path().string()), Patience);
        EXPECT_EQ(run.status, c.status) << run.err;
        const std::set<std::string> expected{PlainName};
        if (c.restored) {
            EXPECT_EQ(ReadFile(target + "/" + PlainName), plain);
            EXPECT_NE(run.err.find("file decrypt"), std::string::npos) << run.err;
        } else if (c.existing) {
            EXPECT_EQ(ReadFile(target + "/" + PlainName), old);
        }
        EXPECT_EQ(NamesIn(target), c.restored || c.existing ? expected : std::set<std::string>{})
            << "nothing but the restored file, no work file";
        EXPECT_TRUE(elsewhere.Names().empty());
    }
}

TEST_P(WineRun, TheStubAloneCarriesNothing)
{
    const ProcessResult run =
        RunProcess(Wine({GetParam().path, "--target", folder.Path().string(), "--passphrase-file", "none"},
                        elsewhere.Path().string()),
                   Patience);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("carries no encrypted file"), std::string::npos) << run.err;
}

// The usage is said in cmd.exe's terms, under the program's own name.
TEST_P(WineRun, HelpShowsWindowsUsage)
{
    const std::string program = folder / "report.exe";
    std::filesystem::copy_file(GetParam().path, program);
    const ProcessResult run = RunProcess(Wine({program, "--help"}, elsewhere.Path().string()), Patience);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Usage: report.exe [--target DIR]"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\n  report.exe --target DIR --passphrase-file FILE\n"), std::string::npos) << run.out;
    for (const char* posix : {"DISPLAY=", "3<", "./", "~/"}) {
        EXPECT_EQ(run.out.find(posix), std::string::npos) << posix << " in\n" << run.out;
    }
}

// The name field comes from a file anyone may have made: a name that Windows would take for another
// folder, a drive or a device is refused before anything is written.
TEST_P(WineRun, ANameThatLeavesTheFolderIsRefused)
{
    const WineStub& stub = GetParam();
    TempDir work;
    WriteFile(work / "plain", plain);
    const auto cipher = FindAlgorithm(stub.algorithm)->create();
    ASSERT_EQ(EncryptFile(work / "plain", work / "encrypted", Passphrase, *cipher, OutputRules{}),
              FileCryptResult::frDone);
    const std::string secret = work / "secret.txt";
    WriteFile(secret, std::vector<uint8_t>(Passphrase.begin(), Passphrase.end()));
    const std::string target = work / "target";
    std::filesystem::create_directory(target);

    // clang-format off
    for (const char* name : {"..\\evil.doc.dpa", "sub\\evil.doc.dpa", "C:evil.doc.dpa", "CON.dpa", "evil.doc .dpa",
                             // every other name Windows opens as a device, and a control character
                             "CONIN$.dpa", "conout$.log.dpa", "NUL .txt.dpa", "COM\xC2\xB9.dpa", "lpt\xC2\xB2.txt.dpa",
                             "a\x1b[2Jb.dpa"}) {
        // clang-format on
        SCOPED_TRACE(name);
        std::vector<uint8_t> program = ReadFile(stub.path);
        const SfxNameField field = MakeSfxNameField(name);
        program.insert(program.end(), field.begin(), field.end());
        const auto encrypted = ReadFile(work / "encrypted");
        program.insert(program.end(), encrypted.begin(), encrypted.end());
        WriteFile(work / "program.exe", program);

        const ProcessResult run = RunProcess(
            Wine({work / "program.exe", "--target", target, "--passphrase-file", secret}, elsewhere.Path().string()),
            Patience);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find("damaged"), std::string::npos) << run.err;
        EXPECT_TRUE(NamesIn(target).empty());
        EXPECT_EQ(work.Names(), (std::set<std::string>{"plain", "encrypted", "secret.txt", "target", "program.exe"}));
    }
}

// A file encrypted under the Windows-1252 bytes of a word opens with the word typed as UTF-8, as in
// the tool: the Windows stub tries the same forms of the pass phrase in the same order.
TEST_P(WineRun, AWindows1252FileOpensWithTheUtf8Word)
{
    const WineStub& stub = GetParam();
    TempDir work;
    const std::string program = MakeSfxProgram(folder, "k.exe", "k.txt", plain, "Kennw\xF6rt", stub.algorithm,
                                               stub.path, stub.builder->stubLength);
    const std::string secret = work / "secret.txt";
    const std::string utf8 = "Kennw\xC3\xB6rt";
    WriteFile(secret, std::vector<uint8_t>(utf8.begin(), utf8.end()));
    for (const char* option : {"--check", "--force"}) {
        const ProcessResult run =
            RunProcess(Wine({program, option, "--target", work.Path().string(), "--passphrase-file", secret},
                            elsewhere.Path().string()),
                       Patience);
        EXPECT_EQ(run.status, 0) << option << run.err;
    }
    EXPECT_EQ(ReadFile(work / "k.txt"), plain);
}

#if defined(SEALWICK_CLI)
// sealwick-cli finds the Windows stub beside itself and builds a program that Windows runs.
TEST_P(WineRun, TheCommandLineBuildsForWindows)
{
    const WineStub& stub = GetParam();
    TempDir work;
    WriteFile(work / "report.doc", plain);
    const std::string secret = work / "secret.txt";
    WriteFile(secret, std::vector<uint8_t>(Passphrase.begin(), Passphrase.end()));
    const auto cipher = FindAlgorithm(stub.algorithm)->create();
    ASSERT_EQ(EncryptFile(work / "report.doc", work / "report.doc.DPc", Passphrase, *cipher, OutputRules{}),
              FileCryptResult::frDone);
    const auto encrypted = ReadFile(work / "report.doc.DPc");

    ProcessSpec build = Command({SEALWICK_CLI, "sfx", "-a", stub.algorithm, "--system", "windows", "--passphrase-file",
                                 secret, "report.doc.DPc"});
    build.folder = work.Path().string();
    const ProcessResult built = RunProcess(build, Patience);
    ASSERT_EQ(built.status, 0) << built.err;
    EXPECT_EQ(ReadFile(work / "report.exe").size(), stub.builder->stubLength + SfxNameFieldBytes + encrypted.size());

    const ProcessResult run =
        RunProcess(Wine({work / "report.exe", "--target", folder.Path().string(), "--passphrase-file", secret},
                        elsewhere.Path().string()),
                   Patience);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(folder / "report.doc"), plain);
}
#endif

INSTANTIATE_TEST_SUITE_P(Stubs, WineRun, ::testing::ValuesIn(BuiltStubs()),
                         [](const ::testing::TestParamInfo<WineStub>& run) { return std::string(run.param.name); });

// --- what Windows shows of the program before it runs -----------------------------------------------

// One resource's bytes as the program stores them, read with icoutils' wrestool.
std::string Resource(const std::string& program, int type, int name)
{
    const ProcessResult got = RunProcess(Command(
        {"wrestool", "-x", "--raw", "--type=" + std::to_string(type), "--name=" + std::to_string(name), program}));
    EXPECT_EQ(got.status, 0) << got.err;
    return got.out;
}

uint32_t LittleEndian(const std::string& bytes, size_t at, size_t count)
{
    uint32_t value = 0;
    for (size_t i = count; i-- > 0;) {
        value = value << 8 | static_cast<uint8_t>(bytes.at(at + i));
    }
    return value;
}

// The icon group's entries, width (256 for the 0 stored) to icon resource: 14 bytes each behind a
// 6-byte header, the width first and the icon's name last.
std::map<int, int> IconSizes(const std::string& program)
{
    const std::string group = Resource(program, 14, 1);
    std::map<int, int> icons;
    const size_t count = group.size() >= 6 ? LittleEndian(group, 4, 2) : 0;
    EXPECT_EQ(group.size(), 6 + 14 * count);
    for (size_t i = 0; i < count && 6 + 14 * (i + 1) <= group.size(); ++i) {
        const int width = static_cast<int>(LittleEndian(group, 6 + 14 * i, 1));
        icons[width == 0 ? 256 : width] = static_cast<int>(LittleEndian(group, 6 + 14 * i + 12, 2));
    }
    return icons;
}

// The program's square icon of this width as X gives icons (_NET_WM_ICON): width, height, then
// each pixel as ARGB, top row first. Stored as a bitmap: a 40-byte header, then BGRA rows from the
// bottom up.
std::vector<uint32_t> ProgramIcon(const std::string& program, int width)
{
    const auto icons = IconSizes(program);
    const auto found = icons.find(width);
    if (found == icons.end()) {
        ADD_FAILURE() << "no " << width << "-pixel icon";
        return {};
    }
    const std::string bitmap = Resource(program, 3, found->second);
    const auto side = static_cast<size_t>(width);
    std::vector<uint32_t> pixels{static_cast<uint32_t>(width), static_cast<uint32_t>(width)};
    for (size_t y = 0; y < side; ++y) {
        for (size_t x = 0; x < side; ++x) {
            const size_t at = 40 + ((side - 1 - y) * side + x) * 4;
            pixels.push_back(LittleEndian(bitmap, at, 4)); // BGRA read as a little-endian number is ARGB
        }
    }
    return pixels;
}

// The resources, read without Wine.
class WindowsStubResources : public ::testing::TestWithParam<WineStub> {
protected:
    // The printable ASCII of a UTF-16 resource, each run of anything else (lengths, terminators,
    // padding) one "|": "|ProductName|SEALWICK|".
    static std::string Ascii(const std::string& utf16)
    {
        std::string text;
        for (size_t at = 0; at + 1 < utf16.size(); at += 2) {
            const char c = utf16[at];
            if (utf16[at + 1] == '\0' && c >= ' ' && c <= '~') {
                text += c;
            } else if (text.empty() || text.back() != '|') {
                text += '|';
            }
        }
        return text;
    }
};

TEST_P(WindowsStubResources, CarryTheIconTheVersionAndTheManifest)
{
    const std::string program = GetParam().path;
    const ProcessResult listed = RunProcess(Command({"wrestool", "-l", program}));
    ASSERT_EQ(listed.status, 0) << listed.err;
    for (const char* entry : {"--type=14 --name=1 ", "--type=16 --name=1 ", "--type=24 --name=1 "}) {
        EXPECT_NE(listed.out.find(entry), std::string::npos) << entry << " in\n" << listed.out;
    }

    // The sizes Explorer, the title bar and the task bar ask for.
    const auto icons = IconSizes(program);
    for (const int width : {16, 32, 48, 256}) {
        EXPECT_TRUE(icons.contains(width)) << width;
    }

    // The version block: the product, what the file is and the tool's release.
    const std::string version = Ascii(Resource(program, 16, 1));
    const std::string release = SEALWICK_PROJECT_VERSION;
    for (const std::string& pair :
         {std::string("|ProductName|SEALWICK|"), "|FileVersion|" + release + "|", "|ProductVersion|" + release + "|",
          std::string("|FileDescription|SEALWICK self-extracting program (") + GetParam().algorithm + ")|",
          std::string("|LegalCopyright|Copyright")}) {
        EXPECT_NE(version.find(pair), std::string::npos) << pair << " in\n" << version;
    }

    // The manifest: themed controls, sharp at every scale, and no elevation.
    const std::string manifest = Resource(program, 24, 1);
    for (const char* setting :
         {R"(name="Microsoft.Windows.Common-Controls" version="6.0.0.0")", ">PerMonitorV2, PerMonitor</dpiAwareness>",
          ">true/pm</dpiAware>", R"(<requestedExecutionLevel level="asInvoker")"}) {
        EXPECT_NE(manifest.find(setting), std::string::npos) << setting << " in\n" << manifest;
    }
}

INSTANTIATE_TEST_SUITE_P(Stubs, WindowsStubResources, ::testing::ValuesIn(BuiltStubs()),
                         [](const ::testing::TestParamInfo<WineStub>& run) { return std::string(run.param.name); });

// Window-relative points inside the stub's window.
constexpr int PassBoxX = 150;
constexpr int PassBoxY = 58;
constexpr int DecryptX = 56;
constexpr int DecryptY = 91;
constexpr const char* MessageTitle = "^Information$";

// A click or key that lands while Wine sets a window up or takes one down is lost; one that had no
// answer after this long is given again. Long enough that the program's answer to the first comes
// before a second could start a second command (a Decrypt during a restore is ignored anyway).
constexpr std::chrono::seconds Retry(5);

class WineWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* shown = std::getenv("DISPLAY");
        if (std::getenv("WINEPREFIX") == nullptr || shown == nullptr || *shown == '\0') {
            GTEST_SKIP() << "run through ctest, which makes the Wine prefix and the display";
        }
    }

    static ProcessResult Xdotool(std::vector<std::string> args)
    {
        args.insert(args.begin(), "xdotool");
        return RunProcess(Command(args, Utf8Locale), Patience);
    }

    static std::string FindVisible(const std::string& pattern)
    {
        const ProcessResult found = Xdotool({"search", "--onlyvisible", "--name", pattern});
        return found.status == 0 ? found.out.substr(0, found.out.find('\n')) : std::string();
    }

    static std::string WaitForWindow(const std::string& pattern)
    {
        std::string window;
        if (!WaitUntil([&] { return !(window = FindVisible(pattern)).empty(); }, Patience, Poll)) {
            ADD_FAILURE() << "no window " << pattern;
        }
        return window;
    }

    static WindowPlace Geometry(const std::string& window)
    {
        return ParseGeometry(Xdotool({"getwindowgeometry", "--shell", window}).out);
    }

    // The icon X shows for the window (_NET_WM_ICON): the first one's width, height and pixels.
    static std::vector<uint32_t> WindowIcon(const std::string& window)
    {
        const ProcessResult got = RunProcess(Command({"xprop", "-notype", "-id", window, "32c", "_NET_WM_ICON"}));
        std::vector<uint32_t> values;
        const size_t equals = got.out.find('=');
        if (got.status != 0 || equals == std::string::npos) {
            return values;
        }
        std::istringstream numbers(got.out.substr(equals + 1));
        for (std::string number; std::getline(numbers, number, ',');) {
            values.push_back(static_cast<uint32_t>(std::stoul(number)));
        }
        if (values.size() < 2 || values.size() < 2 + size_t{values[0]} * values[1]) {
            return {};
        }
        values.resize(2 + size_t{values[0]} * values[1]);
        return values;
    }

    static void Click(const std::string& window, int x, int y)
    {
        Xdotool({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"});
    }

    static void Screenshot(const std::string& name)
    {
        const char* shots = std::getenv("SEALWICK_SCREENSHOT_DIR");
        if (shots != nullptr && *shots != '\0') {
            (void)RunProcess(Command({"import", "-window", "root", std::string(shots) + "/" + name + ".png"}));
        }
    }

    // How often the program has set a window's text to this one so far, as +win traces it: a
    // message box's text, the percentage of a restore under way, the status row's "Cancelled".
    static size_t Shown(const Process& running, const std::string& text)
    {
        const std::string traced = "L\"" + text + "\"";
        const std::string err = running.Err();
        size_t n = 0;
        for (size_t at = err.find(traced); at != std::string::npos; at = err.find(traced, at + 1)) {
            ++n;
        }
        return n;
    }

    // Closes the message box with its OK button, clicked again until the box is gone.
    static void Dismiss(const std::string& box)
    {
        const WindowPlace place = Geometry(box);
        EXPECT_TRUE(WaitUntil(
            [&] {
                if (FindVisible(MessageTitle).empty()) {
                    return true;
                }
                Click(box, place.width / 2, place.height - 22);
                return false;
            },
            Patience, std::chrono::milliseconds(300)))
            << "the message box stays";
    }

    // Clicks Decrypt until a message box answers, and closes it.
    static void DecryptAndDismiss(const std::string& window, const std::string& shotName)
    {
        std::string box;
        const auto answered = [&box] { return !(box = FindVisible(MessageTitle)).empty(); };
        ASSERT_TRUE(WaitUntil(
            [&] {
                Click(window, DecryptX, DecryptY);
                return WaitUntil(answered, Retry, Poll);
            },
            Patience, Poll))
            << "Decrypt got no answer";
        Screenshot(shotName);
        Dismiss(box);
    }

    // Types into the pass-phrase box, replacing what it held. Whether the text arrived shows only
    // in what Decrypt answers, which the callers look at.
    static void TypePassphrase(const std::string& window, std::string_view text)
    {
        Xdotool({"mousemove", "--sync", "--window", window, std::to_string(PassBoxX), std::to_string(PassBoxY)});
        Xdotool({"click", "1"});
        Xdotool({"key", "--repeat", "24", "BackSpace"});
        Xdotool({"type", "--delay", "30", std::string(text)});
    }

    // Types the pass phrase and decrypts until the program says what is expected in its message
    // box. Typing into a box whose click was lost gets another answer, and is done again.
    static bool Attempt(Process& running, const std::string& window, std::string_view passphrase,
                        const std::string& expected, const std::string& shotName)
    {
        const bool said = WaitUntil(
            [&] {
                const size_t before = Shown(running, expected);
                TypePassphrase(window, passphrase);
                DecryptAndDismiss(window, shotName);
                return HasFatalFailure() || Shown(running, expected) > before;
            },
            Patience, Poll);
        return said && !HasFatalFailure();
    }

    // How many percentages the program has shown so far: a restore shows the first as its progress
    // row appears, and each later one as it moves, once the row and its Cancel button are up.
    static size_t PercentagesShown(const Process& running)
    {
        static const std::regex percentage("L\"[0-9]+%\"");
        const std::string err = running.Err();
        return static_cast<size_t>(
            std::distance(std::sregex_iterator(err.begin(), err.end(), percentage), std::sregex_iterator()));
    }

    // Clicks Decrypt until the restore is under way, ready to be stopped: its work file is in the
    // folder and its progress has moved. Typing that was lost while Wine set the window up gets a
    // message box instead of a restore; the box is closed and the pass phrase typed again.
    void StartRestore(Process& running, const std::string& window, const std::set<std::string>& before)
    {
        const size_t percentages = PercentagesShown(running);
        const auto underWay = [&] { return folder.Names() != before && PercentagesShown(running) > percentages + 1; };
        const auto answered = [&] { return underWay() || !FindVisible(MessageTitle).empty(); };
        ASSERT_TRUE(WaitUntil(
            [&] {
                if (const std::string box = FindVisible(MessageTitle); !box.empty()) {
                    Dismiss(box);
                    TypePassphrase(window, Passphrase);
                }
                if (PercentagesShown(running) == percentages) {
                    Click(window, DecryptX, DecryptY);
                }
                return WaitUntil(answered, Retry, Poll) && underWay();
            },
            Patience, Poll))
            << "no restore started";
    }

    TempDir folder;
    TempDir elsewhere;
    const std::vector<uint8_t> plain = Pattern(50001, 9);
};

TEST_F(WineWindow, WrongPassphraseChangesNothingThenTheRightOneRestoresAndEnds)
{
    const WineStub stub = BuiltStubs().front();
    const std::string program = MakeSfxProgram(folder, "report.exe", "report.doc", plain, Passphrase, stub.algorithm,
                                               stub.path, stub.builder->stubLength);
    Process running(Wine({program}, elsewhere.Path().string(), "-all,+win"));
    const std::string window = WaitForWindow(stub.captionPattern);
    ASSERT_FALSE(window.empty()) << running.Err();
    Screenshot("windows-stub");

    EXPECT_TRUE(Attempt(running, window, "pass word", "incorrect passphrase", "windows-stub-incorrect"));
    EXPECT_EQ(folder.Names(), std::set<std::string>{"report.exe"}) << "a failed attempt leaves the folder as it was";
    EXPECT_TRUE(running.Running()) << "the window stays open for another attempt";

    EXPECT_TRUE(Attempt(running, window, Passphrase, "file decrypt", "windows-stub-decrypted"));
    const ProcessResult ended = running.Wait(Patience);
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(folder.Names(), (std::set<std::string>{"report.exe", "report.doc"}));
    EXPECT_EQ(ReadFile(folder / "report.doc"), plain);
    EXPECT_TRUE(elsewhere.Names().empty());
}

// The window as its recipient meets it: the program's own icon, message boxes over the window rather
// than in the middle of the screen, and a pass-phrase box that is emptied and keeps the focus after a
// wrong pass phrase, decrypts on Enter and selects all on Ctrl+A.
TEST_F(WineWindow, TheIconTheBoxesAndTheKeysOfThePassPhraseBox)
{
    const WineStub stub = BuiltStubs().front();
    const std::string program = MakeSfxProgram(folder, "report.exe", "report.doc", plain, Passphrase, stub.algorithm,
                                               stub.path, stub.builder->stubLength);
    // The right pass phrase is answered by the question about this file, and the window stays.
    const std::vector<uint8_t> old{'o', 'l', 'd'};
    WriteFile(folder / "report.doc", old);
    Process running(Wine({program}, elsewhere.Path().string(), "-all,+win"));
    const std::string window = WaitForWindow(stub.captionPattern);
    ASSERT_FALSE(window.empty()) << running.Err();
    // The display's keyboard focus may have gone with an earlier test's window.
    Xdotool({"windowfocus", "--sync", window});

    std::vector<uint32_t> icon;
    EXPECT_TRUE(WaitUntil([&] { return !(icon = WindowIcon(window)).empty(); }, Patience, Poll)) << "no icon";
    if (!icon.empty()) {
        EXPECT_TRUE(icon == ProgramIcon(program, static_cast<int>(icon[0]))) << "not the program's own icon";
    }

    // Away from the middle of the screen, where a box would be anyway.
    Xdotool({"windowmove", "--sync", window, "40", "60"});
    const WindowPlace moved = Geometry(window);
    TypePassphrase(window, "pass word");
    std::string box;
    ASSERT_TRUE(WaitUntil(
        [&] {
            Click(window, DecryptX, DecryptY);
            return WaitUntil([&] { return !(box = FindVisible(MessageTitle)).empty(); }, Retry, Poll);
        },
        Patience, Poll))
        << "Decrypt got no answer";
    const WindowPlace boxPlace = Geometry(box);
    EXPECT_NEAR(boxPlace.x + boxPlace.width / 2, moved.x + moved.width / 2, 2) << "the box is over the window";
    EXPECT_NEAR(boxPlace.y + boxPlace.height / 2, moved.y + moved.height / 2, 2) << "the box is over the window";
    Screenshot("windows-stub-box-over-window");
    Dismiss(box);

    // No click into the box: after the wrong pass phrase it is empty and has the focus, so typing the
    // right one and Enter reach the question; then Ctrl+A makes what is typed replace it. Keys lost
    // while Wine takes a box down give a wrong pass phrase, whose box is closed and the keys given
    // again: with an unemptied or unfocused box, or without Ctrl+A, the question never comes.
    const std::string question = "exists already. Replace it?";
    const auto questions = [&] {
        const std::string err = running.Err();
        size_t n = 0;
        for (size_t at = err.find(question); at != std::string::npos; at = err.find(question, at + 1)) {
            ++n;
        }
        return n;
    };
    const std::vector<std::vector<std::vector<std::string>>> typings = {
        {{"type", "--delay", "30", std::string(Passphrase)}, {"key", "Return"}},
        {{"type", "--delay", "30", "junk"},
         {"key", "ctrl+a"},
         {"type", "--delay", "30", std::string(Passphrase)},
         {"key", "Return"}},
    };
    for (const auto& keys : typings) {
        SCOPED_TRACE(keys.front().back());
        const size_t asked = questions();
        ASSERT_TRUE(WaitUntil(
            [&] {
                // X's keyboard focus may have gone with the box; given back to the window, Wine hands
                // it to the control that had it.
                Xdotool({"windowfocus", "--sync", window});
                for (const auto& key : keys) {
                    (void)Xdotool(key);
                }
                std::string answer;
                (void)WaitUntil([&] { return !(answer = FindVisible(MessageTitle)).empty(); }, Retry, Poll);
                if (answer.empty() || questions() > asked) {
                    return !answer.empty();
                }
                Dismiss(answer);
                return false;
            },
            Patience, Poll))
            << "no question about the existing file";
        // No, the default answer: the file stays and so does the window.
        EXPECT_TRUE(WaitUntil(
            [&] {
                (void)Xdotool({"key", "Return"});
                return WaitUntil([] { return FindVisible(MessageTitle).empty(); }, Retry, Poll);
            },
            Patience, Poll));
    }
    EXPECT_EQ(ReadFile(folder / "report.doc"), old);
    EXPECT_TRUE(WaitUntil(
        [&] {
            Click(window, 260, 91); // Close
            return WaitUntil([&] { return !running.Running(); }, Retry, Poll);
        },
        Patience, Poll));
    EXPECT_EQ(running.Wait(Patience).status, 1);
    EXPECT_EQ(ReadFile(folder / "report.doc"), old);
    EXPECT_TRUE(elsewhere.Names().empty());
}

// How a restore under way is stopped, and whether the window stays for another try afterwards.
struct StopCase {
    const char* name;
    std::vector<std::string> xdotool; // the window's id is appended
    bool windowStays;
};

TEST_F(WineWindow, StoppingARestoreUnderWayLeavesTheFolderAsItWas)
{
    const WineStub stub = BuiltStubs().front();
    // Zeros cost nothing to make but as much to decrypt as any bytes: large enough to be caught
    // halfway under Wine.
    const std::string program = MakeSfxProgram(folder, "big.exe", "big.img", std::vector<uint8_t>(size_t{256} << 20),
                                               Passphrase, stub.algorithm, stub.path, stub.builder->stubLength);
    const std::set<std::string> before = folder.Names();
    Process running(Wine({program}, elsewhere.Path().string(), "-all,+win"));
    const std::string window = WaitForWindow(stub.captionPattern);
    ASSERT_FALSE(window.empty()) << running.Err();
    TypePassphrase(window, Passphrase);

    const StopCase cases[] = {
        {"CancelButton", {"mousemove", "--window", window, "260", "125", "click", "1"}, true},
        {"Escape", {"key", "Escape"}, true},
        {"ClosingTheWindow", {"key", "alt+F4"}, false},
    };
    bool shot = false;
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(StartRestore(running, window, before));
        if (!shot) {
            Screenshot("windows-stub-progress");
            shot = true;
        }
        const size_t cancelled = Shown(running, "Cancelled; nothing was written");
        // Given again if it was lost; once the restore has stopped, it does nothing more.
        EXPECT_TRUE(WaitUntil(
            [&] {
                (void)Xdotool(c.xdotool);
                return WaitUntil([&] { return folder.Names() == before; }, Retry, Poll);
            },
            Patience, Poll))
            << "a stopped restore leaves the folder as it was";
        if (c.windowStays) {
            EXPECT_TRUE(
                WaitUntil([&] { return Shown(running, "Cancelled; nothing was written") > cancelled; }, Patience, Poll))
                << "the status row says the restore was cancelled";
            EXPECT_TRUE(running.Running()) << "the window stays for another try";
            EXPECT_FALSE(FindVisible(stub.captionPattern).empty());
            EXPECT_TRUE(FindVisible(MessageTitle).empty()) << "asked for, so no message box";
        } else {
            EXPECT_EQ(running.Wait(Patience).status, 1);
        }
        EXPECT_EQ(running.Err().find("L\"file decrypt\""), std::string::npos) << "stopped before its end";
    }
    EXPECT_TRUE(elsewhere.Names().empty());
}

} // namespace
} // namespace sealwick::test
