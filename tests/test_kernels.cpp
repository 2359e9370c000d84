// Every kernel of every cipher against the portable path: the independent-block hooks (ECB), CBC and
// counter mode over one table of lengths and tails, the published vectors in every lane, the chain
// carried across calls, a kernel picked after the key, the key schedule, and multi-chain CBC encryption.
// The portable path is held to Crypto++ on the same data wherever Crypto++ carries the cipher in the
// same form (not MARS, whose key schedule it revised: there the known answers hold the portable path).
// The rows come from each cipher's kernel table, so a new kernel is tested once it is listed there; a
// kernel the processor lacks is skipped. Last, what a new object takes on processors other than this one.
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
#include <cryptopp/modes.h>
#include <cryptopp/rc6.h>
#include <cryptopp/serpent.h>
#include <cryptopp/twofish.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

namespace sealwick::test {
namespace {

using PeerMaker = std::unique_ptr<CryptoPP::BlockCipher> (*)(const Bytes& key);

struct KernelCase {
    std::string name; // Cipher_kernel, the kernel as its table names it
    std::unique_ptr<BlockCipher> (*create)();
    std::function<bool(BlockCipher&)> select; // the row's kernel; false when the processor lacks it
    bool (*selectPortable)(BlockCipher&);     // every switch of the cipher on its portable kernel
    // The independent-block hooks, which no public mode hands an arbitrary run of blocks.
    void (*ecb)(BlockCipher& cipher, bool encrypting, uint8_t* data, size_t blocks);
    Bytes (*schedule)(const BlockCipher& cipher);
    PeerMaker peer; // null: no Crypto++ form of the cipher
    std::vector<size_t> keyBytes;
    std::string vectors; // the known-answer file in tests/data
};

// gtest names the row in failure messages by this rather than by its bytes.
void PrintTo(const KernelCase& row, std::ostream* os)
{
    *os << row.name;
}

// Equal bytes, or where they first differ: the runs go to megabytes, too long to print whole.
::testing::AssertionResult Same(const Bytes& actual, const Bytes& expected)
{
    if (actual == expected) {
        return ::testing::AssertionSuccess();
    }
    if (actual.size() != expected.size()) {
        return ::testing::AssertionFailure() << actual.size() << " bytes, expected " << expected.size();
    }
    const auto at =
        static_cast<size_t>(std::mismatch(actual.begin(), actual.end(), expected.begin()).first - actual.begin());
    const size_t end = std::min(actual.size(), at + 16);
    return ::testing::AssertionFailure() << "first difference at byte " << at << ": "
                                         << ToHex(actual.data() + at, end - at) << ", expected "
                                         << ToHex(expected.data() + at, end - at);
}

template <class P>
std::unique_ptr<CryptoPP::BlockCipher> Peer(const Bytes& key)
{
    return std::make_unique<typename P::Encryption>(key.data(), key.size());
}

// A 128-bit Triple DES key reuses its first half as the third key: two-key EDE.
std::unique_ptr<CryptoPP::BlockCipher> DesPeer(const Bytes& key)
{
    return key.size() == 16 ? Peer<CryptoPP::DES_EDE2>(key) : Peer<CryptoPP::DES_EDE3>(key);
}

// Reaches the protected hooks as a derived class may: through member pointers, which dispatch to the
// cipher's overrides like any virtual call.
template <class Base>
struct BlockHooks : Base {
    static constexpr auto Encrypt = &BlockHooks::EncryptBlocks;
    static constexpr auto Decrypt = &BlockHooks::DecryptBlocks;
};

template <class C>
void RunEcb(BlockCipher& cipher, bool encrypting, uint8_t* data, size_t blocks)
{
    using Base = std::conditional_t<C::ClassBlockSize == 64, BlockCipher64, BlockCipher128>;
    using Hooks = BlockHooks<Base>;
    (static_cast<Base&>(cipher).*(encrypting ? Hooks::Encrypt : Hooks::Decrypt))(data, data, blocks);
}

template <class C>
Bytes ScheduleOf(const BlockCipher& cipher)
{
    return dynamic_cast<const C&>(cipher).KeySchedule();
}

template <class C>
std::unique_ptr<BlockCipher> Create()
{
    return std::make_unique<C>();
}

template <class C>
bool SelectPortable(BlockCipher& cipher)
{
    C& c = dynamic_cast<C&>(cipher);
    if constexpr (std::is_same_v<C, Blowfish>) {
        return c.SelectKernel(BlowfishKernel::Portable) && c.SelectKernel(BlowfishChainKernel::Portable);
    } else {
        return c.SelectKernel(decltype(c.Kernel())::Portable);
    }
}

// Every row of the table of K, one of C's switches, with the cipher's other switches on their portable
// kernels; the portable row only for the switch of the wide kernels, where it stands for them all.
template <class C, class K>
void AddKernels(std::vector<KernelCase>& cases, const std::string& cipher, PeerMaker peer, std::vector<size_t> keyBytes,
                const std::string& vectors)
{
    const bool wide = std::is_same_v<K, decltype(std::declval<C>().Kernel())>;
    for (const KernelRow<K>& row : KernelChoice<K>::Kernels()) {
        if (!wide && row.kernel == K::Portable) {
            continue;
        }
        const auto select = [kernel = row.kernel](BlockCipher& object) {
            return SelectPortable<C>(object) && dynamic_cast<C&>(object).SelectKernel(kernel);
        };
        cases.push_back({cipher + "_" + std::string(row.name), &Create<C>, select, &SelectPortable<C>, &RunEcb<C>,
                         &ScheduleOf<C>, peer, keyBytes, vectors});
    }
}

std::vector<KernelCase> AllKernels()
{
    std::vector<KernelCase> cases;
    AddKernels<Blowfish, BlowfishKernel>(cases, "Blowfish", &Peer<CryptoPP::Blowfish>, {5, 16, 24, 56}, "blowfish.txt");
    AddKernels<Blowfish, BlowfishChainKernel>(cases, "Blowfish", &Peer<CryptoPP::Blowfish>, {5, 16, 24, 56},
                                              "blowfish.txt");
    AddKernels<Cast256, Cast256Kernel>(cases, "Cast256", &Peer<CryptoPP::CAST256>, {16, 24, 32}, "cast256.txt");
    AddKernels<Mars, MarsKernel>(cases, "Mars", nullptr, {16, 24, 32}, "mars.txt");
    AddKernels<Rc6, Rc6Kernel>(cases, "Rc6", &Peer<CryptoPP::RC6>, {16, 24, 32}, "rc6.txt");
    AddKernels<Rijndael, RijndaelKernel>(cases, "Rijndael", &Peer<CryptoPP::AES>, {16, 24, 32}, "rijndael.txt");
    AddKernels<Serpent, SerpentKernel>(cases, "Serpent", &Peer<CryptoPP::Serpent>, {16, 24, 32}, "serpent.txt");
    AddKernels<TripleDes, DesKernel>(cases, "TripleDes", &DesPeer, {16, 24}, "tdes.txt");
    AddKernels<Twofish, TwofishKernel>(cases, "Twofish", &Peer<CryptoPP::Twofish>, {16, 24, 32}, "twofish.txt");
    return cases;
}

// Lengths in blocks on, just short of and just past every group border of the kernels: the portable
// code's 2 and 4 blocks in flight, AES-NI's 8, a register's 4, 8, 12 or 16 blocks, two registers' 16
// and 32, the byte-sliced kernels' 64 (two groups at a time while they last) with the groups of 16 and
// 32 after them, 512-bit VAES's 32 and then 4; and longer runs past them. The longest (1 MiB and a bit
// of Blowfish) is there for the rarest carry of the byte-sliced additions, one that crosses two bytes
// of all ones: it turns up only every few hundred thousand additions.
constexpr size_t Lengths[] = {1,  2,  3,   4,   5,   7,   8,   9,   11,  12,  13,  15,  16,  17,   18,   23,    24,
                              31, 32, 33,  35,  36,  37,  45,  47,  48,  49,  63,  64,  65,  79,   80,   81,    95,
                              96, 97, 100, 127, 128, 129, 191, 192, 200, 255, 256, 257, 512, 1000, 1031, 131077};

// A tail of bytes short of a block after some of the lengths, by the tail rule of the CBC operations.
size_t TailAfter(size_t index, size_t b)
{
    return index % 3 == 1 ? 1 + index % (b - 1) : 0;
}

// Calls in blocks that end inside a group, on a group border and in the scalar rest, one row per kind
// of kernel they were made for: the byte-sliced groups of 64, Triple DES's 16 and 32, the lanes of 4 to
// 16 words, and the word kernels' groups up to 64.
const std::vector<size_t> CallRuns[] = {
    {5, 64, 1, 63, 65, 128, 70, 192, 131, 4},
    {5, 33, 1, 16, 17, 48, 30},
    {5, 33, 1, 17, 34},
    {5, 33, 1, 17, 34, 64, 3, 31, 100},
};

// One message's data and what the references make of it.
struct Message {
    Bytes iv;
    Bytes plain;
    Bytes expected;      // ciphertext, alone through the portable single-chain CBC
    Bytes expectedChain; // the chaining value that leaves behind
};

class CipherKernels : public ::testing::TestWithParam<KernelCase> {
protected:
    void SetUp() override
    {
        cipher = GetParam().create();
        if (!GetParam().select(*cipher)) {
            GTEST_SKIP() << "this processor lacks the instructions of " << GetParam().name;
        }
        reference = GetParam().create();
        ASSERT_TRUE(GetParam().selectPortable(*reference));
        b = static_cast<size_t>(cipher->BlockSize() / 8);
    }

