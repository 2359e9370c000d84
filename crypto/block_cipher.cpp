/*
 * Builds the CBC, CFB, OFB and counter modes on the block functions of a cipher with B-byte
 * blocks, and checks ciphers against known vectors. Initialize must come first; it sets iv, the
 * starting value, and cv, the running value that the single-stream modes read and advance, so a
 * message can be passed in several calls. Except in CFB8, every call but the last must then cover
 * whole blocks, because a partial block uses up a whole keystream block. Output is as long as
 * input, without padding. EncryptCbcChains leaves cv alone and advances the value each chain
 * brings.
 */
#include "block_cipher.h"

#include "bytes.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace sealwick {

template <size_t B>
void BlockCipherOf<B>::Initialize(const uint8_t* key, uint32_t sizeInBits, const uint8_t* ivBlock)
{
    Cipher::Initialize(key, sizeInBits, ivBlock);
    ExpandKey(key, sizeInBits);
    // Without an IV, the IV is the encryption of a zero block, so the key must already be expanded
    // here.
    if (ivBlock != nullptr) {
        std::memcpy(iv.data(), ivBlock, B);
    } else {
        iv.fill(0);
        EncryptBlocks(iv.data(), iv.data(), 1);
    }
    Rewind();
}

template <size_t B>
void BlockCipherOf<B>::Wipe() noexcept
{
    SecureFillObject(iv, 0xFF);
    SecureFillObject(cv, 0xFF);
    Cipher::Wipe();
}

template <size_t B>
void BlockCipherOf<B>::Rewind()
{
    CheckInitialized();
    cv = iv;
}

// The block becomes the starting value as well, so a later Rewind returns to it and not to the one
// from Initialize.
template <size_t B>
void BlockCipherOf<B>::LoadIv(const uint8_t* block)
{
    CheckInitialized();
    std::memcpy(iv.data(), block, B);
    Rewind();
}

template <size_t B>
void BlockCipherOf<B>::ReadIv(uint8_t* block)
{
    CheckInitialized();
    // The running value, from which the next call continues, not the starting IV.
    std::memcpy(block, cv.data(), B);
}

// Encrypts the running value and xors its first r bytes with the input. Xor undoes itself, so both
// directions share this step. With B = 8 and 20 bytes, two blocks are chained and the last 4 bytes
// come here.
template <size_t B>
void BlockCipherOf<B>::CbcTail(const uint8_t* in, uint8_t* out, size_t r)
{
    EncryptBlocks(cv.data(), cv.data(), 1);
    for (size_t k = 0; k < r; ++k) {
        out[k] = static_cast<uint8_t>(in[k] ^ cv[k]);
    }
}

template <size_t B>
void BlockCipherOf<B>::EncryptCbc(const uint8_t* in, uint8_t* out, size_t count)
{
    CheckInitialized();
    const size_t whole = count / B * B;
    EncryptCbcBlocks(in, out, count / B, cv.data());
    if (whole < count) {
        CbcTail(in + whole, out + whole, count - whole);
    }
}

template <size_t B>
void BlockCipherOf<B>::DecryptCbc(const uint8_t* in, uint8_t* out, size_t count)
{
    CheckInitialized();
    const size_t whole = count / B * B;
    DecryptCbcBlocks(in, out, count / B, cv.data());
    if (whole < count) {
        CbcTail(in + whole, out + whole, count - whole);
    }
}

template <size_t B>
void BlockCipherOf<B>::EncryptCbcChains(std::span<const CbcChain> chains)
{
    CheckInitialized();
    for (size_t first = 0; first < chains.size(); first += MaxCbcChainsAtOnce) {
        EncryptChainTurn(chains.subspan(first, std::min(MaxCbcChainsAtOnce, chains.size() - first)));
    }
}

