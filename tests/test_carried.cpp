// Opening a self-extracting program as a decryption input: programs laid out with each stub length
// the builds have had, names in the field that must not be taken, and files that are no program.
#include "carried.h"
#include "file_io.h"
#include "registry.h"
#include "sfx_layout.h"
#include "sfx_program.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace sealwick::test {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr std::string_view Phrase = "carried phrase";

Bytes EncryptedBytes(TempDir& dir, const Bytes& plain, std::string_view algorithm, std::string_view phrase = Phrase)
{
    WriteFile(dir / "plain", plain);
    const auto cipher = FindAlgorithm(algorithm)->create();
    EXPECT_EQ(EncryptFile(dir / "plain", dir / "plain.DPc", phrase, *cipher), FileCryptResult::frDone);
    return ReadFile(dir / "plain.DPc");
}

struct LayoutCase {
    const char* name;
    uint64_t stubLength;
    std::string_view algorithm;
};

// clang-format off
const LayoutCase LayoutCases[] = {
    {"LinuxBlowfish",   BlowfishStubLength,        "Blowfish"},
    {"LinuxTwofish",    TwofishStubLength,         "Twofish"},
    {"WindowsBlowfish", WindowsBlowfishStubLength, "Blowfish"},
    {"WindowsTwofish",  WindowsTwofishStubLength,  "Twofish"},
    {"ClassicBlowfish", ClassicBlowfishStubLength, "Blowfish"},
    {"ClassicTwofish",  ClassicTwofishStubLength,  "Twofish"},
};
// clang-format on

class CarriedLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(CarriedLayout, TheCarriedFileIsFoundAndRestoredWithTheStubsCipherOnly)
{
    const LayoutCase& c = GetParam();
    TempDir dir;
    const Bytes plain = Pattern(70001, 9);
    WriteProgram(dir / "report.exe", c.stubLength, "report.doc.dpa", EncryptedBytes(dir, plain, c.algorithm));
    const UniqueFd program = OpenForReading(dir / "report.exe");
    ASSERT_TRUE(program.Valid());

    const std::vector<CarriedName> names = FindCarriedNames(program.Get(), dir / "report.exe");
    ASSERT_FALSE(names.empty());
    for (const CarriedName& name : names) {
        EXPECT_EQ(name.layout.stubLength, c.stubLength) << "the zero bytes of the stub hold no name";
        EXPECT_EQ(name.restoredName, "report.doc");
    }

    EXPECT_FALSE(FindCarriedFile(program.Get(), dir / "report.exe", names, PassphraseCandidates("Carried phrase")));
    const std::string other = c.algorithm == "Blowfish" ? "Twofish" : "Blowfish";
    EXPECT_FALSE(FindCarriedFile(program.Get(), dir / "report.exe", names, PassphraseCandidates(Phrase), other))
        << "a cipher other than the one allowed is not tried";

    const PassphraseCandidates candidates(Phrase);
    const std::optional<CarriedFile> found = FindCarriedFile(program.Get(), dir / "report.exe", names, candidates);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name.layout.algorithm, c.algorithm);
    EXPECT_EQ(found->payloadOffset, PayloadOffsetFor(c.stubLength));

    const auto cipher = FindAlgorithm(c.algorithm)->create();
    const std::string out = dir / "report.doc";
    EXPECT_EQ(DecryptOpened({program.Get(), dir / "report.exe", out, UniqueFd()}, found->stored, Phrase, *cipher,
                            OutputRules{}),
              FileCryptResult::frDone);
    EXPECT_EQ(ReadFile(out), plain);
}

INSTANTIATE_TEST_SUITE_P(Table, CarriedLayout, ::testing::ValuesIn(LayoutCases),
                         [](const ::testing::TestParamInfo<LayoutCase>& row) { return std::string(row.param.name); });

// The program's stub could only ever restore a payload of its own cipher; another is not guessed.
TEST(Carried, APayloadOfAnotherCipherIsNotTaken)
{
    TempDir dir;
    WriteProgram(dir / "p.exe", ClassicBlowfishStubLength, "x.dpa", EncryptedBytes(dir, Pattern(100), "Rijndael"));
    const UniqueFd program = OpenForReading(dir / "p.exe");
    const std::vector<CarriedName> names = FindCarriedNames(program.Get(), dir / "p.exe");
    ASSERT_EQ(names.size(), 1u);
    EXPECT_FALSE(FindCarriedFile(program.Get(), dir / "p.exe", names, PassphraseCandidates(Phrase)));
}

// A name field anyone may have written: nothing that leads out of the folder, names nothing, or
// could not come from the builder is taken, however well the payload decrypts.
TEST(Carried, NameFieldsTheBuilderNeverWritesAreRefused)
{
    TempDir dir;
    const Bytes payload = EncryptedBytes(dir, Pattern(100), "Blowfish");
    // clang-format off
    const std::vector<std::pair<std::string, bool>> fields = {
        {"good.txt.dpa", true},
        {"../x.dpa", false},
        {"a/b.dpa", false},
        {"", false},
        {".dpa", false},
        {"..dpa", false},
        {"...dpa", false},
        {std::string("x\ny.dpa"), false},
        {std::string("x\x1b[2Jy.dpa"), false},
        {std::string("x\x7f.dpa"), false},
        {std::string("x\0y.dpa", 7), false},
        {"x.dpa  trailing", false},
        {"no extension", false},
    };
    // clang-format on
    for (const auto& [field, taken] : fields) {
        SCOPED_TRACE(field);
        WriteProgram(dir / "p.exe", ClassicBlowfishStubLength, field, payload);
        const UniqueFd program = OpenForReading(dir / "p.exe");
        EXPECT_EQ(!FindCarriedNames(program.Get(), dir / "p.exe").empty(), taken);
    }
}

TEST(Carried, AnEncryptedFileOrAProgramWithoutPayloadIsNoProgram)
{
    TempDir dir;
    const Bytes payload = EncryptedBytes(dir, Pattern(7000000, 3), "Blowfish");
    const std::vector<std::pair<std::string, Bytes>> files = {
        {"large.DPc", payload},
        {"empty", Bytes{}},
    };
    for (const auto& [name, bytes] : files) {
        WriteFile(dir / name, bytes);
    }
    // A stub with its field but a payload shorter than a CheckBlock.
    WriteProgram(dir / "cut.exe", ClassicTwofishStubLength, "x.dpa", Bytes(31, 1));
    for (const std::string name : {"large.DPc", "empty", "cut.exe"}) {
        SCOPED_TRACE(name);
        const UniqueFd file = OpenForReading(dir / name);
        EXPECT_TRUE(FindCarriedNames(file.Get(), dir / name).empty());
    }
}

} // namespace
} // namespace sealwick::test
