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
    EXPECT_EQ(EncryptFile(dir / "plain", dir / "plain.DPc", phrase, *cipher, OutputRules{}), FileCryptResult::frDone);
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
    {"FormatBlowfish",  FormatBlowfishStubLength,  "Blowfish"},
    {"FormatTwofish",   FormatTwofishStubLength,   "Twofish"},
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
    WriteProgram(dir / "p.exe", FormatBlowfishStubLength, "x.dpa", EncryptedBytes(dir, Pattern(100), "Rijndael"));
    const UniqueFd program = OpenForReading(dir / "p.exe");
    const std::vector<CarriedName> names = FindCarriedNames(program.Get(), dir / "p.exe");
    ASSERT_EQ(names.size(), 1u);
    EXPECT_FALSE(FindCarriedFile(program.Get(), dir / "p.exe", names, PassphraseCandidates(Phrase)));
}

// A name field anyone may have written: only a field laid out as the builder lays it out makes a
// program, and of those only a name the stubs restore (IsCarriedFileName) may be taken, however
// well the payload decrypts. Nothing that leads out of the folder, names nothing or holds a control
// character passes; but such a program is still a program, not a file under a wrong pass phrase.
TEST(Carried, NameFieldsTheBuilderNeverWritesAreRefused)
{
    TempDir dir;
    const Bytes payload = EncryptedBytes(dir, Pattern(100), "Blowfish");
    struct Field {
        std::string raw;
        bool program;    // laid out as the builder lays it out
        bool restorable; // a name the stubs restore
    };
    // clang-format off
    const std::vector<Field> fields = {
        {"good.txt.dpa", true, true},
        {"../x.dpa", true, false},
        {"a/b.dpa", true, false},
        {"", false, false},
        {".dpa", true, false},
        {"..dpa", true, false},
        {"...dpa", true, false},
        {std::string("x\ny.dpa"), true, false},
        {std::string("x\x1b[2Jy.dpa"), true, false},
        {std::string("x\x7f.dpa"), true, false},
        {std::string("x\0y.dpa", 7), true, false},
        {"x.dpa  trailing", false, false},
        {"no extension", false, false},
    };
    // clang-format on
    for (const Field& field : fields) {
        SCOPED_TRACE(field.raw);
        WriteProgram(dir / "p.exe", FormatBlowfishStubLength, field.raw, payload);
        const UniqueFd program = OpenForReading(dir / "p.exe");
        const std::vector<CarriedName> names = FindCarriedNames(program.Get(), dir / "p.exe");
        ASSERT_EQ(!names.empty(), field.program);
        if (field.program) {
            EXPECT_EQ(IsCarriedFileName(names.front().restoredName), field.restorable);
            // The stubs read the same field the same way.
            std::string payloadName;
            std::string restoredName;
            SfxNameField raw;
            raw.fill(' ');
            std::copy(field.raw.begin(), field.raw.end(), raw.begin());
            EXPECT_EQ(NamesFromField(raw, payloadName, restoredName) == SfxExtractResult::sxDone, field.restorable);
            EXPECT_TRUE(FindCarriedFile(program.Get(), dir / "p.exe", names, PassphraseCandidates(Phrase)))
                << "the payload is found, so the name and not the pass phrase is what is refused";
        }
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
    WriteProgram(dir / "cut.exe", FormatTwofishStubLength, "x.dpa", Bytes(31, 1));
    for (const std::string name : {"large.DPc", "empty", "cut.exe"}) {
        SCOPED_TRACE(name);
        const UniqueFd file = OpenForReading(dir / name);
        EXPECT_TRUE(FindCarriedNames(file.Get(), dir / name).empty());
    }
}

} // namespace
} // namespace sealwick::test
