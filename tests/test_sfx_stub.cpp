// The real stubs, blowfish.bin and twofish.bin: their files agree with the builder's StubLength,
// their command line, and self-extracting programs built from them restoring files in terminal mode.
#include "stub_logic.h"
#include "test_sfx_support.h"
#include "vector_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace sealwick::test {
namespace {

constexpr std::string_view Passphrase = "pass word";

struct StubCase {
    const char* name;
    std::string path;
    const SfxStub* builder; // the builder's idea of this stub
    const char* algorithm;
    const char* otherAlgorithm;
    const char* caption;
};

void PrintTo(const StubCase& stub, std::ostream* os)
{
    *os << stub.name;
}

std::vector<StubCase> BuiltStubs()
{
    return {{"Blowfish", SEALWICK_BLOWFISH_STUB, &BlowfishStub(), "Blowfish", "Twofish", "SEALWICK SFX (BLOWFISH) 1.0"},
            {"Twofish", SEALWICK_TWOFISH_STUB, &TwofishStub(), "Twofish", "Blowfish", "SEALWICK SFX (TWOFISH) 1.0"}};
}

// --- the files -----------------------------------------------------------------------------------

class StubFile : public ::testing::TestWithParam<StubCase> {};

TEST_P(StubFile, IsExactlyTheBuildersStubLengthAndStillRuns)
{
    const StubCase& stub = GetParam();
    ASSERT_TRUE(std::filesystem::exists(stub.path)) << stub.path;
    EXPECT_EQ(std::filesystem::file_size(stub.path), stub.builder->stubLength);
    EXPECT_EQ(std::filesystem::path(stub.path).filename(), stub.builder->fileName);
    struct stat st {};
    ASSERT_EQ(::stat(stub.path.c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IXUSR, 0u);

    // The padding behind the image does not stop it from running.
    const ProcessResult version = RunProcess(Command({stub.path, "--version"}));
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out, std::string(stub.caption) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Stubs, StubFile, ::testing::ValuesIn(BuiltStubs()),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// --- terminal mode, end to end -------------------------------------------------------------------

struct TerminalCase {
    const char* name;
    std::vector<std::string> args; // "{target}" and "{pw}" are replaced
    std::optional<std::string> fd3;
    std::optional<std::string> display; // nullopt: no DISPLAY at all
    const char* program;                // "report", "other" (another algorithm's payload) or "stub"
    int status;
    const char* message; // in standard error
    bool restored;
    const char* out = ""; // all of standard output
};

// One row a case reads better than one field a line.
// clang-format off
const std::vector<TerminalCase> TerminalCases = {
    {"FromADescriptorIntoTarget", {"--target", "{target}", "--passphrase-fd", "3"}, "pass word\nnot this",
     std::nullopt, "report", 0, "file decrypt", true},
    {"FromAFileWithCrLf", {"--target", "{target}", "--passphrase-file", "{pw}"}, std::nullopt, "", "report", 0,
     "file decrypt", true},
    {"WrongPassphrase", {"-t", "{target}", "--passphrase-fd", "3"}, "pass ward", std::nullopt, "report", 3,
     "incorrect passphrase", false},
    {"AnotherAlgorithmsPayload", {"-t", "{target}", "--passphrase-fd", "3"}, "pass word", std::nullopt, "other", 3,
     "incorrect passphrase", false},
    {"EmptyPassphrase", {"-t", "{target}", "--passphrase-fd", "3"}, "\n", std::nullopt, "report", 2, "No password",
     false},
    {"TheStubOnItsOwnSaysSoBeforeAsking", {}, std::nullopt, std::nullopt, "stub", 1,
     "This program carries no encrypted file", false},
    {"MissingTargetFolder", {"-t", "{target}/missing", "--passphrase-fd", "3"}, "pass word", std::nullopt, "report",
     1, "Unable to the out file", false},
    // No options and a display that cannot be opened: the terminal, not FLTK's exit, and with no
    // terminal either it asks for a pass phrase source.
    {"DeadDisplayFallsBackToTheTerminal", {}, std::nullopt, ":59999", "report", 2, "--passphrase-fd", false},
    {"UsageError", {"--bogus"}, std::nullopt, std::nullopt, "report", 2, "unknown option", false},
    {"CheckRight", {"--check", "--passphrase-fd", "3"}, "pass word", std::nullopt, "report", 0,
     "the pass phrase is right; nothing was written", false},
    {"CheckWrong", {"--check", "-t", "{target}", "--passphrase-fd", "3"}, "pass ward", std::nullopt, "report", 3,
     "incorrect passphrase", false},
    {"CheckAnotherAlgorithmsPayload", {"--check", "--passphrase-fd", "3"}, "pass word", std::nullopt, "other", 3,
     "incorrect passphrase", false},
    {"CheckTheStubOnItsOwn", {"--check", "--passphrase-fd", "3"}, "pass word", std::nullopt, "stub", 1,
     "This program carries no encrypted file", false},
    {"Info", {"--info"}, std::nullopt, std::nullopt, "report", 0, "", false, "name: report.doc\nsize: 70001 bytes (70.0 kB)\ncipher: {cipher}\n"},
    {"InfoOfTheStubOnItsOwn", {"--info"}, std::nullopt, std::nullopt, "stub", 1, "This program carries no encrypted file",
     false},
};
// clang-format on

void PrintTo(const TerminalCase& c, std::ostream* os)
{
    *os << c.name;
}

class StubTerminal : public ::testing::TestWithParam<std::tuple<StubCase, TerminalCase>> {};

TEST_P(StubTerminal, Case)
{
    const auto& [stub, c] = GetParam();
    TempDir programs;
    TempDir target;
    TempDir elsewhere; // the current folder: the program reads its own file by full path
    const std::vector<uint8_t> plain = Pattern(70001, 5);
    std::string program = stub.path;
    if (std::string(c.program) == "report") {
        program = MakeSfxProgram(programs, "report.exe", "report.doc", plain, Passphrase, stub.algorithm, stub.path,
                                 stub.builder->stubLength);
    } else if (std::string(c.program) == "other") {
        program = MakeSfxProgram(programs, "other.exe", "report.doc", plain, Passphrase, stub.otherAlgorithm, stub.path,
                                 stub.builder->stubLength);
    }
    WriteFile(elsewhere / "pw.txt", {'p', 'a', 's', 's', ' ', 'w', 'o', 'r', 'd', '\r', '\n'});
    const auto programsBefore = programs.Names();

    ProcessSpec launch;
    launch.argv = {program};
    for (std::string arg : c.args) {
        if (const auto at = arg.find("{target}"); at != std::string::npos) {
            arg.replace(at, 8, target.Path().string());
        }
        if (arg == "{pw}") {
            arg = elsewhere / "pw.txt";
        }
        launch.argv.push_back(arg);
    }
    launch.env = {{"DISPLAY", c.display}};
    launch.folder = elsewhere.Path().string();
    launch.fd3Input = c.fd3;
    const ProcessResult result = RunProcess(launch);

    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    std::string out = c.out;
    if (const auto at = out.find("{cipher}"); at != std::string::npos) {
        out.replace(at, 8, stub.algorithm);
    }
    EXPECT_EQ(result.out, out) << "standard output carries nothing unasked";
    if (c.restored) {
        EXPECT_EQ(target.Names(), std::set<std::string>{"report.doc"});
        EXPECT_EQ(ReadFile(target / "report.doc"), plain);
    } else {
        EXPECT_TRUE(target.Names().empty()) << "a failed run leaves the folder as it was";
    }
    EXPECT_EQ(programs.Names(), programsBefore);
    EXPECT_EQ(elsewhere.Names(), std::set<std::string>{"pw.txt"});
}

INSTANTIATE_TEST_SUITE_P(Stubs, StubTerminal,
                         ::testing::Combine(::testing::ValuesIn(BuiltStubs()), ::testing::ValuesIn(TerminalCases)),
                         [](const auto& testInfo) {
                             return std::string(std::get<0>(testInfo.param).name) + "_" +
                                    std::get<1>(testInfo.param).name;
                         });

// --- a root that holds nothing but the program ----------------------------------------------------

// The stubs are linked statically: no loader, C library, X library or font has to be there for the
// terminal mode, as on a bare server or in a minimal container.
struct EmptyRootCase {
    const char* name;
    std::vector<std::string> args;
    std::optional<std::string> fd3;
    int status;
    const char* message; // in standard error
    bool restored;
};

// One row a case reads better than one field a line.
// clang-format off
const std::vector<EmptyRootCase> EmptyRootCases = {
    {"FromAFile", {"--target", "/out", "--passphrase-file", "/pw.txt"}, std::nullopt, 0, "file decrypt", true},
    {"FromADescriptor", {"-t", "/out", "--passphrase-fd", "3"}, "pass word\n", 0, "file decrypt", true},
    {"WrongPassphrase", {"-t", "/out", "--passphrase-fd", "3"}, "pass ward\n", 3, "incorrect passphrase", false},
    // No display: the terminal, which with no terminal either asks for a pass phrase source.
    {"NoOptionsAndNoDisplay", {}, std::nullopt, 2, "--passphrase-fd", false},
};
// clang-format on

void PrintTo(const EmptyRootCase& c, std::ostream* os)
{
    *os << c.name;
}

class StubInEmptyRoot : public ::testing::TestWithParam<std::tuple<StubCase, EmptyRootCase>> {};

TEST_P(StubInEmptyRoot, Case)
{
    if (!EmptyRootAvailable()) {
        GTEST_SKIP() << "unshare cannot make a mount namespace here (needs root)";
    }
    const auto& [stub, c] = GetParam();
    TempDir root;
    const std::vector<uint8_t> plain = Pattern(70001, 7);
    (void)MakeSfxProgram(root, "report.exe", "report.doc", plain, Passphrase, stub.algorithm, stub.path,
                         stub.builder->stubLength);
    WriteFile(root / "pw.txt", {'p', 'a', 's', 's', ' ', 'w', 'o', 'r', 'd', '\n'});
    std::filesystem::create_directory(root.Path() / "out");

    std::vector<std::string> argv = {"/report.exe"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    ProcessSpec launch = InEmptyRoot(root, argv, {{"DISPLAY", std::nullopt}});
    launch.fd3Input = c.fd3;
    const ProcessResult result = RunProcess(launch);

    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_EQ(root.Names(), (std::set<std::string>{"report.exe", "pw.txt", "out", "proc"}));
    std::set<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(root.Path() / "out")) {
        written.insert(entry.path().filename().string());
    }
    EXPECT_EQ(written, c.restored ? std::set<std::string>{"report.doc"} : std::set<std::string>{})
        << "a failed run writes nothing";
    if (c.restored) {
        EXPECT_EQ(ReadFile(root / "out/report.doc"), plain);
    }
}

INSTANTIATE_TEST_SUITE_P(Stubs, StubInEmptyRoot,
                         ::testing::Combine(::testing::ValuesIn(BuiltStubs()), ::testing::ValuesIn(EmptyRootCases)),
                         [](const auto& testInfo) {
                             return std::string(std::get<0>(testInfo.param).name) + "_" +
                                    std::get<1>(testInfo.param).name;
                         });

// --- sealwick-cli sfx ---------------------------------------------------------------------------
// In every build that has sealwick-cli; a build without it has no such suite to pass or fail.
#if defined(SEALWICK_CLI)

struct CliSfxCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* message; // in standard error
    std::vector<std::string> mustExist;
    std::vector<std::string> mustNotExist;
    const char* err = nullptr; // all of standard error, when given
};

// One row a case reads better than one field a line.
// clang-format off
const std::vector<CliSfxCase> CliSfxCases = {
    // A Linux program ends in ".run": a ".exe" would be taken for a DOS program, and would take the
    // name of the file's Windows program. What was written is said, from the program itself.
    {"DefaultNameFromTheEncryptedFile", {"sfx", "--passphrase-file", "pw", "report.doc.DPc"}, 0, "", {"report.run"},
     {"report.doc.DPc", "report.exe"},
     "sealwick-cli: wrote \"report.run\", a self-extracting program restoring \"report.doc\" (30011 bytes)\n"
     "sealwick-cli: removed \"report.doc.DPc\"\n"},
    {"QuietSaysNothing", {"sfx", "-q", "--passphrase-file", "pw", "report.doc.DPc"}, 0, "", {"report.run"},
     {"report.doc.DPc"}, ""},
    {"DefaultNameWithTheExtensionInAnyLetterCase", {"sfx", "--passphrase-file", "pw", "note.txt.dpc"}, 0, "",
     {"note.run"}, {"note.txt.dpc", "note.txt.run"},
     "sealwick-cli: wrote \"note.run\", a self-extracting program restoring \"note.txt\" (30011 bytes)\n"
     "sealwick-cli: removed \"note.txt.dpc\"\n"},
    {"TwofishStubAndOutput", {"sfx", "-a", "Twofish", "--passphrase-file", "pw", "-o", "tw.exe", "two.doc.DPc"}, 0,
     "", {"tw.exe"}, {"two.doc.DPc", "two.run"},
     "sealwick-cli: wrote \"tw.exe\", a self-extracting program restoring \"two.doc\" (30011 bytes)\n"
     "sealwick-cli: removed \"two.doc.DPc\"\n"},
    {"NameOfAPlainProgram", {"sfx", "--passphrase-file", "pw", "--name", "setup.run", "report.doc.DPc"}, 0, "",
     {"C_setup.run"}, {"setup.run"}},
    {"NameOfAWindowsProgramForLinux", {"sfx", "--passphrase-file", "pw", "--name", "setup.exe", "report.doc.DPc"}, 0,
     "", {"setup.run"}, {"C_setup.run", "C_setup.exe"}},
    {"TargetExistsKeepsTheEncryptedFile", {"sfx", "--passphrase-file", "pw", "-o", "taken.exe", "report.doc.DPc"}, 1,
     "exists", {"report.doc.DPc"}, {}},
    {"MissingEncryptedFile", {"sfx", "--passphrase-file", "pw", "none.DPc"}, 1,
     "cannot open encrypted file \"none.DPc\"", {}, {"none.run"}},
    {"NoStubForOtherCiphers", {"sfx", "-a", "rc6", "report.doc.DPc"}, 2, "rc6", {"report.doc.DPc"}, {"report.run"}},
    // A program of the wrong cipher could never restore the file, and building would consume it.
    {"OtherStubCipherBuildsNothing", {"sfx", "-a", "twofish", "--passphrase-file", "pw", "report.doc.DPc"}, 3,
     "was encrypted with Blowfish, not with Twofish", {"report.doc.DPc"}, {"report.run"}},
    {"CipherWithoutStubIsNamed", {"sfx", "--passphrase-file", "pw", "rijndael.doc.DPc"}, 3,
     "was encrypted with Rijndael", {"rijndael.doc.DPc"}, {"rijndael.run"}},
    {"WrongPassphraseBuildsNothing", {"sfx", "--passphrase-file", "wrong", "report.doc.DPc"}, 3,
     "does not open \"report.doc.DPc\" with Blowfish nor with any other", {"report.doc.DPc"}, {"report.run"}},
    {"NoPassphraseSourceWithoutTerminal", {"sfx", "report.doc.DPc"}, 2, "--passphrase-file", {"report.doc.DPc"},
     {"report.run"}},
    {"NegativeDescriptorIsAUsageError", {"sfx", "--passphrase-fd", "-1", "report.doc.DPc"}, 2, "--passphrase-fd",
     {"report.doc.DPc"}, {"report.run"}},
    // Names the stub would call damaged: the program would restore nothing, and the encrypted file
    // would be gone. Refused before the pass phrase is read.
    {"NothingBeforeTheExtension", {"sfx", "--passphrase-file", "pw", ".DPc"}, 1,
     "cannot restore \".DPc\" under its name", {".DPc"}, {".run"}},
    {"OnlyADotBeforeTheExtension", {"sfx", "--passphrase-file", "pw", "..DPc"}, 1,
     "cannot restore \"..DPc\" under its name", {"..DPc"}, {".run"}},
    {"AControlCharacterInTheName", {"sfx", "--passphrase-file", "pw", "a\x1b" "b.DPc"}, 1,
     "it carries \"a\\x1bb.dpa\", which its stub refuses", {"a\x1b" "b.DPc"}, {"a\x1b" "b.run"}},
    {"AWindowsDeviceNameForWindows", {"sfx", "-s", "windows", "--passphrase-file", "pw", "-o", "nul.exe",
     "NUL .txt.DPc"}, 1, "which the Windows stub refuses", {"NUL .txt.DPc"}, {"nul.exe"}},
};
// clang-format on

void PrintTo(const CliSfxCase& c, std::ostream* os)
{
    *os << c.name;
}

class CliSfx : public ::testing::TestWithParam<CliSfxCase> {
protected:
    void SetUp() override
    {
        WriteFile(dir / "report.doc", plain);
        WriteFile(dir / "taken.exe", {'o', 'l', 'd'});
        WriteFile(dir / "pw", std::vector<uint8_t>(Passphrase.begin(), Passphrase.end()));
        WriteFile(dir / "wrong", {'n', 'o'});
        for (const auto& [name, algorithm] :
             {std::pair{"report.doc", "Blowfish"}, std::pair{"two.doc", "Twofish"},
              std::pair{"rijndael.doc", "Rijndael"}, std::pair{"", "Blowfish"}, std::pair{".", "Blowfish"},
              std::pair{"a\x1b"
                        "b",
                        "Blowfish"},
              std::pair{"NUL .txt", "Blowfish"}}) {
            const auto cipher = FindAlgorithm(algorithm)->create();
            ASSERT_EQ(
                EncryptFile(dir / "report.doc", dir / (std::string(name) + ".DPc"), Passphrase, *cipher, OutputRules{}),
                FileCryptResult::frDone);
        }
        std::filesystem::copy_file(dir / "report.doc.DPc", dir / "note.txt.dpc");
    }

    ProcessResult Cli(const std::vector<std::string>& args)
    {
        ProcessSpec launch = Command({SEALWICK_CLI});
        launch.argv.insert(launch.argv.end(), args.begin(), args.end());
        launch.folder = dir.Path().string();
        return RunProcess(launch);
    }

    // A copy of sealwick-cli in a folder of its own, which finds the stubs put beside it there; the
    // folder's path.
    std::string CopyOfTheCli()
    {
        const std::string bin = dir / "bin";
        std::filesystem::create_directory(bin);
        std::filesystem::copy_file(SEALWICK_CLI, bin + "/sealwick-cli");
        return bin;
    }

    TempDir dir;
    const std::vector<uint8_t> plain = Pattern(30011, 17);
};

TEST_P(CliSfx, Case)
{
    const CliSfxCase& c = GetParam();
    const ProcessResult result = Cli(c.args);
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    if (c.err != nullptr) {
        EXPECT_EQ(result.err, c.err);
    }
    for (const auto& name : c.mustExist) {
        EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
    }
    for (const auto& name : c.mustNotExist) {
        EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
    }
    EXPECT_EQ(ReadFile(dir / "taken.exe"), (std::vector<uint8_t>{'o', 'l', 'd'}));
}

INSTANTIATE_TEST_SUITE_P(Cases, CliSfx, ::testing::ValuesIn(CliSfxCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A new version saved over the encrypted file while sfx builds (an editor renames it over the name)
// is kept, and a note says so; the program carries the version that was read.
TEST(CliSfxRemoval, AnEncryptedFileReplacedDuringTheBuildIsKeptWithANote)
{
    bool caught = false;
    // Large enough that the copy is surely caught midway; larger when it was not.
    for (off_t size = off_t{32} << 20; !caught && size <= (off_t{512} << 20); size *= 4) {
        TempDir dir;
        WriteFile(dir / "pw", std::vector<uint8_t>(Passphrase.begin(), Passphrase.end()));
        const int fd = ::open((dir / "big").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, size), 0);
        ::close(fd);
        const auto cipher = FindAlgorithm("Blowfish")->create();
        ASSERT_EQ(EncryptFile(dir / "big", dir / "big.DPc", Passphrase, *cipher, OutputRules{}),
                  FileCryptResult::frDone);
        const std::vector<uint8_t> newer = {'n', 'e', 'w'};
        WriteFile(dir / "newer", newer);

        // Quiet: the note is said all the same.
        ProcessSpec launch =
            Command({SEALWICK_CLI, "sfx", "-q", "--passphrase-file", "pw", "-o", "big.exe", "big.DPc"});
        launch.folder = dir.Path().string();
        Process cli(launch);
        caught = ChangeWhileWriting(
            cli.Pid(), dir.Path().string(), static_cast<off_t>(PayloadOffsetFor(BlowfishStubLength)),
            [&cli] { return cli.Running(); },
            [&dir] { ASSERT_EQ(::rename((dir / "newer").c_str(), (dir / "big.DPc").c_str()), 0); });
        const ProcessResult run = cli.Wait();
        if (caught) {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.err, "sealwick-cli: note: \"big.DPc\" changed while the program was built and was kept; "
                               "\"big.exe\" carries the version read before\n");
            EXPECT_EQ(ReadFile(dir / "big.DPc"), newer);
            EXPECT_TRUE(std::filesystem::exists(dir / "big.exe"));
        }
    }
    EXPECT_TRUE(caught) << "the build was never caught while copying";
}

// A folder the user may not write is named as the cause, not blamed on the stub. Run as nobody when
// the tests run as root, who may write anywhere.
TEST_F(CliSfx, AReadOnlyFolderIsNamedAsTheCause)
{
    std::filesystem::create_directory(dir / "ro");
    ::chmod((dir / "ro").c_str(), 0555);
    ::chmod(dir.Path().c_str(), 0755);
    ::chmod((dir / "pw").c_str(), 0644);
    ::chmod((dir / "report.doc.DPc").c_str(), 0644);
    ProcessSpec launch = Command({SEALWICK_CLI, "sfx", "--passphrase-file", "pw", "-o", "ro/x.exe", "report.doc.DPc"});
    if (::geteuid() == 0) {
        launch.argv.insert(launch.argv.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    }
    launch.folder = dir.Path().string();
    const ProcessResult run = RunProcess(launch);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err, "sealwick-cli: error: cannot create \"ro/x.exe\": permission denied\n");
    EXPECT_TRUE(std::filesystem::is_empty(dir / "ro"));
    EXPECT_TRUE(std::filesystem::exists(dir / "report.doc.DPc"));
}

// A copy of sealwick-cli with no usable stub beside it (nor an installed one) says so in its own words,
// not in the window's "BlowFish.BIN not FOUND", and builds nothing.
TEST_F(CliSfx, AMissingOrDamagedStubIsNamed)
{
    const std::string bin = CopyOfTheCli();
    struct Case {
        const char* name;
        std::vector<uint8_t> stub; // written as bin/blowfish.bin unless empty
        std::string said;
    };
    const Case cases[] = {
        {"no stub", {}, "sealwick-cli: error: cannot find the self-extracting stub \"" + bin + "/blowfish.bin\"\n"},
        {"a short stub",
         {'E', 'L', 'F'},
         "sealwick-cli: error: the self-extracting stub \"" + bin + "/blowfish.bin\" is damaged: it is not a file of " +
             std::to_string(BlowfishStub().stubLength) + " bytes\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(bin + "/blowfish.bin");
        if (!c.stub.empty()) {
            WriteFile(bin + "/blowfish.bin", c.stub);
        }
        ProcessSpec launch =
            Command({bin + "/sealwick-cli", "sfx", "--passphrase-file", "pw", "-o", "x.exe", "report.doc.DPc"});
        launch.folder = dir.Path().string();
        const ProcessResult run = RunProcess(launch);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.err, c.said + "sealwick-cli: hint: the stub programs ship with sealwick-cli; reinstall them\n");
        EXPECT_FALSE(std::filesystem::exists(dir / "x.exe"));
        EXPECT_TRUE(std::filesystem::exists(dir / "report.doc.DPc"));
    }
}

// A file's Linux and Windows programs have names of their own, so the second is built beside the
// first instead of being refused because its name exists. Stubs of the right lengths stand in for
// the real ones, which need not all be built.
TEST_F(CliSfx, AFilesLinuxAndWindowsProgramsLieSideBySide)
{
    const std::string bin = CopyOfTheCli();
    const std::vector<std::pair<SfxSystem, std::string>> systems = {{SfxSystem::ssLinux, "report.run"},
                                                                    {SfxSystem::ssWindows, "report.exe"}};
    for (const auto& [system, program] : systems) {
        const SfxStub& stub = SfxStubFor(false, system);
        WriteFile(bin + "/" + std::string(stub.fileName), std::vector<uint8_t>(stub.stubLength, 'S'));
    }
    const std::vector<uint8_t> encrypted = ReadFile(dir / "report.doc.DPc");
    for (const auto& [system, program] : systems) {
        SCOPED_TRACE(program);
        // sfx consumes the encrypted file: each program gets a copy of it.
        WriteFile(dir / "report.doc.DPc", encrypted);
        ProcessSpec launch =
            Command({bin + "/sealwick-cli", "sfx", "-s", system == SfxSystem::ssWindows ? "windows" : "linux",
                     "--passphrase-file", "pw", "report.doc.DPc"});
        launch.folder = dir.Path().string();
        const ProcessResult run = RunProcess(launch);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(std::filesystem::file_size(dir / program),
                  SfxStubFor(false, system).stubLength + SfxNameFieldBytes + encrypted.size());
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "report.doc.DPc"));
}

// Made by the command line from end to end: the program restores the plain file in a terminal, and
// sealwick-cli restores it from the program without running it.
TEST_F(CliSfx, ProgramsItBuildsRestoreThePlainFile)
{
    for (const auto& [encrypted, algorithm] :
         {std::pair{"report.doc.DPc", "blowfish"}, std::pair{"two.doc.DPc", "twofish"}}) {
        TempDir target;
        const std::string program = std::string(algorithm) + ".exe";
        ASSERT_EQ(Cli({"sfx", "-a", algorithm, "--passphrase-file", "pw", "-o", program, encrypted}).status, 0);
        ProcessSpec launch = Command({dir / program, "--target", target.Path().string(), "--passphrase-fd", "3"},
                                     {{"DISPLAY", std::nullopt}});
        launch.fd3Input = std::string(Passphrase) + "\n";
        const ProcessResult run = RunProcess(launch);
        EXPECT_EQ(run.status, 0) << run.err;
        const std::string restored = std::string(encrypted).substr(0, std::string(encrypted).size() - 4);
        EXPECT_EQ(ReadFile(target / restored), plain) << algorithm;

        const ProcessResult opened = Cli({"decrypt", "--passphrase-file", "pw", "-o", program + ".plain", program});
        EXPECT_EQ(opened.status, 0) << opened.err;
        EXPECT_EQ(ReadFile(dir / (program + ".plain")), plain) << algorithm;
    }
}

// A file encrypted under the Windows-1252 bytes of a word: the builder, the stub and the tool all
// take the word as UTF-8, trying its older forms in the same order, so they agree on the program.
TEST_F(CliSfx, ProgramsOfAWindows1252FileOpenWithTheUtf8Word)
{
    std::filesystem::copy_file(DataPath("kennwoert_1252.txt.DPc"), dir / "kennwoert.txt.DPc");
    const std::string utf8 = "Kennw\xC3\xB6rt";
    WriteFile(dir / "utf8", std::vector<uint8_t>(utf8.begin(), utf8.end()));
    const ProcessResult built =
        Cli({"sfx", "-a", "twofish", "--passphrase-file", "utf8", "-o", "k.exe", "kennwoert.txt.DPc"});
    ASSERT_EQ(built.status, 0) << built.err;

    TempDir target;
    for (const char* option : {"--check", "--force"}) {
        ProcessSpec launch =
            Command({dir / "k.exe", option, "--target", target.Path().string(), "--passphrase-fd", "3"},
                    {{"DISPLAY", std::nullopt}});
        launch.fd3Input = utf8 + "\n";
        const ProcessResult run = RunProcess(launch);
        EXPECT_EQ(run.status, 0) << option << run.err;
    }
    EXPECT_EQ(ReadFile(target / "kennwoert.txt"), ReadFile(DataPath("kennwoert_1252.txt")));
    const ProcessResult checked = Cli({"check", "--passphrase-file", "utf8", "k.exe"});
    EXPECT_EQ(checked.status, 0) << checked.err;
}
#endif // SEALWICK_CLI

} // namespace
} // namespace sealwick::test