    void Key(const Bytes& key)
    {
        keyBytes = key;
        cipher->Initialize(key.data(), static_cast<uint32_t>(8 * key.size()));
        reference->Initialize(key.data(), static_cast<uint32_t>(8 * key.size()));
    }

    // blocks whole blocks and tail bytes under a fresh IV, with both references' answers; Crypto++'s
    // single-block encryption makes the whole blocks' CBC and the tail by the tail rule of EncryptCbc
    // (the tail xored with the encrypted last ciphertext block).
    Message MakeMessage(std::mt19937& rng, size_t blocks, size_t tail)
    {
        Message m{RandomBytes(rng, b), RandomBytes(rng, b * blocks + tail), {}, {}};
        m.expected.resize(m.plain.size());
        m.expectedChain = m.iv;
        reference->LoadIv(m.iv.data());
        reference->EncryptCbc(m.plain.data(), m.expected.data(), m.plain.size());
        reference->ReadIv(m.expectedChain.data());
        if (GetParam().peer != nullptr) {
            const auto peer = GetParam().peer(keyBytes);
            Bytes cv = m.iv;
            Bytes theirs(m.plain.size());
            for (size_t i = 0; i < blocks; ++i) {
                for (size_t k = 0; k < b; ++k) {
                    cv[k] ^= m.plain[b * i + k];
                }
                peer->ProcessBlock(cv.data());
                std::copy(cv.begin(), cv.end(), theirs.begin() + static_cast<std::ptrdiff_t>(b * i));
            }
            if (tail > 0) {
                peer->ProcessBlock(cv.data());
                for (size_t k = 0; k < tail; ++k) {
                    theirs[b * blocks + k] = static_cast<uint8_t>(m.plain[b * blocks + k] ^ cv[k]);
                }
            }
            EXPECT_TRUE(Same(theirs, m.expected)) << "the references disagree";
            EXPECT_TRUE(Same(cv, m.expectedChain)) << "the references disagree";
        }
        return m;
    }

