// The algorithms the system offers, in the tool's list order: sorted by name without regard to
// letter case (3DES, Blowfish, Cast256, Mars, RC6, Rijndael, Serpent, Twofish).
#pragma once

#include "block_cipher.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace sealwick {

struct AlgorithmEntry {
    std::string_view name; // the class's Algorithm
    int32_t id;
    int32_t maxKeySize; // bits
    int32_t blockSize;  // bits
    std::unique_ptr<BlockCipher> (*create)();
    bool (*runSelfTest)();
};

template <class C>
constexpr AlgorithmEntry MakeAlgorithmEntry()
{
    return {C::ClassAlgorithm,
            C::ClassId,
            C::ClassMaxKeySize,
            C::ClassBlockSize,
            []() -> std::unique_ptr<BlockCipher> { return std::make_unique<C>(); },
            &C::RunSelfTest};
}

[[nodiscard]] std::span<const AlgorithmEntry> Algorithms();
// By name without regard to letter case ("rc6", "3des"); null when unknown.
[[nodiscard]] const AlgorithmEntry* FindAlgorithm(std::string_view name);

} // namespace sealwick