// Lane l carries the chain with the l-th most whole blocks, so the chains still running are always the
// first `width` lanes and their chaining values one run of blocks that EncryptBlocks encrypts in place.
template <size_t B>
void BlockCipherOf<B>::EncryptChainTurn(std::span<const CbcChain> chains)
{
    // At most MaxCbcChainsAtOnce, which EncryptCbcChains ensures; order and state have no room for
    // more.
    const size_t n = chains.size();
    std::array<size_t, MaxCbcChainsAtOnce> order;
    std::iota(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(n), size_t{0});
    std::stable_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(n),
                     [&](size_t x, size_t y) { return chains[x].count > chains[y].count; });
    std::array<uint8_t, MaxCbcChainsAtOnce * B> state;
    for (size_t l = 0; l < n; ++l) {
        std::memcpy(state.data() + B * l, chains[order[l]].chain, B);
    }
    // With B = 8 and counts 40, 16 and 24 the lanes hold 5, 3 and 2 blocks. Steps 0 and 1 run
    // three wide and step 2 two wide; at step 3 one lane is left, and its last 2 blocks go to
    // EncryptCbcBlocks.
    size_t width = n;
    size_t step = 0;
    for (;; ++step) {
        // Finished chains are at the end of the sorted lanes; one shorter than a block drops out
        // at step 0.
        while (width > 0 && chains[order[width - 1]].count / B <= step) {
            --width;
        }
        if (width <= 1) {
            break;
        }
        for (size_t l = 0; l < width; ++l) {
            uint8_t* const cvl = state.data() + B * l;
            const uint8_t* const in = chains[order[l]].in + B * step;
            // memcpy because the input may be unaligned; B is 8 or 16, so eight-byte steps cover
            // the block exactly.
            for (size_t k = 0; k < B; k += 8) {
                uint64_t x;
                uint64_t y;
                std::memcpy(&x, cvl + k, 8);
                std::memcpy(&y, in + k, 8);
                x ^= y;
                std::memcpy(cvl + k, &x, 8);
            }
        }
        EncryptBlocks(state.data(), state.data(), width);
        for (size_t l = 0; l < width; ++l) {
            std::memcpy(chains[order[l]].out + B * step, state.data() + B * l, B);
        }
    }
    if (width == 1) {
        const CbcChain& c = chains[order[0]];
        EncryptCbcBlocks(c.in + B * step, c.out + B * step, c.count / B - step, state.data());
    }
    // The same tail as CbcTail, but on the lane's own value, which is then handed back so the
    // chain can go on in a later call.
    for (size_t l = 0; l < n; ++l) {
        const CbcChain& c = chains[order[l]];
        uint8_t* const cvl = state.data() + B * l;
        const size_t whole = c.count / B * B;
        if (whole < c.count) {
            EncryptBlocks(cvl, cvl, 1);
            for (size_t k = 0; k < c.count - whole; ++k) {
                c.out[whole + k] = static_cast<uint8_t>(c.in[whole + k] ^ cvl[k]);
            }
        }
        std::memcpy(c.chain, cvl, B);
    }
    // Between the xor and the encryption a lane holds plaintext xor chain.
    SecureFillObject(state, 0);
}

// Each byte costs one block encryption: only t[0] is used, then cv shifts left by one byte and
// takes in the ciphertext byte at its end.
template <size_t B>
void BlockCipherOf<B>::EncryptCfb8(const uint8_t* in, uint8_t* out, size_t count)
{
    CheckInitialized();
    Block t;
    for (size_t i = 0; i < count; ++i) {
        EncryptBlocks(cv.data(), t.data(), 1);
        const auto c = static_cast<uint8_t>(in[i] ^ t[0]);
        out[i] = c;
        std::memmove(cv.data(), cv.data() + 1, B - 1);
        cv[B - 1] = c;
    }
}

template <size_t B>
void BlockCipherOf<B>::DecryptCfb8(const uint8_t* in, uint8_t* out, size_t count)
{
    CheckInitialized();
    Block t;
    for (size_t i = 0; i < count; ++i) {
        // Read before out is written, so in and out may be the same buffer.
        const uint8_t c = in[i];
        EncryptBlocks(cv.data(), t.data(), 1);
        out[i] = static_cast<uint8_t>(c ^ t[0]);
        std::memmove(cv.data(), cv.data() + 1, B - 1);
        cv[B - 1] = c;
    }
}

template <size_t B>
void BlockCipherOf<B>::EncryptCfbBlock(const uint8_t* in, uint8_t* out, size_t count)
{
    CheckInitialized();
    const size_t blocks = count / B;
    for (size_t i = 0; i < blocks; ++i) {
        EncryptBlocks(cv.data(), cv.data(), 1);
        for (size_t k = 0; k < B; ++k) {
            cv[k] = static_cast<uint8_t>(in[i * B + k] ^ cv[k]);
        }
        std::memcpy(out + i * B, cv.data(), B);
    }
    if (blocks * B < count) {
        CbcTail(in + blocks * B, out + blocks * B, count - blocks * B);
    }
}

