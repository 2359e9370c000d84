// The browser page's engine, built natively: the run's order of calls as the page's worker makes
// them, and what a run leaves in memory once it ends.
#include "sealwick_web.h"

#include "temp_dir.h"
#include "vector_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view Passphrase = "Kennw\xC3\xB6rt";

std::vector<uint8_t> CheckBlockOf(const std::string& fixture)
{
    std::vector<uint8_t> bytes = sealwick::test::ReadFile(sealwick::test::DataPath(fixture));
    bytes.resize(32);
    return bytes;
}

// The pass phrase copied in as the page copies it; where it lies.
uint8_t* GivePassphrase(std::string_view passphrase)
{
    uint8_t* at = sw_passphrase(passphrase.size());
    std::memcpy(at, passphrase.data(), passphrase.size());
    return at;
}

struct RunEnding {
    const char* name;
    std::function<void()> steps; // after the pass phrase is given
};

void PrintTo(const RunEnding& ending, std::ostream* out)
{
    *out << ending.name;
}

class WebEngineWipe : public ::testing::TestWithParam<RunEnding> {};

// However a run ends, its pass phrase's bytes are gone once sw_end has run or the next run began.
TEST_P(WebEngineWipe, ThePassphraseIsGoneAfterTheRun)
{
    for (const bool nextRun : {false, true}) {
        SCOPED_TRACE(nextRun ? "ended by the next run" : "ended by sw_end");
        uint8_t* at = GivePassphrase(Passphrase);
        GetParam().steps();
        if (nextRun) {
            ASSERT_EQ(sw_passphrase(0), at);
        } else {
            sw_end();
        }
        EXPECT_TRUE(std::all_of(at, at + Passphrase.size(), [](uint8_t b) { return b == 0; }));
    }
}

INSTANTIATE_TEST_SUITE_P(Endings, WebEngineWipe,
                         ::testing::Values(RunEnding{"Encrypted",
                                                     [] {
                                                         std::vector<uint8_t> chunk(64, 1);
                                                         ASSERT_EQ(sw_start_encryption(1, chunk.data()), 0);
                                                         ASSERT_EQ(sw_process(chunk.data(), chunk.size(), 0, 1), 0);
                                                     }},
                                           RunEnding{"Opened",
                                                     [] {
                                                         std::vector<uint8_t> head =
                                                             CheckBlockOf("kennwoert_1252.txt.DPc");
                                                         ASSERT_GE(sw_open_encrypted(head.data()), 0);
                                                     }},
                                           RunEnding{"Refused",
                                                     [] {
                                                         std::vector<uint8_t> head(32, 0);
                                                         ASSERT_EQ(sw_open_encrypted(head.data()), -1);
                                                     }}),
                         [](const ::testing::TestParamInfo<RunEnding>& ending) { return ending.param.name; });

// The Windows-1252 fixture opens with the word typed as UTF-8, under the cipher it was made with.
TEST(WebEngine, FindsTheCipherAndTheFormAsTheTool)
{
    GivePassphrase(Passphrase);
    std::vector<uint8_t> head = CheckBlockOf("kennwoert_1252.txt.DPc");
    const int algorithm = sw_open_encrypted(head.data());
    ASSERT_GE(algorithm, 0);
    EXPECT_STREQ(sw_algorithm_name(algorithm), "Twofish");
    EXPECT_STREQ(sw_form_name(), "Windows-1252");
    sw_end();
}

// A chunk that ends inside a block would break the chain for the next one; only the last may.
TEST(WebEngine, OnlyTheLastChunkEndsInsideABlock)
{
    GivePassphrase(Passphrase);
    std::vector<uint8_t> data(40, 0);
    ASSERT_EQ(sw_start_encryption(1, data.data()), 0);
    EXPECT_EQ(sw_process(data.data(), 12, 0, 0), -1);
    EXPECT_EQ(sw_process(data.data(), 16, 0, 0), 0);
    EXPECT_EQ(sw_process(data.data(), 12, 0, 1), 0);
    sw_end();
    EXPECT_EQ(sw_process(data.data(), 16, 0, 1), -1) << "no run after sw_end";
}

} // namespace
