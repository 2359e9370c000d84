// Multi-chain CBC encryption on every kernel of every cipher: each chain must come out, bytes and
// chaining value, as if it had been encrypted alone, by our portable single-chain CBC and by Crypto++,
// whatever the number of chains around it, their lengths, their tails, and however a caller cuts them
// into calls and hands a finished chain's lane to a new one.
#include "blowfish.h"
#include "cast256.h"
#include "des.h"
#include "mars.h"
#include "rc6.h"
#include "rijndael.h"
#include "serpent.h"
#include "twofish.h"
#include "vector_file.h"

#include <cryptopp/aes.h>
#include <cryptopp/blowfish.h>
#include <cryptopp/cast.h>
#include <cryptopp/des.h>
#include <cryptopp/rc6.h>
#include <cryptopp/serpent.h>
#include <cryptopp/twofish.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace sealwick::test {
namespace {

struct KernelRow {
    const char* name;
    std::unique_ptr<BlockCipher> (*make)(bool portable);              // nullptr when the processor lacks the kernel
    std::unique_ptr<CryptoPP::BlockCipher> (*peer)(const Bytes& key); // nullptr: no Crypto++ form of it
    std::vector<size_t> keyBytes;
};

// gtest names the row in failure messages by this rather than by its bytes.
void PrintTo(const KernelRow& row, std::ostream* os)
{
    *os << row.name;
}

template <class C, auto K>
std::unique_ptr<BlockCipher> On(bool portable)
{
    auto cipher = std::make_unique<C>();
    if (!cipher->SelectKernel(portable ? decltype(K)::Portable : K)) {
        return nullptr;
    }
    return cipher;
}

template <class P>
std::unique_ptr<CryptoPP::BlockCipher> Peer(const Bytes& key)
{
    return std::make_unique<typename P::Encryption>(key.data(), key.size());
}

using Bk = BlowfishKernel;
using Ck = Cast256Kernel;
using Dk = DesKernel;
using Mk = MarsKernel;
using Rk = Rc6Kernel;
using Ak = RijndaelKernel;
using Sk = SerpentKernel;
using Tk = TwofishKernel;

// MARS has no Crypto++ twin with this key schedule; its portable kernel, held to the known answers, is
// the reference there.
const KernelRow Rows[] = {
    {"Blowfish_Portable", &On<Blowfish, Bk::Portable>, &Peer<CryptoPP::Blowfish>, {16, 56}},
    {"Blowfish_Avx512Vbmi", &On<Blowfish, Bk::Avx512Vbmi>, &Peer<CryptoPP::Blowfish>, {16, 56}},
    {"Cast256_Portable", &On<Cast256, Ck::Portable>, &Peer<CryptoPP::CAST256>, {32}},
    {"Cast256_Avx2", &On<Cast256, Ck::Avx2>, &Peer<CryptoPP::CAST256>, {32}},
    {"Cast256_Avx512", &On<Cast256, Ck::Avx512>, &Peer<CryptoPP::CAST256>, {32}},
    {"Mars_Portable", &On<Mars, Mk::Portable>, nullptr, {32}},
    {"Mars_Avx512", &On<Mars, Mk::Avx512>, nullptr, {32}},
    {"Rc6_Portable", &On<Rc6, Rk::Portable>, &Peer<CryptoPP::RC6>, {32}},
    {"Rc6_Avx2", &On<Rc6, Rk::Avx2>, &Peer<CryptoPP::RC6>, {32}},
    {"Rc6_Avx512", &On<Rc6, Rk::Avx512>, &Peer<CryptoPP::RC6>, {32}},
    {"Rijndael_Portable", &On<Rijndael, Ak::Portable>, &Peer<CryptoPP::AES>, {16, 24, 32}},
    {"Rijndael_AesNi", &On<Rijndael, Ak::AesNi>, &Peer<CryptoPP::AES>, {16, 24, 32}},
    {"Rijndael_Vaes256", &On<Rijndael, Ak::Vaes256>, &Peer<CryptoPP::AES>, {16, 32}},
    {"Rijndael_Vaes512", &On<Rijndael, Ak::Vaes512>, &Peer<CryptoPP::AES>, {16, 32}},
    {"Serpent_Portable", &On<Serpent, Sk::Portable>, &Peer<CryptoPP::Serpent>, {32}},
    {"Serpent_Sse2", &On<Serpent, Sk::Sse2>, &Peer<CryptoPP::Serpent>, {32}},
    {"Serpent_Avx2", &On<Serpent, Sk::Avx2>, &Peer<CryptoPP::Serpent>, {32}},
    {"Serpent_Avx512", &On<Serpent, Sk::Avx512>, &Peer<CryptoPP::Serpent>, {32}},
    {"TripleDes_Portable", &On<TripleDes, Dk::Portable>, &Peer<CryptoPP::DES_EDE3>, {24}},
    {"TripleDes_Avx512", &On<TripleDes, Dk::Avx512>, &Peer<CryptoPP::DES_EDE3>, {24}},
    {"Twofish_Portable", &On<Twofish, Tk::Portable>, &Peer<CryptoPP::Twofish>, {32}},
    {"Twofish_Avx2", &On<Twofish, Tk::Avx2>, &Peer<CryptoPP::Twofish>, {32}},
    {"Twofish_Avx512", &On<Twofish, Tk::Avx512>, &Peer<CryptoPP::Twofish>, {32}},
    {"Twofish_Avx512Vbmi", &On<Twofish, Tk::Avx512Vbmi>, &Peer<CryptoPP::Twofish>, {32}},
};

// One chain's data and what the references make of it.
struct Chain {
    Bytes iv;
    Bytes plain;
    Bytes expected;      // ciphertext, alone through the portable single-chain CBC
    Bytes expectedChain; // the chaining value that leaves behind
};

class MultiChainCbc : public ::testing::TestWithParam<KernelRow> {
protected:
    void SetUp() override
    {
        cipher = GetParam().make(false);
        if (cipher == nullptr) {
            GTEST_SKIP() << "this processor lacks the kernel";
        }
        reference = GetParam().make(true);
        b = static_cast<size_t>(cipher->BlockSize() / 8);
    }

