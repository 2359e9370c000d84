// The self-extracting layout without a real stub: the naming rules, the name field, what BuildSfx
// writes and leaves behind on each failure, and the stub's Decrypt command (ExtractSfx) run on
// programs built from a small stand-in stub.
#include "blowfish.h"
#include "filecrypt.h"
#include "registry.h"
#include "sfx.h"
#include "temp_dir.h"
#include "test_sfx_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace sealwick::test {
namespace {

using Bytes = std::vector<uint8_t>;

// A stand-in stub: any bytes of the agreed length do for the layout.
constexpr uint64_t FakeStubLength = 4096;
constexpr uint64_t FakePayloadOffset = PayloadOffsetFor(FakeStubLength);
constexpr std::string_view Passphrase = "correct horse";

Bytes Slice(const Bytes& bytes, uint64_t from, uint64_t count)
{
    return {bytes.begin() + static_cast<std::ptrdiff_t>(from),
            bytes.begin() + static_cast<std::ptrdiff_t>(from + count)};
}

mode_t ModeOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

bool Exists(const std::string& path)
{
    return ::access(path.c_str(), F_OK) == 0;
}

Bytes Encrypt(const std::string& plainPath, const std::string& encryptedPath, std::string_view algorithm = "Blowfish",
              std::string_view passphrase = Passphrase)
{
    const auto cipher = FindAlgorithm(algorithm)->create();
    EXPECT_EQ(EncryptFile(plainPath, encryptedPath, passphrase, *cipher, OutputRules{}), FileCryptResult::frDone);
    return ReadFile(encryptedPath);
}

// --- naming --------------------------------------------------------------------------------------

struct NameCase {
    const char* in;
    const char* out;
};

TEST(SfxNames, PayloadNameReplacesTheExtensionAndDropsTheFolder)
{
    const NameCase cases[] = {
        {"/d/report.doc.DPc", "report.doc.dpa"},
        {"/d/notes", "notes.dpa"},     // no extension: appended
        {"report.DPc", "report.dpa"},  // a bare name
        {"/d.old/notes", "notes.dpa"}, // a dot in the folder is no extension
        {"/d/my report.doc.DPc", "my report.doc.dpa"},
        {"/d/archive.tar.gz", "archive.tar.dpa"}, // only the last extension
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PayloadNameFor(c.in), c.out) << c.in;
    }
}

// Each system's programs end in its own extension, so a file's Linux and Windows programs never
// take one name; a plain file with that extension gets "C_" in front instead of its own name.
TEST(SfxNames, TargetNameKeepsTheFolderAndEndsInTheSystemsExtension)
{
    struct TargetCase {
        const char* in;
        const char* windows;
        const char* linux;
    };
    // clang-format off
    const TargetCase cases[] = {
        {"/d/report.doc",  "/d/report.exe",    "/d/report.run"},
        {"/d/setup.exe",   "/d/C_setup.exe",   "/d/setup.run"},   // never the plain program's own name
        {"/d/install.run", "/d/install.exe",   "/d/C_install.run"},
        {"/d/A.EXE",       "/d/A.exe",         "/d/A.run"},       // letter case counts: not ".exe"
        {"/d/B.RUN",       "/d/B.exe",         "/d/B.run"},       // nor ".run"
        {"/d/notes",       "/d/notes.exe",     "/d/notes.run"},
        {"/d.old/notes",   "/d.old/notes.exe", "/d.old/notes.run"},
        {"setup.exe",      "C_setup.exe",      "setup.run"},
        {"report.doc",     "report.exe",       "report.run"},
    };
    // clang-format on
    for (const auto& c : cases) {
        EXPECT_EQ(SfxTargetName(c.in, SfxSystem::ssWindows), c.windows) << c.in;
        EXPECT_EQ(SfxTargetName(c.in, SfxSystem::ssLinux), c.linux) << c.in;
    }
}

// --- the name field ------------------------------------------------------------------------------

SfxNameField FieldOf(std::string_view raw)
{
    SfxNameField field;
    field.fill(' ');
    std::copy(raw.begin(), raw.end(), field.begin());
    return field;
}

TEST(SfxNameField, NameThenSpaces)
{
    const SfxNameField field = MakeSfxNameField("report.doc.dpa");
    EXPECT_EQ(std::string(field.begin(), field.begin() + 14), "report.doc.dpa");
    EXPECT_TRUE(std::all_of(field.begin() + 14, field.end(), [](uint8_t b) { return b == ' '; }));
}

