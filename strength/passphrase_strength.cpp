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

int TimeSpan(double seconds)
{
    static constexpr double Below[TimeSpans - 1] = {1, Minute, Hour, Day, 30 * Day, Year, 100 * Year};
    int span = 0;
    while (span < TimeSpans - 1 && seconds >= Below[span]) {
        ++span;
    }
    return span;
}

std::string TimeInWords(double seconds)
{
    static constexpr const char* Words[TimeSpans] = {"instantly", "in seconds", "in minutes", "in hours",
                                                     "in days",   "in months",  "in years",   "in centuries"};
    return Words[TimeSpan(seconds)];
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