    void Key(const Bytes& key)
    {
        keyBytes = key;
        cipher->Initialize(key.data(), static_cast<uint32_t>(8 * key.size()));
        reference->Initialize(key.data(), static_cast<uint32_t>(8 * key.size()));
    }

    // blocks whole blocks and tail bytes under a fresh IV, with both references' answers; Crypto++'s
    // CBC takes the whole blocks and its single-block encryption the tail, by the tail rule of
    // EncryptCbc (the tail xored with the encrypted last ciphertext block).
    Chain MakeChain(std::mt19937& rng, size_t blocks, size_t tail)
    {
        Chain c{RandomBytes(rng, b), RandomBytes(rng, b * blocks + tail), {}, {}};
        c.expected.resize(c.plain.size());
        c.expectedChain = c.iv;
        reference->LoadIv(c.iv.data());
        reference->EncryptCbc(c.plain.data(), c.expected.data(), c.plain.size());
        reference->ReadIv(c.expectedChain.data());
        if (GetParam().peer != nullptr) {
            const auto peer = GetParam().peer(keyBytes);
            Bytes cv = c.iv;
            Bytes theirs(c.plain.size());
            for (size_t i = 0; i < blocks; ++i) {
                for (size_t k = 0; k < b; ++k) {
                    cv[k] ^= c.plain[b * i + k];
                }
                peer->ProcessBlock(cv.data());
                std::copy(cv.begin(), cv.end(), theirs.begin() + static_cast<std::ptrdiff_t>(b * i));
            }
            if (tail > 0) {
                peer->ProcessBlock(cv.data());
                for (size_t k = 0; k < tail; ++k) {
                    theirs[b * blocks + k] = static_cast<uint8_t>(c.plain[b * blocks + k] ^ cv[k]);
                }
            }
            EXPECT_EQ(ToHex(theirs), ToHex(c.expected)) << "the references disagree";
            EXPECT_EQ(ToHex(cv), ToHex(c.expectedChain)) << "the references disagree";
        }
        return c;
    }