TEST(SfxNameField, ParseTakesTheNameUpToTheLastDpa)
{
    const std::string full200 = std::string(196, 'x') + ".dpa";
    const NameCase cases[] = {
        {"report.doc.dpa", "report.doc.dpa"},
        {"my report.doc.dpa", "my report.doc.dpa"}, // spaces inside belong to the name
        {"a.dpa.doc.dpa", "a.dpa.doc.dpa"},         // a plain name holding ".dpa" itself
        {"x.dpa   junk", "x.dpa"},
        {"report.DPA", ""}, // exact letter case only
        {"report.doc", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParsePayloadName(FieldOf(c.in)), c.out) << c.in;
    }
    EXPECT_EQ(ParsePayloadName(FieldOf(full200)), full200) << "a 200-byte name fills the field";
}

TEST(SfxNameField, OnlyPlainFileNamesStayInTheFolder)
{
    const std::string_view bad[] = {"", ".", "..", "a/b", "/etc/passwd", "../x.dpa", std::string_view("a\0b", 3)};
    for (const std::string_view name : bad) {
        EXPECT_FALSE(IsPlainFileName(name)) << name;
    }
    const std::string_view good[] = {"report.doc", ".hidden", "...", "my report.doc.dpa"};
    for (const std::string_view name : good) {
        EXPECT_TRUE(IsPlainFileName(name)) << name;
    }
}

// The one rule the builder, the stubs and the tool share: a control character in a restored name
// would be restored by a stub and then be refused or misread everywhere else.
TEST(SfxNameField, CarriedNamesAreControlFreePlainNames)
{
    const std::string_view bad[] = {"",          ".",     "..",        "a/b",  "x\ny",
                                    "x\x1b[2Jy", "x\x7f", "tab\tname", "\x01", std::string_view("a\0b", 3)};
    for (const std::string_view name : bad) {
        EXPECT_FALSE(IsCarriedFileName(name)) << name;
    }
    const std::string_view good[] = {"report.doc", ".hidden", "...", "my report.doc", "K\xC3\xA4se.txt", "a:b"};
    for (const std::string_view name : good) {
        EXPECT_TRUE(IsCarriedFileName(name)) << name;
    }
}

// Every name Windows opens as a device instead of a file, whatever the letter case, the extension
// and the spaces before it; and the names next to them, which are files.
TEST(SfxNameField, WindowsNamesAreNeverDevices)
{
    // clang-format off
    const std::string_view devices[] = {
        "CON", "con", "Prn.txt", "aux.tar.gz", "NUL", "nul.", "NUL .txt", "NUL   .txt",
        "CONIN$", "conin$.log", "CONOUT$", "CONOUT$ .x",
        "COM0", "COM1", "com9.txt", "LPT0", "lpt5.doc",
        "COM\xC2\xB9", "COM\xC2\xB2.txt", "LPT\xC2\xB3", "lpt\xC2\xB9 .txt", // superscript 1, 2, 3
    };
    // clang-format on
    for (const std::string_view name : devices) {
        EXPECT_FALSE(IsWindowsFileName(name)) << name;
    }
    const std::string_view refused[] = {"a:b", "a<b", "a>b",   "a\"b",  "a\\b",  "a|b",
                                        "a?b", "a*b", "name.", "name ", "x\x01", ""};
    for (const std::string_view name : refused) {
        EXPECT_FALSE(IsWindowsFileName(name)) << name;
    }
    // clang-format off
    const std::string_view files[] = {
        "CONSOLE", "CON_", "xCON", "COM10", "COM", "LPT", "COMx.txt", "CONIN", "CONOUT", "NULL.txt", ".CON",
        "LPT\xC2\xB9" "0", "COM\xC2\xB4", // a superscript 4 is no port, nor one followed by a digit
        "report.doc", "K\xC3\xA4se.txt", "my report.doc",
    };
    // clang-format on
    for (const std::string_view name : files) {
        EXPECT_TRUE(IsWindowsFileName(name)) << name;
    }
}

// --- the builder ---------------------------------------------------------------------------------

class SfxBuild : public ::testing::Test {
public:
    void SetUp() override
    {
        WriteFile(stubPath, stubBytes);
        ::chmod(stubPath.c_str(), 0750);
        WriteFile(plainPath, plain);
        encrypted = Encrypt(plainPath, encryptedPath);
    }

