#include "rc6.h"

#include "bytes.h"
#include "cpu_features.h"
#include "rc6_kernels.h"
#include "word_blocks.h"

#include <algorithm>
#include <cstring>

namespace sealwick {

namespace {

// The key schedule's starting table, S[i] = P32 + i * Q32 (mod 2^32), with the "magic constants"
// P32 = Odd((e - 2) 2^32) = B7E15163 and Q32 = Odd((phi - 1) 2^32) = 9E3779B9 (RC6 paper, key schedule).
// Evaluated by the compiler, so the program carries the finished table.
constexpr std::array<uint32_t, 44> InitialSubKeys = [] {
    std::array<uint32_t, 44> s{};
    for (uint32_t i = 0; i < 44; ++i) {
        s[i] = 0xB7E15163U + i * 0x9E3779B9U;
    }
    return s;
}();

// Blocks decrypted side by side: 20 rounds of multiply-rotate chains leave most of the core idle for
// one block, and two already fill it without running out of registers.
constexpr size_t Lanes = 2;

// f(x) = x (2x + 1) <<< lg w, the paper's quadratic function with w = 32.
[[nodiscard]] inline uint32_t F(uint32_t x)
{
    return Rotl32(x * (2 * x + 1), 5);
}

[[nodiscard]] inline int Amount(uint32_t x)
{
    return static_cast<int>(x & 31);
}

// One encryption round on the words in their current roles; callers rename the words instead of
// moving them, so four rounds bring the roles back to (A, B, C, D).
inline void EncryptRound(uint32_t& a, uint32_t b, uint32_t& c, uint32_t d, const uint32_t* k)
{
    const uint32_t t = F(b);
    const uint32_t u = F(d);
    a = Rotl32(a ^ t, Amount(u)) + k[0];
    c = Rotl32(c ^ u, Amount(t)) + k[1];
}

// The 20 rounds with pre- and post-whitening, on the block's words. Always inlined, so that the
// words stay in registers from block to block of a CBC run.
[[gnu::always_inline]] inline void EncryptWords(const uint32_t* s, uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d)
{
    b += s[0];
    d += s[1];
    EncryptRound(a, b, c, d, s + 2);
    EncryptRound(b, c, d, a, s + 4);
    EncryptRound(c, d, a, b, s + 6);
    EncryptRound(d, a, b, c, s + 8);
    EncryptRound(a, b, c, d, s + 10);
    EncryptRound(b, c, d, a, s + 12);
    EncryptRound(c, d, a, b, s + 14);
    EncryptRound(d, a, b, c, s + 16);
    EncryptRound(a, b, c, d, s + 18);
    EncryptRound(b, c, d, a, s + 20);
    EncryptRound(c, d, a, b, s + 22);
    EncryptRound(d, a, b, c, s + 24);
    EncryptRound(a, b, c, d, s + 26);
    EncryptRound(b, c, d, a, s + 28);
    EncryptRound(c, d, a, b, s + 30);
    EncryptRound(d, a, b, c, s + 32);
    EncryptRound(a, b, c, d, s + 34);
    EncryptRound(b, c, d, a, s + 36);
    EncryptRound(c, d, a, b, s + 38);
    EncryptRound(d, a, b, c, s + 40);
    a += s[42];
    c += s[43];
}

// The inverse round on N independent blocks at once.
template <size_t N>
inline void DecryptRound(uint32_t (&a)[N], const uint32_t (&b)[N], uint32_t (&c)[N], const uint32_t (&d)[N],
                         const uint32_t* k)
{
    word_blocks::ForEachLane<N>([&](size_t l) {
        const uint32_t u = F(d[l]);
        const uint32_t t = F(b[l]);
        c[l] = Rotr32(c[l] - k[1], Amount(t)) ^ u;
        a[l] = Rotr32(a[l] - k[0], Amount(u)) ^ t;
    });
}

// Decrypts N consecutive blocks. Every input byte is read before the first output byte is written.
// In CBC, block l is XORed with the ciphertext block before it (block 0 with the chain), and the
// chain becomes the last ciphertext block. Flattened: the lanes' words stay in registers only when
// every helper is inlined.
template <size_t N, bool Cbc>
[[gnu::flatten]] inline void DecryptGroup(const std::array<uint32_t, 44>& s, const uint8_t* in, uint8_t* out,
                                          uint8_t* chain)
{
    std::array<uint8_t, 16 * N> saved{};
    if constexpr (Cbc) {
        std::memcpy(saved.data(), in, saved.size());
    }
    uint32_t a[N];
    uint32_t b[N];
    uint32_t c[N];
    uint32_t d[N];
    word_blocks::ForEachLane<N>([&](size_t l) {
        a[l] = LoadLe32(in + 16 * l);
        b[l] = LoadLe32(in + 16 * l + 4);
        c[l] = LoadLe32(in + 16 * l + 8);
        d[l] = LoadLe32(in + 16 * l + 12);
        c[l] -= s[43];
        a[l] -= s[42];
    });
    DecryptRound(d, a, b, c, &s[40]);
    DecryptRound(c, d, a, b, &s[38]);
    DecryptRound(b, c, d, a, &s[36]);
    DecryptRound(a, b, c, d, &s[34]);
    DecryptRound(d, a, b, c, &s[32]);
    DecryptRound(c, d, a, b, &s[30]);
    DecryptRound(b, c, d, a, &s[28]);
    DecryptRound(a, b, c, d, &s[26]);
    DecryptRound(d, a, b, c, &s[24]);
    DecryptRound(c, d, a, b, &s[22]);
    DecryptRound(b, c, d, a, &s[20]);
    DecryptRound(a, b, c, d, &s[18]);
    DecryptRound(d, a, b, c, &s[16]);
    DecryptRound(c, d, a, b, &s[14]);
    DecryptRound(b, c, d, a, &s[12]);
    DecryptRound(a, b, c, d, &s[10]);
    DecryptRound(d, a, b, c, &s[8]);
    DecryptRound(c, d, a, b, &s[6]);
    DecryptRound(b, c, d, a, &s[4]);
    DecryptRound(a, b, c, d, &s[2]);
    word_blocks::ForEachLane<N>([&](size_t l) {
        d[l] -= s[1];
        b[l] -= s[0];
    });
    word_blocks::StoreDecrypted<N, Cbc>(a, b, c, d, saved.data(), out, chain);
}

} // namespace

Rc6::Rc6()
{
    Wipe();
}

Rc6::~Rc6()
{
    if (Initialized()) {
        Wipe();
    }
}

void Rc6::ExpandKey(const uint8_t* key, uint32_t sizeInBits)
{
    // The base allows at most 2048 bits, so the whole bytes fit the 64 words of L.
    const size_t n = sizeInBits / 8;
    std::array<uint32_t, 64> l{};
    for (size_t k = 0; k < n; ++k) {
        l[k / 4] |= uint32_t{key[k]} << (8 * (k % 4));
    }
    // The paper's empty key (b = 0) is a single zero word: c = 1, L[0] = 0.
    const size_t c = std::max<size_t>((n + 3) / 4, 1);

    SubKeys = InitialSubKeys;
    const size_t v = 3 * std::max<size_t>(c, SubKeys.size());
    uint32_t a = 0;
    uint32_t b = 0;
    size_t i = 0;
    size_t j = 0;
    for (size_t s = 0; s < v; ++s) {
        a = SubKeys[i] = Rotl32(SubKeys[i] + a + b, 3);
        b = l[j] = Rotl32(l[j] + a + b, Amount(a + b));
        i = i + 1 == SubKeys.size() ? 0 : i + 1;
        j = j + 1 == c ? 0 : j + 1;
    }
    SecureFillObject(l, 0);
}

void Rc6::EncryptOne(const uint8_t* in, uint8_t* out) const
{
    word_blocks::EncryptBlock<EncryptWords>(SubKeys.data(), in, out);
}

void Rc6::EncryptCbcBlocks(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain)
{
    word_blocks::EncryptCbc<EncryptWords>(SubKeys.data(), in, out, blocks, chain);
}

// One register's worth of words on the wide kernels.
size_t Rc6::CbcChainLanes() const
{
    return kernel == Rc6Kernel::Avx512 ? 16 : kernel == Rc6Kernel::Avx2 ? 8 : BlockCipher128::CbcChainLanes();
}

void Rc6::EncryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks)
{
    size_t done = 0;
#if defined(SEALWICK_X86)
    if (kernel == Rc6Kernel::Avx512) {
        done = rc6_kernels::EncryptAvx512(SubKeys.data(), in, out, blocks);
    } else if (kernel == Rc6Kernel::Avx2) {
        done = rc6_kernels::EncryptAvx2(SubKeys.data(), in, out, blocks);
    }
#endif
    BlockAlgorithm::EncryptBlocks(in + 16 * done, out + 16 * done, blocks - done);
}