    // All chains in one multi-chain call, in place or each into a buffer of its own; every chain compared.
    void RunChainsAndCompare(std::vector<Message>& chains, bool inPlace)
    {
        std::vector<Bytes> outs;
        std::vector<Bytes> values;
        for (const Message& c : chains) {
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
            ASSERT_TRUE(Same(outs[i], chains[i].expected));
            ASSERT_TRUE(Same(values[i], chains[i].expectedChain));
        }
        Bytes after(b);
        cipher->ReadIv(after.data());
        EXPECT_TRUE(Same(after, ownChain)) << "the object's own chain moved";
    }

    std::unique_ptr<BlockCipher> cipher;
    std::unique_ptr<BlockCipher> reference;
    Bytes keyBytes;
    size_t b = 0;
};

// One object for every key: each Initialize has to replace what the kernel uses. Each operation in
// place and between two buffers, with the chaining value it leaves.
TEST_P(CipherKernels, CbcAndCtrMatchThePortablePath)
{
    std::mt19937 rng(20261215);
    for (const size_t keyLength : GetParam().keyBytes) {
        Key(RandomBytes(rng, keyLength));
        for (size_t i = 0; i < std::size(Lengths); ++i) {
            const size_t tail = TailAfter(i, b);
            SCOPED_TRACE(std::to_string(keyLength) + "-byte key, " + std::to_string(Lengths[i]) + " blocks and " +
                         std::to_string(tail) + " bytes");
            const Message m = MakeMessage(rng, Lengths[i], tail);
            Bytes expectedCtr(m.plain.size());
            reference->LoadIv(m.iv.data());
            reference->EncryptCtr(m.plain.data(), expectedCtr.data(), m.plain.size());
            if (GetParam().peer != nullptr) {
                const auto peer = GetParam().peer(keyBytes);
                Bytes theirs(m.plain.size());
                CryptoPP::CTR_Mode_ExternalCipher::Encryption(*peer, m.iv.data())
                    .ProcessData(theirs.data(), m.plain.data(), m.plain.size());
                ASSERT_TRUE(Same(theirs, expectedCtr)) << "the references disagree";
            }

            for (const bool inPlace : {true, false}) {
                SCOPED_TRACE(inPlace ? "in place" : "between two buffers");
                const auto run = [&](void (BlockCipher::*op)(const uint8_t*, uint8_t*, size_t), const Bytes& in) {
                    Bytes out = inPlace ? in : Bytes(in.size());
                    cipher->LoadIv(m.iv.data());
                    (cipher.get()->*op)(inPlace ? out.data() : in.data(), out.data(), in.size());
                    return out;
                };
                Bytes chain(b);
                ASSERT_TRUE(Same(run(&BlockCipher::EncryptCbc, m.plain), m.expected));
                cipher->ReadIv(chain.data());
                ASSERT_TRUE(Same(chain, m.expectedChain));
                ASSERT_TRUE(Same(run(&BlockCipher::DecryptCbc, m.expected), m.plain));
                cipher->ReadIv(chain.data());
                ASSERT_TRUE(Same(chain, m.expectedChain));
                ASSERT_TRUE(Same(run(&BlockCipher::EncryptCtr, m.plain), expectedCtr));
            }
        }
    }
}

TEST_P(CipherKernels, IndependentBlocksMatchThePortablePathInPlace)
{
    std::mt19937 rng(20261214);
    for (const size_t keyLength : GetParam().keyBytes) {
        Key(RandomBytes(rng, keyLength));
        const auto peer = GetParam().peer != nullptr ? GetParam().peer(keyBytes) : nullptr;
        for (const size_t blocks : Lengths) {
            SCOPED_TRACE(std::to_string(keyLength) + "-byte key, " + std::to_string(blocks) + " blocks");
            const Bytes plain = RandomBytes(rng, b * blocks);
            Bytes expected = plain;
            GetParam().ecb(*reference, true, expected.data(), blocks);
            if (peer != nullptr) {
                Bytes theirs(plain.size());
                peer->AdvancedProcessBlocks(plain.data(), nullptr, theirs.data(), plain.size(), 0);
                ASSERT_TRUE(Same(theirs, expected)) << "the references disagree";
            }
            Bytes buffer = plain;
            GetParam().ecb(*cipher, true, buffer.data(), blocks);
            ASSERT_TRUE(Same(buffer, expected));
            GetParam().ecb(*cipher, false, buffer.data(), blocks);
            ASSERT_TRUE(Same(buffer, plain));
        }
    }
}

// The same block in every position of the groups and their rest must give the vector's answer
// everywhere: encrypted and decrypted alone, and in CBC with every ciphertext block and the IV equal to
// the vector's cipher, where each block decrypts to plain xor cipher and encrypts back. The vectors'
// keys run from one byte up, some below Crypto++'s minimum.
TEST_P(CipherKernels, EveryPublishedVectorHoldsInEveryLane)
{
    constexpr size_t Blocks = 64 + 32 + 16 + 8 + 3;
    for (const Vector& v : LoadVectors(GetParam().vectors)) {
        SCOPED_TRACE("vector at line " + std::to_string(v.line));
        const Bytes key = v.Hex("key");
        const Bytes plain = v.Hex("plain");
        const Bytes expected = v.Hex("cipher");
        ASSERT_EQ(plain.size(), b);
        Bytes ciphers;
        Bytes plains;
        Bytes chained;
        for (size_t i = 0; i < Blocks; ++i) {
            ciphers.insert(ciphers.end(), expected.begin(), expected.end());
            plains.insert(plains.end(), plain.begin(), plain.end());
            for (size_t k = 0; k < b; ++k) {
                chained.push_back(static_cast<uint8_t>(plain[k] ^ expected[k]));
            }
        }
        cipher->Initialize(key.data(), static_cast<uint32_t>(8 * key.size()), expected.data());
        Bytes one(b);
        cipher->EncryptBlock(plain.data(), one.data());
        EXPECT_TRUE(Same(one, expected));
        cipher->DecryptBlock(expected.data(), one.data());
        EXPECT_TRUE(Same(one, plain));

        Bytes buffer = plains;
        GetParam().ecb(*cipher, true, buffer.data(), Blocks);
        EXPECT_TRUE(Same(buffer, ciphers));
        GetParam().ecb(*cipher, false, buffer.data(), Blocks);
        EXPECT_TRUE(Same(buffer, plains));

        buffer = ciphers;
        cipher->DecryptCbc(buffer.data(), buffer.data(), buffer.size());
        EXPECT_TRUE(Same(buffer, chained));
        cipher->Rewind();
        cipher->EncryptCbc(buffer.data(), buffer.data(), buffer.size());
        EXPECT_TRUE(Same(buffer, ciphers));
    }
}

// In place, decryption and encryption, the chain handed from call to call.
TEST_P(CipherKernels, CbcInSeveralCallsKeepsTheChain)
{
    std::mt19937 rng(20261216);
    Key(RandomBytes(rng, GetParam().keyBytes.back()));
    for (const std::vector<size_t>& calls : CallRuns) {
        size_t total = 0;
        for (const size_t blocks : calls) {
            total += blocks;
        }
        SCOPED_TRACE("calls of " + std::to_string(calls[1]) + ", " + std::to_string(calls[2]) + ", ...");
        const Message m = MakeMessage(rng, total, 0);
        Bytes decrypted = m.expected;
        Bytes encrypted = m.plain;
        cipher->LoadIv(m.iv.data());
        size_t done = 0;
        for (const size_t blocks : calls) {
            cipher->DecryptCbc(decrypted.data() + done, decrypted.data() + done, b * blocks);
            done += b * blocks;
        }
        ASSERT_EQ(done, m.plain.size());
        EXPECT_TRUE(Same(decrypted, m.plain));

        cipher->LoadIv(m.iv.data());
        done = 0;
        for (const size_t blocks : calls) {
            cipher->EncryptCbc(encrypted.data() + done, encrypted.data() + done, b * blocks);
            done += b * blocks;
        }
        EXPECT_TRUE(Same(encrypted, m.expected));
    }
}

// A kernel picked between calls runs on the key already set and continues the chain.
TEST_P(CipherKernels, KernelChosenAfterTheKeyTakesOverTheStream)
{
    std::mt19937 rng(20261217);
    Key(RandomBytes(rng, GetParam().keyBytes.back()));
    const Message m = MakeMessage(rng, 300, 0);
    const auto late = GetParam().create();
    ASSERT_TRUE(GetParam().selectPortable(*late));
    late->Initialize(keyBytes.data(), static_cast<uint32_t>(8 * keyBytes.size()), m.iv.data());
    Bytes buffer(m.plain.size());
    late->DecryptCbc(m.expected.data(), buffer.data(), b * 100);
    ASSERT_TRUE(GetParam().select(*late));
    late->DecryptCbc(m.expected.data() + b * 100, buffer.data() + b * 100, b * 200);
    EXPECT_TRUE(Same(buffer, m.plain));
}

// The kernels that set the key their own way (AES-NI) must give the portable schedule to the byte, for
// the row's key lengths and for sizes that are zero-filled or cut (160 and 200 bits, one byte).
TEST_P(CipherKernels, KeyScheduleEqualsThePortableOne)
{
    std::mt19937 rng(97);
    std::vector<uint32_t> sizes = {8, 160, 200};
    for (const size_t keyLength : GetParam().keyBytes) {
        sizes.push_back(static_cast<uint32_t>(8 * keyLength));
    }
    for (const uint32_t bits : sizes) {
        if (bits > static_cast<uint32_t>(cipher->MaxKeySize())) {
            continue;
        }
        for (int round = 0; round < 20; ++round) {
            SCOPED_TRACE(std::to_string(bits) + "-bit key " + std::to_string(round));
            const Bytes key = RandomBytes(rng, bits / 8);
            cipher->Initialize(key.data(), bits);
            reference->Initialize(key.data(), bits);
            EXPECT_TRUE(Same(GetParam().schedule(*cipher), GetParam().schedule(*reference)));
        }
    }
}

// Chain counts around every width the kernels take at once (4, 8, 16, 32, 64 and 128 blocks) and past
// the most one call runs at once.
constexpr size_t ChainCounts[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 128, 129, 131};
// Lengths in blocks the unequal chains cycle through: empty, one block, a few, group borders.
constexpr size_t UnequalBlocks[] = {0, 1, 2, 3, 5, 8, 13, 17, 31, 64, 100};

// Multi-chain CBC encryption: each chain must come out, bytes and chaining value, as if it had been
// encrypted alone, whatever the number of chains around it, their lengths and their tails.
TEST_P(CipherKernels, ChainsOfEqualAndUnequalLengthsMatchEachEncryptedAlone)
{
    std::mt19937 rng(20261217);
    for (const size_t keyLength : GetParam().keyBytes) {
        Key(RandomBytes(rng, keyLength));
        for (const size_t n : ChainCounts) {
            for (const bool equal : {true, false}) {
                SCOPED_TRACE(std::to_string(keyLength) + "-byte key, " + std::to_string(n) +
                             (equal ? " equal" : " unequal") + " chains");
                std::vector<Message> chains;
                for (size_t i = 0; i < n; ++i) {
                    // Every run of unequal chains has one of thousands of blocks, and some end in a tail.
                    const size_t blocks = equal ? 40 : i == n / 2 ? 2000 + n : UnequalBlocks[(7 * i + n) % 11];
                    chains.push_back(MakeMessage(rng, blocks, equal ? 0 : TailAfter(i, b)));
                }
                RunChainsAndCompare(chains, n % 2 == 0);
                RunChainsAndCompare(chains, n % 2 != 0);
            }
        }
    }
}

// A caller that runs files through a fixed number of lanes: each call runs every lane for the blocks
// the shortest still has (at most a chunk), a file's tail goes with its last blocks, and a finished
// file's lane goes to the next one. Each file's chaining value is the caller's, carried from call to
// call.
TEST_P(CipherKernels, FilesFedChunkByChunkThroughRefilledLanesMatchEachEncryptedAlone)
{
    std::mt19937 rng(20261218);
    Key(RandomBytes(rng, GetParam().keyBytes.back()));
    for (const size_t lanes : {size_t{3}, cipher->CbcChainLanes(), 2 * cipher->CbcChainLanes() + 1}) {
        SCOPED_TRACE(std::to_string(lanes) + " lanes");
        constexpr size_t ChunkBlocks = 37;
        std::vector<Message> files;
        for (size_t i = 0; i < 3 * lanes + 2; ++i) {
            files.push_back(MakeMessage(rng, rng() % 300, i % 4 == 3 ? 1 + rng() % (b - 1) : 0));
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
                EXPECT_TRUE(Same(l.chain, files[l.file].expectedChain)) << "file " << l.file;
                return true;
            });
        }
        for (size_t i = 0; i < files.size(); ++i) {
            ASSERT_TRUE(Same(outs[i], files[i].expected)) << "file " << i;
        }
    }
}