    TempDir dir;
    // Larger than the copy buffer, so the payload is streamed in several pieces.
    const Bytes plain = Pattern(200003, 7);
    const Bytes stubBytes = Pattern(FakeStubLength, 3);
    const std::string stubPath = dir / "blowfish.bin";
    const std::string plainPath = dir / "report.doc";
    const std::string encryptedPath = dir / "report.doc.DPc";
    const std::string targetPath = dir / "report.exe";
    Bytes encrypted;
};

TEST_F(SfxBuild, WritesStubFieldAndPayloadAndConsumesTheEncryptedFile)
{
    ASSERT_EQ(BuildSfx(stubPath, FakeStubLength, targetPath, encryptedPath), SfxResult::sfxDone);

    const Bytes program = ReadFile(targetPath);
    ASSERT_EQ(program.size(), FakePayloadOffset + encrypted.size());
    EXPECT_EQ(Slice(program, 0, FakeStubLength), stubBytes);
    const SfxNameField expectedField = MakeSfxNameField("report.doc.dpa");
    EXPECT_EQ(Slice(program, FakeStubLength, SfxNameFieldBytes), Bytes(expectedField.begin(), expectedField.end()));
    EXPECT_EQ(Slice(program, FakePayloadOffset, encrypted.size()), encrypted);

    EXPECT_FALSE(Exists(encryptedPath));
    EXPECT_TRUE(Exists(plainPath)) << "the plain file is never touched";
    EXPECT_EQ(ModeOf(targetPath), 0750u) << "the program keeps the stub's permissions";
}

// An installed stub is data the builder reads (the Windows ones are not even programs for this
// system), so it may come without run permission; the program made from it is run all the same.
struct StubMode {
    mode_t stub;
    mode_t program; // before the umask
};

class SfxBuildMode : public SfxBuild, public ::testing::WithParamInterface<StubMode> {};

TEST_P(SfxBuildMode, TheProgramMayBeRunWhereverTheStubMayBeRead)
{
    ::chmod(stubPath.c_str(), GetParam().stub);
    const mode_t umask = ::umask(0);
    ::umask(umask);
    ASSERT_EQ(BuildSfx(stubPath, FakeStubLength, targetPath, encryptedPath), SfxResult::sfxDone);
    EXPECT_EQ(ModeOf(targetPath), GetParam().program & ~umask) << std::oct << GetParam().stub;
}

INSTANTIATE_TEST_SUITE_P(StubModes, SfxBuildMode,
                         ::testing::Values(StubMode{0644, 0755}, StubMode{0640, 0750}, StubMode{0600, 0700},
                                           StubMode{0444, 0555}, StubMode{0755, 0755}, StubMode{0750, 0750}));

// A new version saved over the encrypted file while the program is built (an editor renames it over
// the name), or an edit in place, is kept: only the file that was read may go. The build runs in a
// child that is stopped while it copies the payload, so the change surely falls in the middle.
TEST_F(SfxBuild, AnEncryptedFileChangedDuringTheBuildIsKept)
{
    const Bytes newer = {'n', 'e', 'w'};
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"saved over by rename",
         [&] {
             WriteFile(dir / "newer", newer);
             ASSERT_EQ(::rename((dir / "newer").c_str(), encryptedPath.c_str()), 0);
         }},
        {"edited in place",
         [&] {
             const int fd = ::open(encryptedPath.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(::write(fd, newer.data(), newer.size()), static_cast<ssize_t>(newer.size()));
             ::close(fd);
         }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        bool caught = false;
        // A payload large enough that the copy is surely caught midway; larger when it was not.
        for (off_t payload = off_t{32} << 20; !caught && payload <= (off_t{1} << 30); payload *= 4) {
            ::unlink(targetPath.c_str());
            ::unlink(encryptedPath.c_str());
            const int fd = ::open(encryptedPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::ftruncate(fd, payload), 0);
            ::close(fd);

            const pid_t child = ::fork();
            if (child == 0) {
                ::_exit(static_cast<int>(BuildSfx(stubPath, FakeStubLength, targetPath, encryptedPath)));
            }
            caught = ChangeWhileWriting(
                child, dir.Path().string(), static_cast<off_t>(FakePayloadOffset),
                [child] { return ::waitpid(child, nullptr, WNOHANG) == 0; }, change);
            int status = 0;
            ::waitpid(child, &status, 0);
            if (caught) {
                ASSERT_TRUE(WIFEXITED(status));
                EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(SfxResult::sfxDoneKept));
                EXPECT_TRUE(Exists(targetPath));
                ASSERT_TRUE(Exists(encryptedPath)) << "the changed file was removed";
                const Bytes now = ReadFile(encryptedPath);
                EXPECT_TRUE(now == newer || (now.size() == static_cast<size_t>(payload) + newer.size()));
            }
        }
        EXPECT_TRUE(caught) << "the build was never caught while copying";
    }
}

