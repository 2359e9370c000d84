#include "passphrase_strength.h"

#include "bytes.h" // SecureFill

#include <zxcvbn.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace sealwick {

namespace {

constexpr double Minute = 60;
constexpr double Hour = 60 * Minute;
constexpr double Day = 24 * Hour;
constexpr double Year = 365.25 * Day;
// The bar is full where even a million graphics cards need longer than the universe has existed.
constexpr double FullBarBits = 128;

double SecondsAt(double log2Guesses, double guessesPerSecond)
{
    return std::exp2(log2Guesses) / guessesPerSecond;
}

} // namespace

std::string TimeInWords(double seconds)
{
    struct Step {
        double below;
        const char* words;
    };
    static constexpr Step Steps[] = {
        {1, "instantly"},      {Minute, "in seconds"}, {Hour, "in minutes"},     {Day, "in hours"},
        {30 * Day, "in days"}, {Year, "in months"},    {100 * Year, "in years"},
    };
    for (const Step& step : Steps) {
        if (seconds < step.below) {
            return step.words;
        }
    }
    return "in centuries";
}

StrengthEstimate EstimateStrength(std::string_view passphrase)
{
    StrengthEstimate estimate;
    if (!passphrase.empty()) {
        // zxcvbn reads a C string: a pass phrase with a zero byte is judged up to it. The copy is
        // made in place and erased (zxcvbn's own working copies are beyond reach).
        std::string text;
        text.reserve(passphrase.size());
        text.assign(passphrase);
        estimate.log2Guesses = std::max(0.0, ZxcvbnMatch(text.c_str(), nullptr, nullptr));
        SecureFill(text.data(), 0, text.capacity());
    }
    estimate.coreSeconds = SecondsAt(estimate.log2Guesses, CoreGuessesPerSecond);
    estimate.gpuSeconds = SecondsAt(estimate.log2Guesses, GpuGuessesPerSecond);
    estimate.weak = estimate.gpuSeconds < WeakBelowGpuSeconds;
    estimate.percent = static_cast<int>(std::lround(100 * std::min(estimate.log2Guesses, FullBarBits) / FullBarBits));
    estimate.gpuText = "cracked " + TimeInWords(estimate.gpuSeconds) + " on a graphics card";
    estimate.coreText = "cracked " + TimeInWords(estimate.coreSeconds) + " on one processor core";
    return estimate;
}

} // namespace sealwick