// The object's own CBC stream goes on across a multi-chain call as if there had been none.
TEST_P(CipherKernels, OwnChainRunsOnAcrossAMultiChainCall)
{
    std::mt19937 rng(20261219);
    Key(RandomBytes(rng, GetParam().keyBytes.back()));
    const Message whole = MakeMessage(rng, 50, 0);
    cipher->LoadIv(whole.iv.data());
    Bytes out(whole.plain.size());
    cipher->EncryptCbc(whole.plain.data(), out.data(), 20 * b);
    std::vector<Message> others;
    for (size_t i = 0; i < 20; ++i) {
        others.push_back(MakeMessage(rng, 30, 0));
    }
    RunChainsAndCompare(others, true);
    cipher->EncryptCbc(whole.plain.data() + 20 * b, out.data() + 20 * b, 30 * b);
    EXPECT_TRUE(Same(out, whole.expected));
}

TEST_P(CipherKernels, MultiChainRefusedBeforeTheKeyIsSet)
{
    Bytes data(8 * b);
    Bytes chain(b);
    const CbcChain one{data.data(), data.data(), data.size(), chain.data()};
    EXPECT_THROW(cipher->EncryptCbcChains({&one, 1}), BlockCipherError);
}

std::string RowName(const ::testing::TestParamInfo<KernelCase>& row)
{
    return row.param.name;
}