TEST_F(SfxBuild, TheRealConstantsAreTheOnesTheLayoutUses)
{
    EXPECT_EQ(BlowfishStub().stubLength, BlowfishStubLength);
    EXPECT_EQ(TwofishStub().stubLength, TwofishStubLength);
    EXPECT_EQ(BlowfishStub().fileName, "blowfish.bin");
    EXPECT_EQ(TwofishStub().fileName, "twofish.bin");
}

TEST_F(SfxBuild, ANameOfExactly200BytesFillsTheField)
{
    const std::string stem(196, 'n');
    const std::string longEncrypted = dir / (stem + ".DPc");
    ASSERT_EQ(::rename(encryptedPath.c_str(), longEncrypted.c_str()), 0);
    ASSERT_EQ(BuildSfx(stubPath, FakeStubLength, targetPath, longEncrypted), SfxResult::sfxDone);
    const Bytes field = Slice(ReadFile(targetPath), FakeStubLength, SfxNameFieldBytes);
    EXPECT_EQ(std::string(field.begin(), field.end()), stem + ".dpa");
}

// Gives the encrypted file another name in its folder.
std::function<void(SfxBuild&, std::string&, std::string&, std::string&)> RenameEncrypted(std::string name)
{
    return [name](SfxBuild& fixture, std::string&, std::string&, std::string& enc) {
        enc = fixture.dir / name;
        ASSERT_EQ(::rename(fixture.encryptedPath.c_str(), enc.c_str()), 0);
    };
}

struct BuildFailure {
    const char* name;
    std::function<void(SfxBuild&, std::string& stub, std::string& target, std::string& enc)> arrange;
    SfxResult result;
    bool targetExistsAfter; // a target that existed before is checked unchanged instead
};

class SfxBuildFailure : public SfxBuild, public ::testing::WithParamInterface<BuildFailure> {};