void Rc6::DecryptOne(const uint8_t* in, uint8_t* out) const
{
    DecryptGroup<1, false>(SubKeys, in, out, nullptr);
}

size_t Rc6::DecryptWide([[maybe_unused]] const uint8_t* in, [[maybe_unused]] uint8_t* out,
                        [[maybe_unused]] size_t blocks, [[maybe_unused]] uint8_t* chain) const
{
#if defined(SEALWICK_X86)
    if (kernel == Rc6Kernel::Avx512) {
        return rc6_kernels::DecryptAvx512(SubKeys.data(), in, out, blocks, chain);
    }
    if (kernel == Rc6Kernel::Avx2) {
        return rc6_kernels::DecryptAvx2(SubKeys.data(), in, out, blocks, chain);
    }
#endif
    return 0;
}

void Rc6::DecryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks)
{
    const size_t done = DecryptWide(in, out, blocks, nullptr);
    word_blocks::InGroups<Lanes>(in + 16 * done, out + 16 * done, blocks - done,
                                 [this](auto width, const uint8_t* i, uint8_t* o) {
                                     DecryptGroup<decltype(width)::value, false>(SubKeys, i, o, nullptr);
                                 });
}

void Rc6::DecryptCbcBlocks(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain)
{
    const size_t done = DecryptWide(in, out, blocks, chain);
    word_blocks::InGroups<Lanes>(in + 16 * done, out + 16 * done, blocks - done,
                                 [this, chain](auto width, const uint8_t* i, uint8_t* o) {
                                     DecryptGroup<decltype(width)::value, true>(SubKeys, i, o, chain);
                                 });
}