INSTANTIATE_TEST_SUITE_P(Kernels, CipherKernels, ::testing::ValuesIn(AllKernels()), RowName);

// ---------------------------------------------------------------------------------------------
// What a new object takes on processors other than this one. Each kernel asks for what it needs, so a
// path that pays on its own (Blowfish's bextr, on AMD's cores with and without AVX-512) is taken
// whatever the wide kernels, and a kernel is passed over when one of its needs is missing.

struct Processor {
    const char* name;
    CpuFeatures cpu;
    std::string_view blowfish;
    std::string_view blowfishChain;
    std::string_view twofish;
    std::string_view rijndael;
    std::string_view serpent;
};

// clang-format off
const Processor Processors[] = {
    {"NotX86", {}, "portable", "portable", "portable", "portable", "portable"},
    {"IntelSkylakeX", {.sse2 = true, .bmi1 = true, .aesNi = true, .avx2 = true, .avx512f = true, .avx512bw = true},
     "portable", "portable", "avx512", "aesni", "avx512"},
    // VBMI without GFNI: Blowfish's byte permutes, but not Twofish's.
    {"IntelCannonLake", {.sse2 = true, .bmi1 = true, .aesNi = true, .avx2 = true, .avx512f = true, .avx512bw = true,
                         .avx512vbmi = true},
     "avx512vbmi", "portable", "avx512", "aesni", "avx512"},
    {"IntelIceLake", {.sse2 = true, .bmi1 = true, .aesNi = true, .avx2 = true, .avx512f = true, .avx512bw = true,
                      .avx512vbmi = true, .gfni = true, .vaes = true},
     "avx512vbmi", "portable", "avx512vbmi", "vaes512", "avx512"},
    {"AmdZen3", {.sse2 = true, .bmi1 = true, .fastBextr = true, .aesNi = true, .avx2 = true, .vaes = true},
     "portable", "bextr", "avx2", "vaes256", "avx2"},
    {"AmdZen4", {.sse2 = true, .bmi1 = true, .fastBextr = true, .aesNi = true, .avx2 = true, .avx512f = true,
                 .avx512bw = true, .avx512vbmi = true, .gfni = true, .vaes = true},
     "avx512vbmi", "bextr", "avx512vbmi", "vaes512", "avx512"},
};
// clang-format on

