// How long an attacker needs to guess a pass phrase for this format. The key is one unsalted SHA-1
// of the pass phrase, so nothing slows guessing down: each guess is a hash and one key set-up.
// zxcvbn estimates how many guesses a pass phrase takes, the rates below turn that into time.
#pragma once

#include <string>
#include <string_view>

namespace sealwick {

// Guesses a second: one processor core (SHA-1 and a key set-up), and one graphics card.
inline constexpr double CoreGuessesPerSecond = 1e7;
inline constexpr double GpuGuessesPerSecond = 1e10;
// A pass phrase one graphics card guesses within this many seconds is weak.
inline constexpr double WeakBelowGpuSeconds = 24.0 * 3600.0;

struct StrengthEstimate {
    double log2Guesses = 0; // zxcvbn's estimate of the guesses needed, as bits
    double coreSeconds = 0;
    double gpuSeconds = 0;
    bool weak = true;     // guessed within a day on one graphics card
    int percent = 0;      // for a strength bar: 0 at no guess, 100 at 128 bits
    std::string gpuText;  // "cracked in seconds on a graphics card"
    std::string coreText; // "cracked in minutes on one processor core"
};

[[nodiscard]] StrengthEstimate EstimateStrength(std::string_view passphrase);

// A span of time in words: "instantly", "in seconds", "in minutes", "in hours", "in days",
// "in months", "in years", "in centuries".
[[nodiscard]] std::string TimeInWords(double seconds);
// The same spans as an index, 0 ("instantly") to TimeSpans - 1 ("in centuries"), for a program
// that says them in words of its own language.
inline constexpr int TimeSpans = 8;
[[nodiscard]] int TimeSpan(double seconds);

} // namespace sealwick
