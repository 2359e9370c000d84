// Serpent on AVX-512: sixteen blocks to a register, on the three-input circuits, with round code of its
// own. Every function names the instruction set, so none of it reaches code that runs without it.
#include "serpent_kernels.h"

#include "serpent_sboxes.h"

#if defined(SEALWICK_X86)

namespace sealwick::serpent_kernels {

namespace avx512 {

namespace {

template <class V>
SERPENT_AVX512 void KeyXor(const uint32_t* k, V& a, V& b, V& c, V& d)
{
    a = XorWord(a, k);
    b = XorWord(b, k + 1);
    c = XorWord(c, k + 2);
    d = XorWord(d, k + 3);
}

template <class V>
SERPENT_AVX512 void LinearTransform(V& x0, V& x1, V& x2, V& x3)
{
    x0 = Rotl<13>(x0);
    x2 = Rotl<3>(x2);
    x1 = Tern<Xor3>(x1, x0, x2);
    x3 = Tern<Xor3>(x3, x2, Shl<3>(x0));
    x1 = Rotl<1>(x1);
    x3 = Rotl<7>(x3);
    x0 = Tern<Xor3>(x0, x1, x3);
    x2 = Tern<Xor3>(x2, x3, Shl<7>(x1));
    x0 = Rotl<5>(x0);
    x2 = Rotl<22>(x2);
}

template <class V>
SERPENT_AVX512 void InverseLinearTransform(V& x0, V& x1, V& x2, V& x3)
{
    x2 = Rotl<32 - 22>(x2);
    x0 = Rotl<32 - 5>(x0);
    x2 = Tern<Xor3>(x2, x3, Shl<7>(x1));
    x0 = Tern<Xor3>(x0, x1, x3);
    x3 = Rotl<32 - 7>(x3);
    x1 = Rotl<32 - 1>(x1);
    x3 = Tern<Xor3>(x3, x2, Shl<3>(x0));
    x1 = Tern<Xor3>(x1, x0, x2);
    x2 = Rotl<32 - 3>(x2);
    x0 = Rotl<32 - 13>(x0);
}

template <class V>
SERPENT_AVX512 void EncryptRounds(const uint32_t* k, V& a, V& b, V& c, V& d)
{
    for (size_t pass = 0; pass < 4; ++pass, k += 32) {
        KeyXor(k, a, b, c, d);
        S0(a, b, c, d);
        LinearTransform(a, b, c, d);
        KeyXor(k + 4, a, b, c, d);
        S1(a, b, c, d);
        LinearTransform(a, b, c, d);
        KeyXor(k + 8, a, b, c, d);
        S2(a, b, c, d);
        LinearTransform(a, b, c, d);
        KeyXor(k + 12, a, b, c, d);
        S3(a, b, c, d);
        LinearTransform(a, b, c, d);
        KeyXor(k + 16, a, b, c, d);
        S4(a, b, c, d);
        LinearTransform(a, b, c, d);
        KeyXor(k + 20, a, b, c, d);
        S5(a, b, c, d);
        LinearTransform(a, b, c, d);
        KeyXor(k + 24, a, b, c, d);
        S6(a, b, c, d);
        LinearTransform(a, b, c, d);
        KeyXor(k + 28, a, b, c, d);
        S7(a, b, c, d);
        if (pass < 3) {
            LinearTransform(a, b, c, d);
        }
    }
    KeyXor(k, a, b, c, d);
}

// The same steps as DecryptRounds in serpent_rounds.h, over the three-input circuits. It cannot be
// that template: a function the AVX-512 circuits inline into must carry their target attribute itself,
// and the word-sized and SSE2/AVX2 instances of the shared one must not; GCC sets target attributes per
// function, not per instantiation.
template <class V>
SERPENT_AVX512 void DecryptRounds(const uint32_t* k, V& a, V& b, V& c, V& d)
{
    KeyXor(k + 128, a, b, c, d);
    for (size_t pass = 4; pass-- > 0;) {
        const uint32_t* kp = k + 32 * pass;
        if (pass < 3) {
            InverseLinearTransform(a, b, c, d);
        }
        InvS7(a, b, c, d);
        KeyXor(kp + 28, a, b, c, d);
        InverseLinearTransform(a, b, c, d);
        InvS6(a, b, c, d);
        KeyXor(kp + 24, a, b, c, d);
        InverseLinearTransform(a, b, c, d);
        InvS5(a, b, c, d);
        KeyXor(kp + 20, a, b, c, d);
        InverseLinearTransform(a, b, c, d);
        InvS4(a, b, c, d);
        KeyXor(kp + 16, a, b, c, d);
        InverseLinearTransform(a, b, c, d);
        InvS3(a, b, c, d);
        KeyXor(kp + 12, a, b, c, d);
        InverseLinearTransform(a, b, c, d);
        InvS2(a, b, c, d);
        KeyXor(kp + 8, a, b, c, d);
        InverseLinearTransform(a, b, c, d);
        InvS1(a, b, c, d);
        KeyXor(kp + 4, a, b, c, d);
        InverseLinearTransform(a, b, c, d);
        InvS0(a, b, c, d);
        KeyXor(kp, a, b, c, d);
    }
}

template <Direction Dir>
struct Rounds {
    const uint32_t* k;

    template <size_t G>
    SERPENT_AVX512 void operator()(Lanes<G>& a, Lanes<G>& b, Lanes<G>& c, Lanes<G>& d) const
    {
        if constexpr (Dir == Direction::Encrypt) {
            EncryptRounds(k, a, b, c, d);
        } else {
            DecryptRounds(k, a, b, c, d);
        }
    }
};

} // namespace

} // namespace avx512

size_t RunAvx512(Direction dir, const uint32_t* k, const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain)
{
    if (dir == Direction::Encrypt) {
        return word_lanes::Run<512>(avx512::Rounds<Direction::Encrypt>{k}, in, out, blocks, chain);
    }
    return word_lanes::Run<512>(avx512::Rounds<Direction::Decrypt>{k}, in, out, blocks, chain);
}

} // namespace sealwick::serpent_kernels

#endif