template <class K>
std::string_view BestFor(const CpuFeatures& cpu)
{
    const K best = KernelChoice<K>::BestKernelFor(cpu);
    for (const KernelRow<K>& row : KernelChoice<K>::Kernels()) {
        if (row.kernel == best) {
            return row.name;
        }
    }
    return "none";
}

TEST(KernelChoice, EachKernelIsTakenWhereItRunsAndPays)
{
    for (const Processor& p : Processors) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(BestFor<BlowfishKernel>(p.cpu), p.blowfish);
        EXPECT_EQ(BestFor<BlowfishChainKernel>(p.cpu), p.blowfishChain);
        EXPECT_EQ(BestFor<TwofishKernel>(p.cpu), p.twofish);
        EXPECT_EQ(BestFor<RijndaelKernel>(p.cpu), p.rijndael);
        EXPECT_EQ(BestFor<SerpentKernel>(p.cpu), p.serpent);
    }
}

// bextr runs wherever BMI1 is, so the kernel suite runs it on Intel's processors too, where a new
// object does not take it.
TEST(KernelChoice, AKernelThatDoesNotPayCanStillBeForced)
{
    if (!Cpu().bmi1) {
        GTEST_SKIP() << "this processor lacks BMI1";
    }
    Blowfish cipher;
    EXPECT_TRUE(cipher.SelectKernel(BlowfishChainKernel::Bextr));
    EXPECT_EQ(cipher.ChainKernel(), BlowfishChainKernel::Bextr);
    EXPECT_EQ(Blowfish().ChainKernel(), Cpu().fastBextr ? BlowfishChainKernel::Bextr : BlowfishChainKernel::Portable);
}

} // namespace
} // namespace sealwick::test