    // All chains in one call, in place or each into a buffer of its own; every chain compared.
    void RunAndCompare(std::vector<Chain>& chains, bool inPlace)
    {
        std::vector<Bytes> outs;
        std::vector<Bytes> values;
        for (const Chain& c : chains) {
            outs.push_back(inPlace ? c.plain : Bytes(c.plain.size(), 0xA5));
            values.push_back(c.iv);
        }
        std::vector<CbcChain> spans;
        for (size_t i = 0; i < chains.size(); ++i) {
            spans.push_back({inPlace ? outs[i].data() : chains[i].plain.data(), outs[i].data(), chains[i].plain.size(),
                             values[i].data()});
        }
        Bytes ownChain(b);
        cipher->ReadIv(ownChain.data());
        cipher->EncryptCbcChains(spans);
        for (size_t i = 0; i < chains.size(); ++i) {
            SCOPED_TRACE("chain " + std::to_string(i) + " of " + std::to_string(chains.size()) + ", " +
                         std::to_string(chains[i].plain.size()) + " bytes");
            ASSERT_EQ(ToHex(outs[i]), ToHex(chains[i].expected));
            ASSERT_EQ(ToHex(values[i]), ToHex(chains[i].expectedChain));
        }
        Bytes after(b);
        cipher->ReadIv(after.data());
        EXPECT_EQ(ToHex(after), ToHex(ownChain)) << "the object's own chain moved";
    }

