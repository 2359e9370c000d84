// SHA-1 (FIPS 180-1): 160-bit digest. Used to derive the file key from a pass phrase.
#pragma once

#include "algorithm_ids.h"
#include "crypto_base.h"

#include <array>
#include <cstdint>

namespace sealwick {

class Sha1 final : public Hash {
public:
    static constexpr int32_t ClassId = IdSha1;
    static constexpr std::string_view ClassAlgorithm = "SHA1";
    static constexpr int32_t ClassHashSize = 160;
    static constexpr size_t DigestBytes = 20;

    Sha1() = default;
    ~Sha1() override;

    [[nodiscard]] int32_t Id() const override { return ClassId; }
    [[nodiscard]] std::string_view Algorithm() const override { return ClassAlgorithm; }
    [[nodiscard]] int32_t HashSize() const override { return ClassHashSize; }
    [[nodiscard]] bool SelfTest() const override { return RunSelfTest(); }
    // The two messages of FIPS 180-1, appendices A and B.
    [[nodiscard]] static bool RunSelfTest();

    void Initialize() override;
    void Update(const uint8_t* data, size_t count) override;
    void Final(uint8_t* digest) override;
    void Wipe() noexcept override;

private:
    void ProcessBlock();

    uint32_t BitCountHigh = 0;
    uint32_t BitCountLow = 0;
    uint32_t BlockFill = 0;
    std::array<uint32_t, 5> ChainState{};
    std::array<uint8_t, 64> BlockBuffer{};
};

} // namespace sealwick