TEST_P(SfxBuildFailure, KeepsTheEncryptedFileAndLeavesNoHalfBuiltTarget)
{
    std::string stub = stubPath;
    std::string target = targetPath;
    std::string enc = encryptedPath;
    GetParam().arrange(*this, stub, target, enc);
    const bool targetBefore = Exists(target);
    const Bytes targetBytesBefore = targetBefore ? ReadFile(target) : Bytes{};

    EXPECT_EQ(BuildSfx(stub, FakeStubLength, target, enc), GetParam().result);

    EXPECT_EQ(ReadFile(enc), encrypted) << "the encrypted file is kept on every failure";
    EXPECT_EQ(Exists(target), GetParam().targetExistsAfter);
    if (targetBefore) {
        EXPECT_EQ(ReadFile(target), targetBytesBefore);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SfxBuildFailure,
    ::testing::Values(
        BuildFailure{"TargetExists",
                     [](SfxBuild&, std::string&, std::string& target, std::string&) {
                         WriteFile(target, Bytes{'o', 'l', 'd'});
                     },
                     SfxResult::sfxOutputExists, true},
        BuildFailure{"TargetIsADanglingLink",
                     [](SfxBuild& fixture, std::string&, std::string& target, std::string&) {
                         std::filesystem::create_symlink(fixture.dir / "nowhere", target);
                     },
                     SfxResult::sfxOutputExists, false},
        BuildFailure{
            "StubMissing",
            [](SfxBuild& fixture, std::string& stub, std::string&, std::string&) { stub = fixture.dir / "none.bin"; },
            SfxResult::sfxStubMissing, false},
        BuildFailure{"StubOfAnotherLength",
                     [](SfxBuild&, std::string& stub, std::string&, std::string&) {
                         WriteFile(stub, Pattern(FakeStubLength - 1));
                     },
                     SfxResult::sfxStubMissing, false},
        BuildFailure{"TargetFolderMissing",
                     [](SfxBuild& fixture, std::string&, std::string& target, std::string&) {
                         target = fixture.dir / "no/such/report.exe";
                     },
                     SfxResult::sfxUnableOut, false},
        BuildFailure{"NameLongerThanTheField",
                     [](SfxBuild& fixture, std::string&, std::string&, std::string& enc) {
                         // 197 + ".dpa" = 201 bytes
                         enc = fixture.dir / (std::string(197, 'n') + ".DPc");
                         ::rename(fixture.encryptedPath.c_str(), enc.c_str());
                     },
                     SfxResult::sfxNameTooLong, false},
        // Names the stub would call damaged: the program would restore nothing.
        BuildFailure{"NothingBeforeTheExtension", RenameEncrypted(".DPc"), SfxResult::sfxNameUnusable, false},
        BuildFailure{"OnlyADotBeforeTheExtension", RenameEncrypted("..DPc"), SfxResult::sfxNameUnusable, false},
        BuildFailure{"AControlCharacterInTheName", RenameEncrypted("a\x01b.txt.DPc"), SfxResult::sfxNameUnusable,
                     false},
        BuildFailure{"ANewlineInTheName", RenameEncrypted("a\nb.DPc"), SfxResult::sfxNameUnusable, false}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A name the Windows stub takes for a device is refused for a Windows program only: the Linux stub
// restores it as the file it is.
TEST_F(SfxBuild, AWindowsDeviceNameIsRefusedForWindowsProgramsOnly)
{
    const std::string device = dir / "NUL .txt.DPc";
    ASSERT_EQ(::rename(encryptedPath.c_str(), device.c_str()), 0);
    EXPECT_EQ(CheckSfxName(device, SfxSystem::ssWindows), SfxResult::sfxNameUnusable);
    EXPECT_EQ(BuildSfx(stubPath, FakeStubLength, targetPath, device, SfxSystem::ssWindows), SfxResult::sfxNameUnusable);
    EXPECT_FALSE(Exists(targetPath));
    EXPECT_EQ(ReadFile(device), encrypted);
    EXPECT_EQ(CheckSfxName(device, SfxSystem::ssLinux), SfxResult::sfxDone);
    EXPECT_EQ(BuildSfx(stubPath, FakeStubLength, targetPath, device, SfxSystem::ssLinux), SfxResult::sfxDone);
}

// Runs BuildSfx as a user without root's right to write read-only files and folders (in a child
// when the tests run as root), with the fixture's folder in folderMode.
SfxResult BuildAsUnprivileged(SfxBuild& fixture, mode_t folderMode)
{
    ::chmod(fixture.dir.Path().c_str(), folderMode);
    if (::geteuid() != 0) {
        return BuildSfx(fixture.stubPath, FakeStubLength, fixture.targetPath, fixture.encryptedPath);
    }
    const pid_t child = ::fork();
    if (child == 0) {
        constexpr uid_t Nobody = 65534;
        if (::setgid(Nobody) != 0 || ::setuid(Nobody) != 0) {
            ::_exit(100);
        }
        const SfxResult result = BuildSfx(fixture.stubPath, FakeStubLength, fixture.targetPath, fixture.encryptedPath);
        ::_exit(result == SfxResult::sfxUnableOut && errno != EACCES ? 101 : static_cast<int>(result));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 100) << "cannot run as nobody";
    return static_cast<SfxResult>(WEXITSTATUS(status));
}

TEST_F(SfxBuild, AReadOnlyStubStillGivesAFinishedProgram)
{
    ::chmod(stubPath.c_str(), 0555);
    ::chmod(encryptedPath.c_str(), 0666);
    EXPECT_EQ(BuildAsUnprivileged(*this, 0777), SfxResult::sfxDone);
    EXPECT_EQ(ReadFile(targetPath).size(), FakePayloadOffset + encrypted.size());
    EXPECT_EQ(ModeOf(targetPath), 0555u);
}

TEST_F(SfxBuild, AReadOnlyFolderIsReportedAsSuchAndKeepsTheEncryptedFile)
{
    ::chmod(encryptedPath.c_str(), 0644);
    ::chmod(stubPath.c_str(), 0644);
    EXPECT_EQ(BuildAsUnprivileged(*this, 0755), SfxResult::sfxUnableOut) << "with EACCES";
    ::chmod(dir.Path().c_str(), 0700);
    EXPECT_FALSE(Exists(targetPath));
    EXPECT_EQ(ReadFile(encryptedPath), encrypted);
}

TEST_F(SfxBuild, MissingEncryptedFileIsReportedBeforeAnythingIsCreated)
{
    EXPECT_EQ(BuildSfx(stubPath, FakeStubLength, targetPath, dir / "none.DPc"), SfxResult::sfxUnableOpen);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(Exists(targetPath));
}

// --- the stub's Decrypt command, window-free -----------------------------------------------------

class SfxExtract : public ::testing::Test {
public:
    // Builds a new program in the build folder from plainName's contents encrypted with algorithm.
    std::string MakeProgram(const std::string& plainName, const Bytes& contents,
                            std::string_view algorithm = "Blowfish")
    {
        const std::string work = build / plainName;
        WriteFile(work, contents);
        (void)Encrypt(work, work + ".DPc", algorithm);
        ::unlink(work.c_str());
        WriteFile(build / "stub.bin", Pattern(FakeStubLength, 5));
        const std::string program = build / ("program" + std::to_string(++programs) + ".exe");
        EXPECT_EQ(BuildSfx(build / "stub.bin", FakeStubLength, program, work + ".DPc"), SfxResult::sfxDone);
        return program;
    }

    // A program whose name field holds raw bytes, with a payload encrypted as usual.
    std::string MakeProgramWithField(std::string_view rawField)
    {
        const std::string program = MakeProgram("report.doc", plain);
        Bytes bytes = ReadFile(program);
        const SfxNameField field = FieldOf(rawField);
        std::copy(field.begin(), field.end(), bytes.begin() + static_cast<std::ptrdiff_t>(FakeStubLength));
        WriteFile(program, bytes);
        return program;
    }

    SfxExtractResult Extract(const std::string& program, std::string_view passphrase = Passphrase)
    {
        Blowfish cipher;
        return ExtractSfx(program, FakePayloadOffset, target.Path().string(), passphrase, cipher);
    }

    int programs = 0;
    TempDir build;  // where the programs are made
    TempDir target; // the folder the user picked
    const Bytes plain = Pattern(100005, 11);
};

TEST_F(SfxExtract, RestoresThePlainFileStraightFromTheProgram)
{
    struct Case {
        const char* plainName;
        size_t size;
    };
    // An empty file's payload is the CheckBlock alone; the largest is decrypted in several chunks on
    // two threads, each of which must find its chunks behind the program's stub.
    for (const Case c : {Case{"report.doc", 100005}, Case{"empty.txt", 0}, Case{"my report.doc", 17},
                         Case{"large.bin", (size_t{3} << 20) + 5}}) {
        TempDir folder;
        const Bytes contents = Pattern(c.size, 13);
        const std::string program = MakeProgram(c.plainName, contents);
        Blowfish cipher;
        EXPECT_EQ(ExtractSfx(program, FakePayloadOffset, folder.Path().string(), Passphrase, cipher),
                  SfxExtractResult::sxDone)
            << c.plainName;
        EXPECT_EQ(folder.Names(), std::set<std::string>{c.plainName});
        EXPECT_EQ(ReadFile(folder / c.plainName), contents) << c.plainName;
    }
}

TEST_F(SfxExtract, AFailedAttemptLeavesTheFolderAsItWasAndASecondOneSucceeds)
{
    const std::string program = MakeProgram("report.doc", plain);
    // Files of the two names the command works with, from before: neither may be touched.
    WriteFile(target / "report.doc", Bytes{'o', 'l', 'd'});
    WriteFile(target / "report.doc.dpa", Bytes{'k', 'e', 'e', 'p'});

    EXPECT_EQ(Extract(program, "wrong"), SfxExtractResult::sxIncorrectPass);
    EXPECT_EQ(target.Names(), (std::set<std::string>{"report.doc", "report.doc.dpa"}));
    EXPECT_EQ(ReadFile(target / "report.doc"), (Bytes{'o', 'l', 'd'}));

    EXPECT_EQ(Extract(program), SfxExtractResult::sxDone);
    EXPECT_EQ(ReadFile(target / "report.doc"), plain);
    EXPECT_EQ(ReadFile(target / "report.doc.dpa"), (Bytes{'k', 'e', 'e', 'p'}));
    EXPECT_EQ(target.Names(), (std::set<std::string>{"report.doc", "report.doc.dpa"}));
}

TEST_F(SfxExtract, RefusesWithoutWritingAnything)
{
    struct Case {
        const char* name;
        std::function<std::string(SfxExtract&)> program;
        std::string_view passphrase;
        SfxExtractResult result;
    };
    const Case cases[] = {
        {"empty pass phrase", [](SfxExtract& t) { return t.MakeProgram("report.doc", t.plain); }, "",
         SfxExtractResult::sxNoPassword},
        {"payload of another algorithm", [](SfxExtract& t) { return t.MakeProgram("report.doc", t.plain, "Twofish"); },
         Passphrase, SfxExtractResult::sxIncorrectPass},
        {"the stub on its own",
         [](SfxExtract& t) {
             WriteFile(t.build / "alone.bin", Pattern(FakeStubLength));
             return t.build / "alone.bin";
         },
         Passphrase, SfxExtractResult::sxNoPayload},
        {"cut inside the name field",
         [](SfxExtract& t) {
             WriteFile(t.build / "cut.bin", Pattern(FakeStubLength + 100));
             return t.build / "cut.bin";
         },
         Passphrase, SfxExtractResult::sxNoPayload},
        {"payload shorter than a CheckBlock",
         [](SfxExtract& t) {
             const std::string program = t.MakeProgram("report.doc", t.plain);
             EXPECT_EQ(::truncate(program.c_str(), static_cast<off_t>(FakePayloadOffset + 31)), 0);
             return program;
         },
         Passphrase, SfxExtractResult::sxDamaged},
        // Names no builder writes, from a program altered on its way: nothing may land elsewhere.
        {"no .dpa in the field", [](SfxExtract& t) { return t.MakeProgramWithField("report.doc"); }, Passphrase,
         SfxExtractResult::sxDamaged},
        {"a path up", [](SfxExtract& t) { return t.MakeProgramWithField("../escaped.doc.dpa"); }, Passphrase,
         SfxExtractResult::sxDamaged},
        {"an absolute path", [](SfxExtract& t) { return t.MakeProgramWithField("/tmp/escaped.dpa"); }, Passphrase,
         SfxExtractResult::sxDamaged},
        {"no name before .dpa", [](SfxExtract& t) { return t.MakeProgramWithField(".dpa"); }, Passphrase,
         SfxExtractResult::sxDamaged},
        {"restores to '.'", [](SfxExtract& t) { return t.MakeProgramWithField("..dpa"); }, Passphrase,
         SfxExtractResult::sxDamaged},
        {"restores to '..'", [](SfxExtract& t) { return t.MakeProgramWithField("...dpa"); }, Passphrase,
         SfxExtractResult::sxDamaged},
        {"a control character", [](SfxExtract& t) { return t.MakeProgramWithField("a\x1b[2Jb.dpa"); }, Passphrase,
         SfxExtractResult::sxDamaged},
    };
    for (const Case& c : cases) {
        const std::string program = c.program(*this);
        const auto buildBefore = build.Names();
        EXPECT_EQ(Extract(program, c.passphrase), c.result) << c.name;
        EXPECT_TRUE(target.Names().empty()) << c.name;
        EXPECT_EQ(build.Names(), buildBefore) << c.name;
    }
}

// A file encrypted under the Windows-1252 bytes of a word opens in the stub with the word as UTF-8,
// as it does in the tool: the stub tries the same forms of the pass phrase in the same order.
TEST_F(SfxExtract, TheStubTriesThePassPhrasesOlderFormsAsTheToolDoes)
{
    const std::string utf8 = "Kennw\xC3\xB6rt";
    const std::string work = build / "k.txt";
    WriteFile(work, plain);
    (void)Encrypt(work, work + ".DPc", "Blowfish", "Kennw\xF6rt");
    WriteFile(build / "stub.bin", Pattern(FakeStubLength, 5));
    const std::string program = build / "k.exe";
    ASSERT_EQ(BuildSfx(build / "stub.bin", FakeStubLength, program, work + ".DPc"), SfxResult::sfxDone);

    Blowfish cipher;
    EXPECT_EQ(CheckSfxPassphrase(program, FakePayloadOffset, utf8, cipher), SfxExtractResult::sxDone);
    EXPECT_EQ(CheckSfxPassphrase(program, FakePayloadOffset, "Kennwort", cipher), SfxExtractResult::sxIncorrectPass);
    EXPECT_EQ(Extract(program, "Kennwort"), SfxExtractResult::sxIncorrectPass);
    EXPECT_TRUE(target.Names().empty());
    ASSERT_EQ(Extract(program, utf8), SfxExtractResult::sxDone);
    EXPECT_EQ(ReadFile(target / "k.txt"), plain);
}

TEST_F(SfxExtract, InspectSaysWhatExtractWouldFindBeforeAnyPassPhrase)
{
    SfxPayload payload;
    EXPECT_EQ(InspectSfx(MakeProgram("report.doc", plain), FakePayloadOffset, payload), SfxExtractResult::sxDone);
    EXPECT_EQ(payload.restoredName, "report.doc");
    EXPECT_EQ(payload.plainBytes, plain.size());
    EXPECT_EQ(InspectSfx(MakeProgramWithField("../x.dpa"), FakePayloadOffset), SfxExtractResult::sxDamaged);
    WriteFile(build / "alone.bin", Pattern(FakeStubLength));
    EXPECT_EQ(InspectSfx(build / "alone.bin", FakePayloadOffset), SfxExtractResult::sxNoPayload);
}

TEST_F(SfxExtract, TheRestoredFileIsForItsOwnerOnlyHoweverTheProgramMayBeRead)
{
    const std::string program = MakeProgram("report.doc", plain);
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    ASSERT_EQ(Extract(program), SfxExtractResult::sxDone);
    struct stat st {};
    ASSERT_EQ(::stat((target / "report.doc").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0077, 0U);
}

TEST_F(SfxExtract, AMissingTargetFolderIsUnableOut)
{
    const std::string program = MakeProgram("report.doc", plain);
    Blowfish cipher;
    EXPECT_EQ(ExtractSfx(program, FakePayloadOffset, target / "missing", Passphrase, cipher),
              SfxExtractResult::sxUnableOut);
    EXPECT_TRUE(target.Names().empty());
}

// The restored name comes from the program, not from the user: whatever stands at it in the
// folder is never followed or written into, and is replaced itself only when allowed.
TEST_F(SfxExtract, AnEntryOfTheRestoredNameIsReplacedItselfOnlyWhenAllowed)
{
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        std::function<void(SfxExtract&)> arrange; // makes target/"report.doc" (and what it points to)
        SfxExtractResult withForce;
    };
    const Bytes outside = {'o', 'u', 't'};
    const Case cases[] = {
        {"a file",
         [](SfxExtract& t) {
             WriteFile(t.target / "report.doc", {'o', 'l', 'd'});
         },
         SfxExtractResult::sxDone},
        {"a link to a file elsewhere",
         [](SfxExtract& t) { fs::create_symlink(t.build / "outside", t.target / "report.doc"); },
         SfxExtractResult::sxDone},
        {"a link to nothing", [](SfxExtract& t) { fs::create_symlink(t.build / "none", t.target / "report.doc"); },
         SfxExtractResult::sxDone},
        {"a FIFO", [](SfxExtract& t) { ASSERT_EQ(::mkfifo((t.target / "report.doc").c_str(), 0600), 0); },
         SfxExtractResult::sxDone},
        {"a character device",
         [](SfxExtract& t) { ASSERT_EQ(::mknod((t.target / "report.doc").c_str(), S_IFCHR | 0600, makedev(1, 3)), 0); },
         SfxExtractResult::sxDone},
        {"a folder", [](SfxExtract& t) { fs::create_directory(t.target / "report.doc"); },
         SfxExtractResult::sxUnableOut},
    };
    const std::string program = MakeProgram("report.doc", plain);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(build / "outside", outside);
        c.arrange(*this);
        const struct stat before = [this] {
            struct stat st {};
            ::lstat((target / "report.doc").c_str(), &st);
            return st;
        }();
        Blowfish cipher;
        EXPECT_EQ(ExtractSfx(program, FakePayloadOffset, target.Path().string(), Passphrase, cipher, false),
                  SfxExtractResult::sxOutputExists);
        struct stat after {};
        ASSERT_EQ(::lstat((target / "report.doc").c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "untouched without force";

        EXPECT_EQ(ExtractSfx(program, FakePayloadOffset, target.Path().string(), Passphrase, cipher, true),
                  c.withForce);
        if (c.withForce == SfxExtractResult::sxDone) {
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target / "report.doc")));
            EXPECT_EQ(ReadFile(target / "report.doc"), plain);
        }
        EXPECT_EQ(ReadFile(build / "outside"), outside) << "nothing outside the folder is written";
        EXPECT_FALSE(Exists(build / "none"));
        EXPECT_EQ(target.Names(), std::set<std::string>{"report.doc"});
        fs::remove_all(target / "report.doc");
    }
}

} // namespace
} // namespace sealwick::test