    std::unique_ptr<BlockCipher> cipher;
    std::unique_ptr<BlockCipher> reference;
    Bytes keyBytes;
    size_t b = 0;
};

// Chain counts around every width the kernels take at once (4, 8, 16, 32, 64 and 128 blocks) and past
// the most one call runs at once.
constexpr size_t ChainCounts[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 128, 129, 131};
// Lengths in blocks the unequal chains cycle through: empty, one block, a few, group borders.
constexpr size_t UnequalBlocks[] = {0, 1, 2, 3, 5, 8, 13, 17, 31, 64, 100};

TEST_P(MultiChainCbc, ChainsOfEqualAndUnequalLengthsMatchEachEncryptedAlone)
{
    std::mt19937 rng(20261217);
    for (const size_t keyLength : GetParam().keyBytes) {
        Key(RandomBytes(rng, keyLength));
        for (const size_t n : ChainCounts) {
            for (const bool equal : {true, false}) {
                SCOPED_TRACE(std::to_string(keyLength) + "-byte key, " + std::to_string(n) +
                             (equal ? " equal" : " unequal") + " chains");
                std::vector<Chain> chains;
                for (size_t i = 0; i < n; ++i) {
                    // Every run of unequal chains has one of thousands of blocks, and some end in a tail.
                    const size_t blocks = equal ? 40 : i == n / 2 ? 2000 + n : UnequalBlocks[(7 * i + n) % 11];
                    const size_t tail = equal || i % 3 != 1 ? 0 : 1 + i % (b - 1);
                    chains.push_back(MakeChain(rng, blocks, tail));
                }
                RunAndCompare(chains, n % 2 == 0);
                RunAndCompare(chains, n % 2 != 0);
            }
        }
    }
}

// A caller that runs files through a fixed number of lanes: each call runs every lane for the blocks
// the shortest still has (at most a chunk), a file's tail goes with its last blocks, and a finished
// file's lane goes to the next one. Each file's chaining value is the caller's, carried from call to
// call.
TEST_P(MultiChainCbc, FilesFedChunkByChunkThroughRefilledLanesMatchEachEncryptedAlone)
{
    std::mt19937 rng(20261218);
    Key(RandomBytes(rng, GetParam().keyBytes.back()));
    for (const size_t lanes : {size_t{3}, cipher->CbcChainLanes(), 2 * cipher->CbcChainLanes() + 1}) {
        SCOPED_TRACE(std::to_string(lanes) + " lanes");
        constexpr size_t ChunkBlocks = 37;
        std::vector<Chain> files;
        for (size_t i = 0; i < 3 * lanes + 2; ++i) {
            files.push_back(MakeChain(rng, rng() % 300, i % 4 == 3 ? 1 + rng() % (b - 1) : 0));
        }
        struct Lane {
            size_t file;
            size_t done;
            Bytes chain;
        };
        std::vector<Bytes> outs(files.size());
        std::deque<size_t> waiting;
        for (size_t i = 0; i < files.size(); ++i) {
            waiting.push_back(i);
        }
        std::vector<Lane> running;
        while (!waiting.empty() || !running.empty()) {
            while (running.size() < lanes && !waiting.empty()) {
                const size_t f = waiting.front();
                waiting.pop_front();
                outs[f].assign(files[f].plain.size(), 0);
                running.push_back({f, 0, files[f].iv});
            }
            size_t step = ChunkBlocks;
            for (const Lane& l : running) {
                step = std::min(step, (files[l.file].plain.size() - l.done) / b);
            }
            step = std::max<size_t>(step, 1);
            std::vector<CbcChain> spans;
            for (Lane& l : running) {
                const size_t left = files[l.file].plain.size() - l.done;
                const size_t count = left / b <= step ? left : step * b;
                spans.push_back(
                    {files[l.file].plain.data() + l.done, outs[l.file].data() + l.done, count, l.chain.data()});
                l.done += count;
            }
            cipher->EncryptCbcChains(spans);
            std::erase_if(running, [&](const Lane& l) {
                if (l.done < files[l.file].plain.size()) {
                    return false;
                }
                EXPECT_EQ(ToHex(l.chain), ToHex(files[l.file].expectedChain)) << "file " << l.file;
                return true;
            });
        }
        for (size_t i = 0; i < files.size(); ++i) {
            ASSERT_EQ(ToHex(outs[i]), ToHex(files[i].expected)) << "file " << i;
        }
    }
}

// The object's own CBC stream goes on across a multi-chain call as if there had been none.
TEST_P(MultiChainCbc, OwnChainRunsOnAcrossAMultiChainCall)
{
    std::mt19937 rng(20261219);
    Key(RandomBytes(rng, GetParam().keyBytes.back()));
    const Chain whole = MakeChain(rng, 50, 0);
    cipher->LoadIv(whole.iv.data());
    Bytes out(whole.plain.size());
    cipher->EncryptCbc(whole.plain.data(), out.data(), 20 * b);
    std::vector<Chain> others;
    for (size_t i = 0; i < 20; ++i) {
        others.push_back(MakeChain(rng, 30, 0));
    }
    RunAndCompare(others, true);
    cipher->EncryptCbc(whole.plain.data() + 20 * b, out.data() + 20 * b, 30 * b);
    EXPECT_EQ(ToHex(out), ToHex(whole.expected));
}

TEST_P(MultiChainCbc, RefusedBeforeTheKeyIsSet)
{
    Bytes data(8 * b);
    Bytes chain(b);
    const CbcChain one{data.data(), data.data(), data.size(), chain.data()};
    EXPECT_THROW(cipher->EncryptCbcChains({&one, 1}), BlockCipherError);
}

std::string RowName(const ::testing::TestParamInfo<KernelRow>& row)
{
    return row.param.name;
}

INSTANTIATE_TEST_SUITE_P(Kernels, MultiChainCbc, ::testing::ValuesIn(Rows), RowName);

} // namespace
} // namespace sealwick::test