template <size_t B>
void BlockCipherOf<B>::DecryptCfbBlock(const uint8_t* in, uint8_t* out, size_t count)
{
    CheckInitialized();
    const size_t blocks = count / B;
    Block c;
    for (size_t i = 0; i < blocks; ++i) {
        std::memcpy(c.data(), in + i * B, B);
        EncryptBlocks(cv.data(), cv.data(), 1);
        for (size_t k = 0; k < B; ++k) {
            out[i * B + k] = static_cast<uint8_t>(c[k] ^ cv[k]);
        }
        // The next keystream block comes from this ciphertext, which c still holds when out has
        // overwritten in.
        cv = c;
    }
    if (blocks * B < count) {
        CbcTail(in + blocks * B, out + blocks * B, count - blocks * B);
    }
}

// The keystream depends on the key and cv but not on the data, so decryption is the same
// operation.
template <size_t B>
void BlockCipherOf<B>::EncryptOfb(const uint8_t* in, uint8_t* out, size_t count)
{
    CheckInitialized();
    const size_t blocks = count / B;
    for (size_t i = 0; i < blocks; ++i) {
        EncryptBlocks(cv.data(), cv.data(), 1);
        for (size_t k = 0; k < B; ++k) {
            out[i * B + k] = static_cast<uint8_t>(in[i * B + k] ^ cv[k]);
        }
    }
    if (blocks * B < count) {
        CbcTail(in + blocks * B, out + blocks * B, count - blocks * B);
    }
}

template <size_t B>
void BlockCipherOf<B>::DecryptOfb(const uint8_t* in, uint8_t* out, size_t count)
{
    EncryptOfb(in, out, count);
}

template <size_t B>
void BlockCipherOf<B>::EncryptCtr(const uint8_t* in, uint8_t* out, size_t count)
{
    CheckInitialized();
    // Counter blocks are independent, so they are encrypted in batches, as wide as the widest kernel
    // takes at once (two groups of 64 Blowfish blocks).
    constexpr size_t Batch = 128;
    std::array<uint8_t, Batch * B> keystream;
    size_t done = 0;
    while (done < count) {
        const size_t bytes = std::min(count - done, Batch * B);
        // Rounded up: with B = 8, 1044 bytes take a batch of 128 blocks and then 20 bytes in 3.
        // The counter has moved on by 131, and the last 4 keystream bytes are dropped, not kept
        // for a later call.
        const size_t blocks = (bytes + B - 1) / B;
        for (size_t i = 0; i < blocks; ++i) {
            std::memcpy(keystream.data() + i * B, cv.data(), B);
            IncrementCounter();
        }
        EncryptBlocks(keystream.data(), keystream.data(), blocks);
        for (size_t k = 0; k < bytes; ++k) {
            out[done + k] = static_cast<uint8_t>(in[done + k] ^ keystream[k]);
        }
        done += bytes;
    }
    SecureFillObject(keystream, 0);
}

template <size_t B>
void BlockCipherOf<B>::DecryptCtr(const uint8_t* in, uint8_t* out, size_t count)
{
    EncryptCtr(in, out, count);
}

template <size_t B>
void BlockCipherOf<B>::IncrementCounter() noexcept
{
    // Big-endian: the last byte counts fastest, and a byte that wraps to 0 carries to its left, as
    // 00 FF becomes 01 00. All FF wraps to zero.
    for (size_t k = B; k-- > 0;) {
        if (++cv[k] != 0) {
            break;
        }
    }
}

// The template bodies are defined in this source, so other sources can link only against the sizes
// instantiated here.
template class BlockCipherOf<8>;
template class BlockCipherOf<16>;

// Initializes the cipher for each vector and wipes it afterwards, so the caller has to initialize
// it again before use. An empty list gives true.
bool RunBlockSelfTest(BlockCipher& cipher, std::span<const SelfTestVector> vectors)
{
    const auto b = static_cast<size_t>(cipher.BlockSize() / 8);
    bool ok = true;
    for (const SelfTestVector& v : vectors) {
        // keyBits 0 stands for the whole key: 16 bytes give 128 bits.
        const auto keyBits = v.keyBits != 0 ? v.keyBits : static_cast<uint32_t>(8 * v.key.size());
        cipher.Initialize(v.key.data(), keyBits, nullptr);
        std::array<uint8_t, 16> buffer{};
        cipher.EncryptBlock(v.plain.data(), buffer.data());
        // The earlier result is kept as the right operand, so one failure lasts to the end.
        // Lengths count too: an expected block that is not b bytes long fails.
        ok = std::equal(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(b), v.cipher.begin(),
                        v.cipher.end()) &&
             ok;
        cipher.Rewind();
        cipher.DecryptBlock(buffer.data(), buffer.data());
        ok = std::equal(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(b), v.plain.begin(),
                        v.plain.end()) &&
             ok;
        cipher.Wipe();
    }
    return ok;
}

} // namespace sealwick
