/*
 * Sorts the algorithm entries once, on the first call of Algorithms(), and finds names by a linear
 * search over that same static array.
 */
#include "registry.h"

#include "blowfish.h"
#include "cast256.h"
#include "des.h"
#include "mars.h"
#include "rc6.h"
#include "rijndael.h"
#include "serpent.h"
#include "twofish.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace sealwick {

namespace {

bool LessIgnoringCase(std::string_view a, std::string_view b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // tolower is undefined for negative values other than EOF, hence the cast of a possibly
        // signed char.
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

bool EqualIgnoringCase(std::string_view a, std::string_view b)
{
    // Equal means neither sorts first; "RC" against "RC6" fails because a prefix sorts before the
    // longer name.
    return !LessIgnoringCase(a, b) && !LessIgnoringCase(b, a);
}

// One line per algorithm; the order here does not matter.
constexpr std::array Unsorted = {
    MakeAlgorithmEntry<Blowfish>(), MakeAlgorithmEntry<Cast256>(), MakeAlgorithmEntry<TripleDes>(),
    MakeAlgorithmEntry<Serpent>(),  MakeAlgorithmEntry<Mars>(),    MakeAlgorithmEntry<Rc6>(),
    MakeAlgorithmEntry<Rijndael>(), MakeAlgorithmEntry<Twofish>(),
};

// Holds the lambda, not its result: std::tolower is not constexpr, so the sort must run at run
// time.
constexpr auto Sorted = [] {
    auto entries = Unsorted;
    std::sort(entries.begin(), entries.end(),
              [](const AlgorithmEntry& a, const AlgorithmEntry& b) { return LessIgnoringCase(a.name, b.name); });
    return entries;
};

} // namespace

std::span<const AlgorithmEntry> Algorithms()
{
    // Static storage keeps the returned span, and FindAlgorithm's pointers into it, valid after
    // the call.
    static const auto entries = Sorted();
    return entries;
}

const AlgorithmEntry* FindAlgorithm(std::string_view name)
{
    for (const AlgorithmEntry& entry : Algorithms()) {
        if (EqualIgnoringCase(entry.name, name)) {
            return &entry;
        }
    }
    return nullptr;
}

} // namespace sealwick
