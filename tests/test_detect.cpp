// The forms a pass phrase is tried in, and the search for the cipher and form that open a file.
#include "detect.h"
#include "registry.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace sealwick::test {
namespace {

// One row of the table. An empty expected means no conversion adds a form, so the candidate list
// must hold the given bytes and nothing else.
struct FormsCase {
    const char* name;
    std::string given;
    std::vector<std::string> expected; // after the bytes as given
};

// The euro rows split their literals because a hex escape takes in every hex digit after it, so a
// 5 straight after \xAC or \x80 would become part of the escape. In the row with both, the euro
// sign has no ISO-8859-1 byte and U+0085 none in Windows-1252, so neither page can hold the whole
// string.
const std::vector<FormsCase> Forms = {
    {"ascii only", "Kennwort", {}},
    {"umlaut: both code pages agree", "Kennw\xC3\xB6rt", {"Kennw\xF6rt"}},
    {"euro sign: only Windows-1252 has it",
     "\xE2\x82\xAC"
     "5",
     {"\x80"
      "5"}},
    {"C1 control: only ISO-8859-1 has it", "a\xC2\x85", {"a\x85"}},
    {"both, differing", "\xE2\x82\xAC\xC2\x85\xC3\xA9", {}},
    {"outside both code pages", "\xE6\x97\xA5\xE6\x9C\xAC", {}},
    {"unassigned Windows-1252 byte kept as Windows converts it", "\xC2\x81", {"\x81"}},
    {"not UTF-8: the bytes alone", "Kennw\xF6rt", {}},
    {"overlong UTF-8 is not UTF-8", "\xC1\xBF", {}},
    {"encoded surrogate is not UTF-8", "\xED\xA0\x80", {}},
    {"cut-off sequence is not UTF-8", "ab\xE2\x82", {}},
};

class PassphraseForms : public ::testing::TestWithParam<FormsCase> {};

TEST_P(PassphraseForms, InOrder)
{
    const FormsCase& c = GetParam();
    const PassphraseCandidates candidates(c.given);
    // Asserted rather than expected, since the loop below indexes candidates by the row's count.
    ASSERT_EQ(candidates.Size(), 1 + c.expected.size());
    EXPECT_EQ(candidates.Bytes(0), c.given);
    EXPECT_EQ(candidates.Form(0), PassphraseForm::pfAsGiven);
    for (size_t i = 0; i < c.expected.size(); ++i) {
        EXPECT_EQ(candidates.Bytes(i + 1), c.expected[i]) << i;
        // The rows don't say which code page made a form, so this only rules out the as-given
        // mark; the next test pins the exact values.
        EXPECT_NE(candidates.Form(i + 1), PassphraseForm::pfAsGiven);
    }
}

// Test names may hold only letters, digits and underscores and must be unique, so "ascii only"
// runs as ascii_only, and two rows must not become equal once replaced.
INSTANTIATE_TEST_SUITE_P(Table, PassphraseForms, ::testing::ValuesIn(Forms), [](const auto& row) {
    std::string name;
    for (const char ch : std::string(row.param.name)) {
        name += std::isalnum(static_cast<unsigned char>(ch)) != 0 ? ch : '_';
    }
    return name;
});

TEST(PassphraseForms, EuroAndC1ControlGiveEachTheirOwnForm)
{
    // U+0080 is 0x80 in ISO-8859-1; in Windows-1252 0x80 is the euro sign, and U+0080 has no byte.
    const PassphraseCandidates control("\xC2\x80");
    ASSERT_EQ(control.Size(), 2u);
    EXPECT_EQ(control.Form(1), PassphraseForm::pfLatin1);
    // U+20AC lies above U+00FF, so ISO-8859-1 has no byte for it.
    const PassphraseCandidates euro("\xE2\x82\xAC");
    ASSERT_EQ(euro.Size(), 2u);
    EXPECT_EQ(euro.Form(1), PassphraseForm::pfWindows1252);
}

class FindCipherTest : public ::testing::Test {
protected:
    // Both vectors follow the registry's order, so an index means the same cipher in each. The raw
    // pointers stay valid while owned grows, because only the unique_ptrs move.
    FindCipherTest()
    {
        for (const AlgorithmEntry& entry : Algorithms()) {
            owned.push_back(entry.create());
            ciphers.push_back(owned.back().get());
        }
    }

    // Takes the passphrase as raw bytes, with no conversion, and wipes the cipher because the
    // search is then run on the same object.
    StoredCheckBlock CheckBlockOf(std::string_view passphrase, size_t cipher)
    {
        const StoredCheckBlock check = MakeCheckBlock(passphrase, *ciphers[cipher]);
        ciphers[cipher]->Wipe();
        return check;
    }

    std::vector<std::unique_ptr<BlockCipher>> owned;
    std::vector<BlockCipher*> ciphers;
};

TEST_F(FindCipherTest, FindsEveryCipherAndWipesWhatItTried)
{
    const PassphraseCandidates candidates("pw");
    for (size_t i = 0; i < ciphers.size(); ++i) {
        SCOPED_TRACE(ciphers[i]->Algorithm());
        const auto match = FindCipher(CheckBlockOf("pw", i), candidates, ciphers);
        ASSERT_TRUE(match.has_value());
        EXPECT_EQ(match->cipher, i);
        EXPECT_EQ(match->candidate, 0u);
        // The matching cipher is checked too: a match reports indexes and leaves no cipher keyed.
        for (BlockCipher* c : ciphers) {
            EXPECT_FALSE(c->Initialized());
        }
    }
}

TEST_F(FindCipherTest, FindsTheConvertedFormAndNothingForAnotherPassphrase)
{
    const PassphraseCandidates candidates("Kennw\xC3\xB6rt");
    // The block is made from the single byte F6, while candidate 0 holds C3 B6, so only the
    // converted form can match.
    const auto match = FindCipher(CheckBlockOf("Kennw\xF6rt", 3), candidates, ciphers);
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->cipher, 3u);
    EXPECT_EQ(candidates.Form(match->candidate), PassphraseForm::pfWindows1252);

    EXPECT_FALSE(FindCipher(CheckBlockOf("Kennwort", 3), candidates, ciphers).has_value());
    // Only the ciphers given are tried.
    EXPECT_FALSE(FindCipher(CheckBlockOf("Kennw\xF6rt", 3), candidates, std::span(ciphers).first(3)).has_value());
}

} // namespace
} // namespace sealwick::test
