// The strength estimate's times and words, for pass phrases whose fate is plain.
#include "passphrase_strength.h"

#include <gtest/gtest.h>

#include <string>

namespace sealwick::test {
namespace {

struct StrengthCase {
    const char* passphrase;
    bool weak;
    const char* gpuText;
};

TEST(Strength, TellsTheTimeOnAGraphicsCard)
{
    const StrengthCase cases[] = {
        {"", true, "cracked instantly on a graphics card"},
        {"a", true, "cracked instantly on a graphics card"},
        {"password", true, "cracked instantly on a graphics card"},
        {"window pass", true, "cracked instantly on a graphics card"},
        {"correct horse battery staple", false, "cracked in centuries on a graphics card"},
        {"Quartz lantern 91 velvet orbit", false, "cracked in centuries on a graphics card"},
    };
    for (const StrengthCase& c : cases) {
        SCOPED_TRACE(c.passphrase);
        const StrengthEstimate estimate = EstimateStrength(c.passphrase);
        EXPECT_EQ(estimate.weak, c.weak);
        EXPECT_EQ(estimate.gpuText, c.gpuText);
        EXPECT_DOUBLE_EQ(estimate.coreSeconds, estimate.gpuSeconds * 1000);
        EXPECT_GE(estimate.percent, 0);
        EXPECT_LE(estimate.percent, 100);
    }
    // One core is a thousand times slower: "window pass" takes it seconds.
    EXPECT_EQ(EstimateStrength("window pass").coreText, "cracked in seconds on one processor core");
    EXPECT_LT(EstimateStrength("window pass").percent, EstimateStrength("correct horse battery staple").percent);
}

TEST(Strength, TimeInWordsAtItsEdges)
{
    constexpr double Day = 86400;
    const std::pair<double, const char*> cases[] = {
        {0.5, "instantly"},
        {1, "in seconds"},
        {59, "in seconds"},
        {60, "in minutes"},
        {3599, "in minutes"},
        {3600, "in hours"},
        {Day - 1, "in hours"},
        {Day, "in days"},
        {30 * Day, "in months"},
        {365.25 * Day, "in years"},
        {100 * 365.25 * Day, "in centuries"},
    };
    for (const auto& [seconds, words] : cases) {
        EXPECT_EQ(TimeInWords(seconds), words) << seconds;
    }
}

TEST(Strength, WeakMeansWithinADayOnOneGraphicsCard)
{
    // 2^49 guesses take about 16 hours at 1e10 a second, 2^50 about 31 hours; zxcvbn scores this
    // random-looking text a little above and below by length.
    for (const char* text : {"xK9#qL2!", "xK9#qL2!mZ7@", "xK9#qL2!mZ7@vB4$"}) {
        const StrengthEstimate estimate = EstimateStrength(text);
        EXPECT_EQ(estimate.weak, estimate.gpuSeconds < 86400) << text;
    }
}

} // namespace
} // namespace sealwick::test