void Rc6::Wipe() noexcept
{
    SecureFillObject(SubKeys, 0xFF);
    BlockCipher128::Wipe();
}

bool Rc6::RunSelfTest()
{
    // "The RC6 Block Cipher", appendix "Test vectors": RC6-32/20/16 and RC6-32/20/32, second rows.
    static constexpr std::array<uint8_t, 16> Key128 = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                                       0x01, 0x12, 0x23, 0x34, 0x45, 0x56, 0x67, 0x78};
    static constexpr std::array<uint8_t, 16> Plain128 = {0x02, 0x13, 0x24, 0x35, 0x46, 0x57, 0x68, 0x79,
                                                         0x8A, 0x9B, 0xAC, 0xBD, 0xCE, 0xDF, 0xE0, 0xF1};
    static constexpr std::array<uint8_t, 16> Cipher128 = {0x52, 0x4E, 0x19, 0x2F, 0x47, 0x15, 0xC6, 0x23,
                                                          0x1F, 0x51, 0xF6, 0x36, 0x7E, 0xA4, 0x3F, 0x18};
    static constexpr std::array<uint8_t, 32> Key256 = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x01, 0x12, 0x23,
                                                       0x34, 0x45, 0x56, 0x67, 0x78, 0x89, 0x9A, 0xAB, 0xBC, 0xCD, 0xDE,
                                                       0xEF, 0xF0, 0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
    static constexpr std::array<uint8_t, 16> Plain256 = {0x02, 0x13, 0x24, 0x35, 0x46, 0x57, 0x68, 0x79,
                                                         0x8A, 0x9B, 0xAC, 0xBD, 0xCE, 0xDF, 0xE0, 0xF1};
    static constexpr std::array<uint8_t, 16> Cipher256 = {0xC8, 0x24, 0x18, 0x16, 0xF0, 0xD7, 0xE4, 0x89,
                                                          0x20, 0xAD, 0x16, 0xA1, 0x67, 0x4E, 0x5D, 0x48};
    return RunBlockSelfTest<Rc6>({{Key128, Plain128, Cipher128}, {Key256, Plain256, Cipher256}});
}

} // namespace sealwick
