// The stub's window-free logic without a real stub, so that it runs under the sanitizers too: its
// command line, and its terminal face restoring from a program built on a stand-in stub.
#include "blowfish.h"
#include "stub_logic.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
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
    }
    const char* help[] = {"report.exe", "--help"};
    EXPECT_TRUE(stub::ParseArguments(2, help).options.help);
}

class StubTerminal : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteFile(build / "report.doc", plain);
        Blowfish cipher;
        ASSERT_EQ(EncryptFile(build / "report.doc", build / "report.doc.DPc", Passphrase, cipher),
                  FileCryptResult::frDone);
        WriteFile(build / "stub.bin", Pattern(FakeStubLength, 5));
        ASSERT_EQ(BuildSfx(build / "stub.bin", FakeStubLength, program, build / "report.doc.DPc"), SfxResult::sfxDone);
        WriteFile(build / "pw", Bytes(Passphrase.begin(), Passphrase.end()));
    }

    // Runs the terminal face; returns the exit status, standard error in err.
    int Run(bool force)
    {
        stub::StubOptions options;
        options.target = target.Path().string();
        options.passphrase.file = build / "pw";
        options.force = force;
        ::testing::internal::CaptureStderr();
        const int status = stub::RunInTerminal(FakeBuild, options, "report.exe", program);
        err = ::testing::internal::GetCapturedStderr();
        return status;
    }

    TempDir build;
    TempDir target;
    const std::string program = build / "report.exe";
    const Bytes plain = Pattern(50001, 3);
    std::string err;
};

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
