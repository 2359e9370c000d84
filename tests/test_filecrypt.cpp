// The encrypted file format and the file procedures: the bytes they write, checked against an
// independent computation with Crypto++ and against committed files; round trips at the chunk and
// block edges; and what every failure leaves on disk.
#include "detect.h"
#include "filecrypt.h"
#include "output_file.h"
#include "registry.h"
#include "temp_dir.h"
#include "vector_file.h"

#include <cryptopp/blowfish.h>
#include <cryptopp/cast.h>
#include <cryptopp/des.h>
#include <cryptopp/rc6.h>
#include <cryptopp/rijndael.h>
#include <cryptopp/serpent.h>
#include <cryptopp/sha.h>
#include <cryptopp/twofish.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace sealwick::test {
namespace {

namespace fs = std::filesystem;

// The committed files under files/ were encrypted with this phrase, so changing it makes
// CommittedFilesStillMatch fail for every algorithm. It is also the default of the fixture's
// Encrypt and Decrypt.
constexpr std::string_view Passphrase = "correct horse battery staple";

std::unique_ptr<BlockCipher> Create(std::string_view algorithm)
{
    // A name the registry does not know gives a null pointer instead of a failure, so a caller
    // must check before it dereferences. The format tests do so with ASSERT_NE, and the Twofish
    // step of the wrong-algorithm test is skipped.
    const AlgorithmEntry* entry = FindAlgorithm(algorithm);
    return entry != nullptr ? entry->create() : nullptr;
}

// Crypto++'s block encryption for each algorithm it shares with us, keyed as the file procedures
// key ours: with the KeyBlock, or its first 24 bytes for Triple DES.
std::unique_ptr<CryptoPP::BlockTransformation> Peer(std::string_view algorithm, const uint8_t* key)
{
    // The caller's buffer must hold 32 readable bytes. Each cipher gets the whole KeyBlock as a
    // 256-bit key, whatever its block size, which ReferenceFile asks of the object returned.
    if (algorithm == "Blowfish") {
        return std::make_unique<CryptoPP::Blowfish::Encryption>(key, 32);
    }
    if (algorithm == "Twofish") {
        return std::make_unique<CryptoPP::Twofish::Encryption>(key, 32);
    }
    if (algorithm == "Rijndael") {
        return std::make_unique<CryptoPP::Rijndael::Encryption>(key, 32);
    }
    if (algorithm == "Serpent") {
        return std::make_unique<CryptoPP::Serpent::Encryption>(key, 32);
    }
    if (algorithm == "RC6") {
        return std::make_unique<CryptoPP::RC6::Encryption>(key, 32);
    }
    if (algorithm == "Cast256") {
        return std::make_unique<CryptoPP::CAST256::Encryption>(key, 32);
    }
    // 24 of the 32 bytes make three DES keys of 8 bytes. The digest fills the first 20, so the
    // third key is its last four bytes followed by four bytes of FF.
    if (algorithm == "3DES") {
        return std::make_unique<CryptoPP::DES_EDE3::Encryption>(key, 24);
    }
    // Mars ends up here: it is in the suite's list but has no branch above. Its files are then
    // checked for size, round trip and the committed bytes, not against Crypto++. ReferenceFile
    // uses the result unchecked, so it must not be called for such an algorithm.
    return nullptr;
}

// The encrypted file computed from its definition: KeyBlock = SHA-1(pass phrase) || 12 x FF;
// iv = E(0); CheckBlock = CBC of the KeyBlock from iv; body = CBC of the plain text from iv again,
// a last partial block XORed with E(last ciphertext block).
Bytes ReferenceFile(std::string_view algorithm, std::string_view passphrase, const Bytes& plain)
{
    // Filling all 32 bytes with FF first and then letting the 20-byte digest overwrite the front
    // leaves exactly the 12 trailing FF bytes of the KeyBlock.
    Bytes keyBlock(32, 0xFF);
    CryptoPP::SHA1().CalculateDigest(keyBlock.data(), reinterpret_cast<const uint8_t*>(passphrase.data()),
                                     passphrase.size());
    const auto e = Peer(algorithm, keyBlock.data());
    const size_t b = e->BlockSize();
    // ProcessBlock with one argument encrypts in place, so the zero block becomes E(0). The IV
    // therefore depends on the key alone, and nothing about it has to be stored in the file.
    Bytes iv(b, 0);
    e->ProcessBlock(iv.data());

    const auto cbc = [&](const Bytes& in) {
        Bytes out(in.size());
        // The chain is a fresh copy of the IV on each call. That is what makes the body start
        // again from the IV instead of carrying on from the CheckBlock's last block.
        Bytes chain = iv;
        size_t i = 0;
        // Whole blocks only; i is left at the start of the partial block. With 8-byte blocks and
        // 13 bytes of input, one pass handles bytes 0 to 7 and i ends at 8, leaving five bytes for
        // the step below.
        for (; i + b <= in.size(); i += b) {
            for (size_t k = 0; k < b; ++k) {
                chain[k] ^= in[i + k];
            }
            e->ProcessBlock(chain.data());
            std::copy(chain.begin(), chain.end(), out.begin() + static_cast<long>(i));
        }
        // The chain now holds the last ciphertext block, or still the IV when the input is shorter
        // than one block, so three bytes of input are XORed with E(IV). When the length is a whole
        // number of blocks this result goes unused, because the loop below has nothing left to do.
        e->ProcessBlock(chain.data());
        for (size_t k = 0; i + k < in.size(); ++k) {
            out[i + k] = static_cast<uint8_t>(in[i + k] ^ chain[k]);
        }
        return out;
    };
    // The KeyBlock's 32 bytes are whole blocks for ciphers of 8 and of 16 bytes, so the CheckBlock
    // never has a partial block. The body keeps the plain text's length, which makes the file n +
    // 32 bytes.
    Bytes file = cbc(keyBlock);
    const Bytes body = cbc(plain);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// The tests run file after file into the same few names, so an output is written over.
class FileCrypt : public ::testing::Test {
protected:
    // Both helpers go through the fixture's one Blowfish object and replace an existing output. A
    // test about the rules for existing files has to call EncryptFile or DecryptFile itself with
    // its own OutputRules. A run can also end by throwing FileIoError instead of returning a
    // result.
    FileCryptResult Encrypt(const std::string& in, const std::string& out, std::string_view pass = Passphrase,
                            const ProgressCallback& progress = {})
    {
        return EncryptFile(in, out, pass, *blowfish, Replace, progress);
    }
    FileCryptResult Decrypt(const std::string& in, const std::string& out, std::string_view pass = Passphrase,
                            const ProgressCallback& progress = {})
    {
        return DecryptFile(in, out, pass, *blowfish, Replace, progress);
    }

    static constexpr OutputRules Replace{.replace = true};
    TempDir dir;
    std::unique_ptr<BlockCipher> blowfish = Create("Blowfish");
};

// --- The format ---------------------------------------------------------------------------------

class FileFormat : public FileCrypt, public ::testing::WithParamInterface<std::string> {};

TEST_P(FileFormat, MatchesTheIndependentComputation)
{
    const auto cipher = Create(GetParam());
    ASSERT_NE(cipher, nullptr) << GetParam() << " is not registered";
    // Our BlockSize is divided by 8 to get bytes, while ReferenceFile uses the one of Crypto++ as
    // bytes directly; mixing the two up would shift all the edge lengths below.
    const size_t b = static_cast<size_t>(cipher->BlockSize() / 8);
    // The lengths sit around the places where the partial-block step starts or stops. For 8-byte
    // blocks b - 1, b and b + 1 are 7, 8 and 9. 8192 is whole blocks for either block size, 8191
    // ends in a partial block of 7 or 15 bytes, and 8193 in one of a single byte. Zero gives a
    // file that is the CheckBlock and nothing more.
    for (const size_t n : {size_t{0}, size_t{1}, b - 1, b, b + 1, size_t{8191}, size_t{8192}, size_t{8193}}) {
        SCOPED_TRACE(n);
        const Bytes plain = Pattern(n, static_cast<uint32_t>(n));
        WriteFile(dir / "plain", plain);
        // Each length writes over the files of the one before.
        const OutputRules replace{.replace = true};
        ASSERT_EQ(EncryptFile(dir / "plain", dir / "plain.DPc", Passphrase, *cipher, replace), FileCryptResult::frDone);
        EXPECT_FALSE(cipher->Initialized()); // wiped after the run
        const Bytes encrypted = ReadFile(dir / "plain.DPc");
        ASSERT_EQ(encrypted.size(), n + 32);
        // The key does not matter here, since the question is just whether Crypto++ has this
        // algorithm. The temporary buffer lives until the condition has been evaluated, which is
        // long enough for the key set-up.
        if (Peer(GetParam(), Bytes(32).data()) != nullptr) {
            EXPECT_EQ(ToHex(encrypted), ToHex(ReferenceFile(GetParam(), Passphrase, plain)));
        }
        ASSERT_EQ(DecryptFile(dir / "plain.DPc", dir / "back", Passphrase, *cipher, replace), FileCryptResult::frDone);
        EXPECT_EQ(ReadFile(dir / "back"), plain);
    }
}

// Committed files pin the format: whatever changes in the code, these must still decrypt and
// encrypt to the same bytes.
TEST_P(FileFormat, CommittedFilesStillMatch)
{
    const auto cipher = Create(GetParam());
    const std::string name = "files/" + GetParam() + ".DPc";
    ASSERT_NE(cipher, nullptr) << GetParam() << " is not registered";
    ASSERT_TRUE(fs::exists(DataPath(name))) << "no committed file " << name;
    // These arguments must stay as they are, because the committed files hold this very pattern.
    // 1000 bytes are 125 whole blocks of 8, but 62 blocks of 16 and 8 bytes over, so the ciphers
    // with 16-byte blocks also have their partial block pinned.
    const Bytes plain = Pattern(1000, 7);
    ASSERT_EQ(DecryptFile(DataPath(name), dir / "plain", Passphrase, *cipher, OutputRules{}), FileCryptResult::frDone);
    EXPECT_EQ(ReadFile(dir / "plain"), plain);
    ASSERT_EQ(EncryptFile(dir / "plain", dir / "again.DPc", Passphrase, *cipher, OutputRules{}),
              FileCryptResult::frDone);
    // Encrypting what was just decrypted must give back the committed bytes. This is possible
    // because the format takes in nothing random: the same pass phrase, algorithm and plain text
    // yield the same file.
    EXPECT_EQ(ReadFile(dir / "again.DPc"), ReadFile(DataPath(name)));
}

// Each string serves as the registry name and as the name of the committed file, so adding an
// algorithm here also needs its .DPc file under files/. The last argument puts an A before the
// test's name, which turns 3DES into A3DES.
INSTANTIATE_TEST_SUITE_P(Algorithms, FileFormat,
                         ::testing::Values("Blowfish", "Twofish", "Rijndael", "Serpent", "RC6", "Mars", "Cast256",
                                           "3DES"),
                         [](const auto& row) { return "A" + row.param; });

// Sets how many threads a file procedure may use for as long as it lives.
class FileThreadsFor {
public:
    // The setting belongs to the whole process and not to one call, so it has to be undone before
    // the next test. Tying that to a scope also covers a failed ASSERT, which returns early. The
    // destructor sets 0 and not the value found before, so two of these must not be nested.
    explicit FileThreadsFor(unsigned threads) { SetFileThreads(threads); }
    FileThreadsFor(const FileThreadsFor&) = delete;
    FileThreadsFor& operator=(const FileThreadsFor&) = delete;
    ~FileThreadsFor() { SetFileThreads(0); }
};

// With one thread the run reads, computes and writes in its own smaller chunks; with two, helpers
// read and write and decryption computes on two threads. Both must write the same bytes.
TEST_F(FileCrypt, RoundTripsAcrossChunkBoundaries)
{
    constexpr size_t KiB = size_t{1} << 10;
    constexpr size_t MiB = size_t{1} << 20;
    for (const unsigned threads : {1U, 2U}) {
        const FileThreadsFor budget(threads);
        // 256 KiB and 1 MiB are each tried one byte short, exact and one byte over, since a chunk
        // edge is where the chaining value must be handed on. 2 MiB + 13 ends, after whole chunks,
        // in one 8-byte Blowfish block and five bytes.
        for (const size_t n : {256 * KiB - 1, 256 * KiB, 256 * KiB + 1, MiB - 1, MiB, MiB + 1, 2 * MiB + 13}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(n) + " bytes");
            const Bytes plain = Pattern(n, 3);
            WriteFile(dir / "big", plain);
            ASSERT_EQ(Encrypt(dir / "big", dir / "big.DPc"), FileCryptResult::frDone);
            // A round trip alone would pass if encryption and decryption made the same mistake at
            // a chunk edge, so the encrypted bytes are compared with the reference first.
            ASSERT_EQ(ReadFile(dir / "big.DPc"), ReferenceFile("Blowfish", Passphrase, plain));
            ASSERT_EQ(Decrypt(dir / "big.DPc", dir / "big.out"), FileCryptResult::frDone);
            EXPECT_EQ(ReadFile(dir / "big.out"), plain);
        }
    }
}

// One key set-up serves a whole run of files: each file must start again from the key's IV, also
// after a file of several chunks, whose decryption loads every chunk's chaining value as the IV.
TEST_F(FileCrypt, OneKeyedCipherServesFileAfterFile)
{
    constexpr size_t MiB = size_t{1} << 20;
    const FileThreadsFor budget(2);
    // One cipher with 8-byte blocks and one with 16-byte blocks.
    for (const std::string algorithm : {"Blowfish", "Rijndael"}) {
        SCOPED_TRACE(algorithm);
        const auto cipher = Create(algorithm);
        // The cipher is declared first and so outlives the KeyedCipher that was built on it. Every
        // file below is run through this one object, with no pass phrase given again.
        KeyedCipher keyed(*cipher, Passphrase);
        const OutputRules replace{.replace = true};
        // The order matters: the file of several chunks comes second, so that the empty file and
        // the 17-byte one run after it. A chaining value left behind as the IV would show in their
        // bytes, since ReferenceFile starts from a new IV each time.
        for (const size_t n : {size_t{100}, 3 * MiB + 5, size_t{0}, size_t{17}}) {
            SCOPED_TRACE(n);
            const Bytes plain = Pattern(n, static_cast<uint32_t>(n));
            WriteFile(dir / "plain", plain);
            ASSERT_EQ(EncryptFile(dir / "plain", dir / "plain.DPc", keyed, replace), FileCryptResult::frDone);
            ASSERT_EQ(ReadFile(dir / "plain.DPc"), ReferenceFile(algorithm, Passphrase, plain));
            ASSERT_EQ(DecryptFile(dir / "plain.DPc", dir / "back", keyed, replace), FileCryptResult::frDone);
            EXPECT_EQ(ReadFile(dir / "back"), plain);
            EXPECT_TRUE(cipher->Initialized()) << "kept keyed for the next file";
        }
        // A foreign file in the same series must be refused by its CheckBlock and leave no output,
        // just as when the pass phrase itself is handed in.
        WriteFile(dir / "other.DPc", ReferenceFile(algorithm, "another pass phrase", Pattern(50)));
        EXPECT_EQ(DecryptFile(dir / "other.DPc", dir / "other", keyed, replace), FileCryptResult::frIncorrectPass);
        EXPECT_FALSE(fs::exists(dir / "other"));
    }
}

size_t ThreadsOfThisProcess()
{
    // On Linux /proc/self/task holds one folder per thread of the process, and the directory
    // iterator leaves out "." and "..", so the number of entries is the number of threads at this
    // moment.
    return static_cast<size_t>(std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator()));
}

// A file that fits one chunk, or a run given one thread, starts no helper: on a small file starting
// them costs more than the work, and several files at once would have more threads than cores.
TEST_F(FileCrypt, HelperThreadsOnlyForSeveralChunksAndASpareCore)
{
    constexpr size_t MiB = size_t{1} << 20;
    struct Case {
        size_t bytes;
        unsigned threads;
        bool helpers;
    };
    // clang-format off
    const Case cases[] = {
        {1000,        0, false},
        {MiB,         2, false},
        {3 * MiB,     1, false},
        {3 * MiB,     2, true},
    };
    // clang-format on
    const size_t alone = ThreadsOfThisProcess();
    // Helpers need both more than one chunk and more than one thread: 3 MiB with one thread and 1
    // MiB with two start none, 3 MiB with two does. The 1000-byte row passes 0, the value
    // FileThreadsFor leaves behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bytes) + " bytes, " + std::to_string(c.threads) + " threads");
        const FileThreadsFor budget(c.threads);
        WriteFile(dir / "plain", Pattern(c.bytes));
        size_t most = 0;
        // The count is taken inside the progress callback because that runs while the file is
        // being worked on; after the call returns, the helpers are gone. The highest count seen is
        // kept and compared with the count before the runs.
        const ProgressCallback count = [&most](uint64_t, uint64_t) {
            most = std::max(most, ThreadsOfThisProcess());
            return true;
        };
        ASSERT_EQ(Encrypt(dir / "plain", dir / "plain.DPc", Passphrase, count), FileCryptResult::frDone);
        EXPECT_EQ(most > alone, c.helpers) << "encrypting";
        // Set back so that helpers seen while encrypting cannot count for the decryption.
        most = 0;
        ASSERT_EQ(Decrypt(dir / "plain.DPc", dir / "back", Passphrase, count), FileCryptResult::frDone);
        EXPECT_EQ(most > alone, c.helpers) << "decrypting";
    }
}

TEST_F(FileCrypt, SamePassphraseGivesTheSameCheckBlock)
{
    WriteFile(dir / "a", Pattern(100, 1));
    WriteFile(dir / "b", Pattern(300, 2));
    ASSERT_EQ(Encrypt(dir / "a", dir / "a.DPc"), FileCryptResult::frDone);
    ASSERT_EQ(Encrypt(dir / "b", dir / "b.DPc"), FileCryptResult::frDone);
    const Bytes a = ReadFile(dir / "a.DPc");
    const Bytes b = ReadFile(dir / "b.DPc");
    // The first 32 bytes are the KeyBlock encrypted from E(0), and neither the contents nor the
    // length of the file goes into them. Files of 100 and 300 bytes therefore begin alike under
    // one pass phrase and algorithm.
    EXPECT_TRUE(std::equal(a.begin(), a.begin() + 32, b.begin()));
    // Pass phrases count byte for byte: another letter case is another key.
    ASSERT_EQ(Encrypt(dir / "a", dir / "c.DPc", "Correct horse battery staple"), FileCryptResult::frDone);
    EXPECT_FALSE(std::equal(a.begin(), a.begin() + 32, ReadFile(dir / "c.DPc").begin()));
}

TEST_F(FileCrypt, KeyBlockIsTheDigestThenOnes)
{
    const KeyBlock k = DeriveKeyBlock("abc");
    // The digest of "abc" is the well-known SHA-1 example: 20 bytes, or 40 hex digits. The 12
    // bytes of FF add 24 times the letter F, for 64 digits in all.
    EXPECT_EQ(ToHex(k.data(), k.size()), "A9993E364706816ABA3E25717850C26C9CD0D89D" + std::string(24, 'F'));
}

// --- What failures leave on disk ----------------------------------------------------------------

TEST_F(FileCrypt, WrongPassphraseOrAlgorithmTouchesNothing)
{
    WriteFile(dir / "plain", Pattern(5000));
    ASSERT_EQ(Encrypt(dir / "plain", dir / "plain.DPc"), FileCryptResult::frDone);
    const Bytes precious = Pattern(77, 9);
    WriteFile(dir / "existing", precious);
    const auto before = dir.Names();

    // The fixture allows replacing, so it is not the rule for existing files that protects this
    // one: the CheckBlock has to be compared before the output is touched.
    EXPECT_EQ(Decrypt(dir / "plain.DPc", dir / "existing", "wrong"), FileCryptResult::frIncorrectPass);
    EXPECT_EQ(Decrypt(dir / "plain.DPc", dir / "absent", "wrong"), FileCryptResult::frIncorrectPass);
    EXPECT_FALSE(blowfish->Initialized());
    // A different algorithm gives the same answer as a different pass phrase, because either way
    // the CheckBlock does not match and the file does not say which algorithm made it.
    if (const auto other = Create("Twofish")) {
        EXPECT_EQ(DecryptFile(dir / "plain.DPc", dir / "absent", Passphrase, *other, OutputRules{}),
                  FileCryptResult::frIncorrectPass);
    }
    EXPECT_EQ(ReadFile(dir / "existing"), precious);
    EXPECT_EQ(dir.Names(), before);
}

TEST_F(FileCrypt, ShortInputIsNotAnEncryptedFile)
{
    const Bytes precious = Pattern(10);
    WriteFile(dir / "existing", precious);
    // Anything below the 32 bytes of the CheckBlock cannot be judged by pass phrase, hence a
    // result of its own. 31 is the longest such input; 32 bytes are already valid as the
    // encryption of an empty file.
    for (const size_t n : {0, 1, 31}) {
        WriteFile(dir / "short", Pattern(n));
        const auto before = dir.Names();
        EXPECT_EQ(Decrypt(dir / "short", dir / "existing"), FileCryptResult::frNotEncrypted) << n;
        EXPECT_EQ(Decrypt(dir / "short", dir / "new"), FileCryptResult::frNotEncrypted) << n;
        EXPECT_EQ(dir.Names(), before);
    }
    EXPECT_EQ(ReadFile(dir / "existing"), precious);
}

TEST_F(FileCrypt, SameFileIsRefusedInEveryForm)
{
    const Bytes plain = Pattern(4000);
    WriteFile(dir / "f", plain);
    fs::create_symlink(dir / "f", dir / "link");
    fs::create_hard_link(dir / "f", dir / "hard");
    const std::string cwd = fs::current_path().string();
    // The relative names in the list resolve against the current folder, which the whole process
    // shares. It is set back before the last checks, so that later tests start where this one did.
    fs::current_path(dir.Path());
    // "hard" and "f" are one inode under two unrelated names, so comparing paths, even with links
    // resolved, would miss that pair. The fixture's rules allow replacing, and the refusal must
    // come all the same, since the run would otherwise write over its own input.
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {dir / "f", dir / "f"},    {"f", dir / "f"},    {"./f", dir / "sub/../f"},
        {dir / "f", dir / "link"}, {dir / "link", "f"}, {dir / "hard", dir / "f"},
    };
    // The pair with "sub/../f" needs this folder: the system looks up "sub" before it steps back
    // out of it, and without the folder the name would not lead to f. The list above holds strings
    // only, so creating it here is early enough.
    fs::create_directory(dir / "sub");
    for (const auto& [in, out] : pairs) {
        SCOPED_TRACE(in + " / " + out);
        EXPECT_EQ(Encrypt(in, out), FileCryptResult::frSameFile);
        EXPECT_EQ(Decrypt(in, out), FileCryptResult::frSameFile);
    }
    fs::current_path(cwd);
    EXPECT_EQ(ReadFile(dir / "f"), plain);
    EXPECT_EQ(dir.Names(), (std::set<std::string>{"f", "hard", "link", "sub"}));
}

TEST_F(FileCrypt, UnopenableInputAndUncreatableOutput)
{
    WriteFile(dir / "plain", Pattern(10));
    fs::create_directory(dir / "folder");
    EXPECT_EQ(Encrypt(dir / "missing", dir / "out"), FileCryptResult::frUnableOpen);
    // errno has to be checked straight after the call, because any later library call may change
    // it. The run's own clean-up must keep it as well.
    EXPECT_EQ(errno, ENOENT) << "the cause is kept for the message";
    // On Linux, opening a folder for reading succeeds, so a failed open is not enough to catch
    // this input.
    EXPECT_EQ(Encrypt(dir / "folder", dir / "out"), FileCryptResult::frUnableOpen);
    EXPECT_EQ(Decrypt(dir / "missing", dir / "out"), FileCryptResult::frUnableOpen);
    EXPECT_EQ(Encrypt(dir / "plain", dir / "no/such/folder/out"), FileCryptResult::frUnableOut);
    EXPECT_EQ(errno, ENOENT);
    // Something that exists but is no regular file gets its own result, apart from the frUnableOut
    // of an output whose parent folder is missing.
    EXPECT_EQ(Encrypt(dir / "plain", dir / "folder"), FileCryptResult::frOutputNotFile);
    EXPECT_FALSE(blowfish->Initialized());
    EXPECT_EQ(dir.Names(), (std::set<std::string>{"plain", "folder"}));
}

TEST_F(FileCrypt, CancelLeavesNothingBehind)
{
    // 5 MiB are several chunks, so when the first report comes there is work left to cancel.
    WriteFile(dir / "big", Pattern(5 << 20));
    ASSERT_EQ(Encrypt(dir / "big", dir / "big.DPc"), FileCryptResult::frDone);
    const Bytes precious = Pattern(5);
    WriteFile(dir / "target", precious);
    const auto before = dir.Names();
    // Decryption with two threads computes on both; a cancel must stop both. Progress is reported
    // only from the calling thread, and on a busy machine the other thread may take every chunk
    // before it reports; so the cancel comes with the first report, whenever that is.
    for (const unsigned threads : {1U, 2U}) {
        const FileThreadsFor budget(threads);
        for (const bool encrypting : {true, false}) {
            SCOPED_TRACE(std::string(encrypting ? "encrypt, " : "decrypt, ") + std::to_string(threads) + " threads");
            int calls = 0;
            const ProgressCallback cancelFirst = [&calls](uint64_t, uint64_t) {
                ++calls;
                return false;
            };
            const auto result = encrypting ? Encrypt(dir / "big", dir / "target", Passphrase, cancelFirst)
                                           : Decrypt(dir / "big.DPc", dir / "target", Passphrase, cancelFirst);
            EXPECT_EQ(result, FileCryptResult::frCancelled);
            // After the callback has returned false it must not be called again, neither for
            // chunks under way nor for a final report.
            EXPECT_EQ(calls, 1);
            EXPECT_FALSE(blowfish->Initialized());
            // The existing target still has its old bytes although the rules allow replacing it: a
            // cancelled run may not have started to write over it.
            EXPECT_EQ(ReadFile(dir / "target"), precious);
            EXPECT_EQ(dir.Names(), before);
        }
    }
}

TEST_F(FileCrypt, ProgressReachesTheTotal)
{
    WriteFile(dir / "plain", Pattern((2 << 20) + 5));
    uint64_t lastDone = 0;
    uint64_t lastTotal = 0;
    const ProgressCallback record = [&](uint64_t done, uint64_t total) {
        // Reports may repeat a value but never go back, also when several threads work on the
        // file.
        EXPECT_GE(done, lastDone);
        lastDone = done;
        lastTotal = total;
        return true;
    };
    ASSERT_EQ(Encrypt(dir / "plain", dir / "plain.DPc", Passphrase, record), FileCryptResult::frDone);
    // Progress is measured in plain bytes: the total is 2 MiB + 5 and leaves out the 32 bytes of
    // the CheckBlock.
    EXPECT_EQ(lastDone, (2u << 20) + 5);
    EXPECT_EQ(lastTotal, lastDone);
    // Without this the first report of the decryption would be compared with the end of the
    // encryption and seem to go backwards.
    lastDone = 0;
    ASSERT_EQ(Decrypt(dir / "plain.DPc", dir / "back", Passphrase, record), FileCryptResult::frDone);
    // The encrypted file is 32 bytes longer than this, so the CheckBlock is taken off the total
    // when decrypting, too.
    EXPECT_EQ(lastTotal, (2u << 20) + 5);
}

// A write that fails for real (the file-size limit) ends as an error, removes the partial output
// and leaves an existing target as it was. Runs in a child so the limit binds nothing else.
TEST_F(FileCrypt, FailingWriteLeavesNoPartialOutput)
{
    WriteFile(dir / "big", Pattern(3 << 20));
    ASSERT_EQ(Encrypt(dir / "big", dir / "big.DPc"), FileCryptResult::frDone);
    const Bytes precious = Pattern(64);
    WriteFile(dir / "target", precious);
    const auto before = dir.Names();

    for (const bool encrypting : {true, false}) {
        SCOPED_TRACE(encrypting ? "encrypt" : "decrypt");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child leaves through _exit on all its ways out. That skips the destructors and the
        // rest of the test run in its copy of the process, so the parent alone goes on with the
        // folder and reports the result through the exit code.
        if (child == 0) {
            // By default SIGXFSZ kills a process that writes past its limit. Ignored, it lets the
            // write fail with an error, which is the path under test.
            std::signal(SIGXFSZ, SIG_IGN);
            // Soft and hard limit are both 1 MiB, while either run has about 3 MiB to write, so
            // the failure comes in the middle of the output.
            const rlimit limit{1 << 20, 1 << 20};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            int code = 1;
            try {
                (void)(encrypting ? Encrypt(dir / "big", dir / "target") : Decrypt(dir / "big.DPc", dir / "target"));
                code = 2; // reported as success: wrong
            } catch (const FileIoError& e) {
                // Exit code 0 stands for the expected message, 3 for a FileIoError with another
                // text.
                code = std::string(e.what()).find("cannot write") != std::string::npos ? 0 : 3;
            }
            ::_exit(code);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        // The parent looks at the folder only after the child has ended, so what it finds below is
        // what the failed run left for good.
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(ReadFile(dir / "target"), precious);
        EXPECT_EQ(dir.Names(), before);
    }
}

// sealwick-cli with many workers on a file system without O_TMPFILE holds a named work file per
// worker; a terminating signal removes them all, however many. Here each keeps its work name
// because the name it is to take is a folder.
TEST_F(FileCrypt, ATerminatingSignalRemovesEveryNamedWorkFile)
{
    constexpr size_t Held = 40;
    fs::create_directory(dir / "taken");
    const auto before = dir.Names();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Set up in the child, so the handling of signals in the test program itself stays as it
        // was.
        static_cast<void>(EndOnTerminatingSignals());
        const UniqueFd folder(::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        std::vector<std::unique_ptr<WorkFile>> works;
        for (size_t i = 0; i < Held; ++i) {
            works.push_back(std::make_unique<WorkFile>(folder.Get()));
            // Renaming a file onto a folder fails with EISDIR, even when replacing is allowed. The
            // work file then still has its own name in the folder, which is the state the signal
            // must find.
            if (!works.back()->Valid() || works.back()->GiveName("taken", true) != EISDIR) {
                ::_exit(1);
            }
        }
        // Makes sure that all 40 work files really stand in the folder by name. Otherwise an empty
        // folder at the end would prove nothing about their removal.
        if (dir.Names().size() != before.size() + Held) {
            ::_exit(2);
        }
        ::raise(SIGTERM);
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    // The process must end by a normal exit with 128 + 15 = 143, as a shell reports SIGTERM, and
    // not be killed by the signal, which WIFEXITED above would show. A code of 3 would mean that
    // raise returned.
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
    EXPECT_EQ(dir.Names(), before);
}

// --- What stands at the output name ------------------------------------------------------------

// A reader of a FIFO, collecting what is written into it.
class FifoReader {
public:
    // Opening a FIFO for reading waits until a writer opens it, so this has to happen on a thread
    // of its own or the test would never reach the writing. The loop ends when read returns 0,
    // after the writer has closed its end.
    explicit FifoReader(const std::string& path)
        : thread([this, path] {
              const int fd = ::open(path.c_str(), O_RDONLY);
              char buffer[65536];
              ssize_t n = 0;
              while (fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0) {
                  got.insert(got.end(), buffer, buffer + n);
              }
              ::close(fd);
          })
    {}
    // Call it exactly once. The join waits for the end of the data and makes the thread's bytes
    // visible here; a second join would throw, and destroying a std::thread that was never joined
    // ends the program.
    Bytes Take()
    {
        thread.join();
        return got;
    }

private:
    // Must stay declared before the thread. Members are constructed in the order of declaration,
    // and the thread starts to use this buffer as soon as it exists.
    Bytes got;
    std::thread thread;
};

// One kind of thing standing at the output name. Each case runs twice, encrypting and then
// decrypting, with arrange called anew for each, so arrange must be able to start from a folder
// that holds only plain and plain.DPc.
struct OutputCase {
    const char* name;
    // Makes what stands at dir/"out" before each run.
    std::function<void(TempDir&)> arrange;
    bool replace;
    FileCryptResult result;
    // Checks the folder after a run that read input and should have written output.
    std::function<void(TempDir&, const Bytes& input, const Bytes& output)> check;
};

// By default the link itself is examined and not what it points to, so a test notices when a link
// has been turned into a file. The word struct is needed in the type because the function stat
// hides the type of the same name.
struct stat StatOf(const std::string& path, bool follow = false)
{
    struct stat st {};
    EXPECT_EQ(follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st), 0) << path;
    return st;
}

class Outputs : public FileCrypt, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(Outputs, EncryptAndDecryptFollowTheRules)
{
    const OutputCase& c = GetParam();
    const Bytes plain = Pattern(70000, 9);
    WriteFile(dir / "plain", plain);
    // Made once, ahead of both runs: it is the input of the decryption and also the bytes that the
    // encryption to "out" must produce again.
    ASSERT_EQ(Encrypt(dir / "plain", dir / "plain.DPc"), FileCryptResult::frDone);
    const Bytes encrypted = ReadFile(dir / "plain.DPc");
    for (const bool encrypting : {true, false}) {
        SCOPED_TRACE(encrypting ? "encrypt" : "decrypt");
        c.arrange(dir);
        // Taken after arrange, so it contains "out" and whatever else the case set up. All cases
        // put something at that name, which is why even a successful run must leave the list of
        // names unchanged.
        const auto before = dir.Names();
        OutputRules rules;
        rules.replace = c.replace;
        const FileCryptResult result = encrypting
                                           ? EncryptFile(dir / "plain", dir / "out", Passphrase, *blowfish, rules)
                                           : DecryptFile(dir / "plain.DPc", dir / "out", Passphrase, *blowfish, rules);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(dir.Names(), before) << "no work file is left, and nothing new but what was there";
        // The expected bytes swap roles with the direction: encrypting reads plain and must write
        // the encrypted file, decrypting the reverse.
        c.check(dir, encrypting ? plain : encrypted, encrypting ? encrypted : plain);
        // Clears what the case made, so that the second arrange does not fail on names that
        // already exist. remove_all takes away a symbolic link itself and not its target; targets
        // inside the folder have names of their own in this list.
        for (const auto& name : dir.Names()) {
            if (name != "plain" && name != "plain.DPc") {
                fs::remove_all(dir / name);
            }
        }
    }
}

const Bytes Old = {'o', 'l', 'd'};

INSTANTIATE_TEST_SUITE_P(
    Cases, Outputs,
    ::testing::Values(
        OutputCase{"FileIsKeptWithoutReplace", [](TempDir& d) { WriteFile(d / "out", Old); }, false,
                   FileCryptResult::frOutputExists,
                   [](TempDir& d, const Bytes&, const Bytes&) { EXPECT_EQ(ReadFile(d / "out"), Old); }},
        OutputCase{"ReplacedFileKeepsItsModeAndOwner",
                   [](TempDir& d) {
                       WriteFile(d / "out", Old);
                       ::chmod((d / "out").c_str(), 0600);
                       // Giving a file to another owner normally takes root, so the result is
                       // ignored here and the owner is checked further down only when the
                       // effective user is root. The mode is checked for everybody.
                       [[maybe_unused]] const int owned = ::chown((d / "out").c_str(), 65534, 65534);
                   },
                   true, FileCryptResult::frDone,
                   [](TempDir& d, const Bytes&, const Bytes& out) {
                       EXPECT_EQ(ReadFile(d / "out"), out);
                       const struct stat st = StatOf(d / "out");
                       EXPECT_EQ(st.st_mode & 07777, 0600u);
                       if (::geteuid() == 0) {
                           EXPECT_EQ(st.st_uid, 65534u);
                           EXPECT_EQ(st.st_gid, 65534u);
                       }
                   }},
        OutputCase{"LinkIsWrittenThroughAndStaysALink",
                   [](TempDir& d) {
                       fs::create_directory(d / "real");
                       WriteFile(d / "real/file", Old);
                       ::chmod((d / "real/file").c_str(), 0640);
                       // A relative link is resolved from the folder it stands in, not from the
                       // current folder, so this leads to d/real/file wherever the tests run. The
                       // target lies in another folder than the link, so the new contents must go
                       // into that one.
                       fs::create_symlink("real/file", d / "out");
                   },
                   true, FileCryptResult::frDone,
                   [](TempDir& d, const Bytes&, const Bytes& out) {
                       EXPECT_TRUE(fs::is_symlink(d / "out"));
                       EXPECT_EQ(ReadFile(d / "real/file"), out);
                       EXPECT_EQ(StatOf(d / "real/file").st_mode & 07777, 0640u);
                       EXPECT_EQ(fs::directory_iterator(d / "real")->path().filename(), "file")
                           << "the work file went beside the link's target and is gone";
                   }},
        OutputCase{"LinkToAFileIsKeptWithoutReplace",
                   [](TempDir& d) {
                       WriteFile(d / "file", Old);
                       fs::create_symlink("file", d / "out");
                   },
                   false, FileCryptResult::frOutputExists,
                   [](TempDir& d, const Bytes&, const Bytes&) { EXPECT_EQ(ReadFile(d / "file"), Old); }},
        OutputCase{"DanglingLinkIsRefusedWithoutReplace", [](TempDir& d) { fs::create_symlink("nowhere", d / "out"); },
                   false, FileCryptResult::frOutputExists,
                   [](TempDir& d, const Bytes&, const Bytes&) {
                       // A link to nothing still takes up the name. It counts as an existing
                       // output, and the run may neither replace it nor create the file it points
                       // to.
                       EXPECT_TRUE(fs::is_symlink(d / "out"));
                       EXPECT_FALSE(fs::exists(d / "nowhere"));
                   }},
        OutputCase{"DanglingLinkIsItselfReplacedWithReplace",
                   [](TempDir& d) { fs::create_symlink("nowhere", d / "out"); }, true, FileCryptResult::frDone,
                   [](TempDir& d, const Bytes&, const Bytes& out) {
                       // Here the link is not followed as it is with an existing target: with
                       // nothing behind it to write to, a regular file takes the link's own place.
                       EXPECT_FALSE(fs::is_symlink(d / "out"));
                       EXPECT_EQ(ReadFile(d / "out"), out);
                   }},
        OutputCase{"CharacterDeviceIsWrittenDirectly",
                   [](TempDir& d) {
                       // A private /dev/null: character device 1:3.
                       ASSERT_EQ(::mknod((d / "out").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
                   },
                   false, FileCryptResult::frDone,
                   [](TempDir& d, const Bytes&, const Bytes&) { EXPECT_TRUE(S_ISCHR(StatOf(d / "out").st_mode)); }},
        OutputCase{"LinkToACharacterDeviceIsWrittenThrough",
                   [](TempDir& d) {
                       // Making a device node needs privileges, and without them the ASSERT
                       // reports a failure. The device is written without regard to replace: the
                       // case before this one passes false, and this one passes true.
                       ASSERT_EQ(::mknod((d / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
                       fs::create_symlink("null", d / "out");
                   },
                   true, FileCryptResult::frDone,
                   [](TempDir& d, const Bytes&, const Bytes&) {
                       // Neither the link nor the device may be swapped for a regular file. The
                       // output itself cannot be compared, as a null device keeps nothing.
                       EXPECT_TRUE(fs::is_symlink(d / "out"));
                       EXPECT_TRUE(S_ISCHR(StatOf(d / "null").st_mode));
                   }},
        OutputCase{"FolderIsNeverWritten", [](TempDir& d) { fs::create_directory(d / "out"); }, true,
                   FileCryptResult::frOutputNotFile,
                   [](TempDir& d, const Bytes&, const Bytes&) { EXPECT_TRUE(fs::is_empty(d / "out")); }},
        OutputCase{"SocketIsNeverWritten",
                   [](TempDir& d) {
                       const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
                       sockaddr_un address{};
                       address.sun_family = AF_UNIX;
                       // A socket's path has room for 108 bytes on Linux. snprintf cuts a longer
                       // one short and still ends it with a zero, so the temporary folder's path
                       // must be short enough for the socket to stand at "out".
                       std::snprintf(address.sun_path, sizeof address.sun_path, "%s", (d / "out").c_str());
                       // bind is what creates the socket in the folder, and closing the descriptor
                       // does not remove it, so it is still there when the run looks at the name.
                       ASSERT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
                       ::close(s);
                   },
                   true, FileCryptResult::frOutputNotFile,
                   [](TempDir& d, const Bytes&, const Bytes&) { EXPECT_TRUE(fs::is_socket(d / "out")); }}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(FileCrypt, FifoIsWrittenDirectly)
{
    const Bytes plain = Pattern(200000, 2);
    WriteFile(dir / "plain", plain);
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    // Has to run before Encrypt is called: the writing side of a FIFO needs a reader, and the
    // bytes have to be taken out while the run goes on if they do not fit the pipe's buffer.
    FifoReader reader(dir / "fifo");
    ASSERT_EQ(Encrypt(dir / "plain", dir / "fifo"), FileCryptResult::frDone);
    const Bytes got = reader.Take();
    // 200000 bytes and the CheckBlock of 32 make 200032. A pipe cannot be rewound, so this also
    // shows that the output was written once from front to back.
    EXPECT_EQ(got.size(), plain.size() + CheckBlockBytes);
    // The fixture's rules allow replacing, yet the FIFO is written into and not replaced by a file
    // of the same name.
    EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
}

TEST_F(FileCrypt, WidenPipeGrowsPipesOnly)
{
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    const UniqueFd readEnd(ends[0]);
    const UniqueFd writeEnd(ends[1]);
    // F_SETPIPE_SZ returns the size really set, rounded up to whole pages. Starting from a single
    // page of 4096 makes sure that the 1 MiB seen below comes from WidenPipe.
    ASSERT_EQ(::fcntl(writeEnd.Get(), F_SETPIPE_SZ, 4096), 4096);
    WidenPipe(readEnd.Get());
    EXPECT_EQ(::fcntl(writeEnd.Get(), F_GETPIPE_SZ), 1 << 20) << "both ends share the one buffer";
    if (::fcntl(writeEnd.Get(), F_SETPIPE_SZ, 2 << 20) == 2 << 20) { // past the limit: privileged only
        WidenPipe(writeEnd.Get());
        EXPECT_EQ(::fcntl(writeEnd.Get(), F_GETPIPE_SZ), 2 << 20) << "a larger buffer is never shrunk";
    }

    WriteFile(dir / "plain", Pattern(10));
    const UniqueFd file(::open((dir / "plain").c_str(), O_RDONLY | O_CLOEXEC));
    // On a regular file the pipe request does not apply. The call must get over that quietly and
    // leave the contents as they are.
    WidenPipe(file.Get());
    EXPECT_EQ(ReadFile(dir / "plain"), Pattern(10));
}

TEST_F(FileCrypt, NewOutputModesFollowTheUmaskButDecryptionNeverWidensAccess)
{
    // The umask belongs to the whole process. It is fixed here so that the modes below do not
    // depend on who runs the tests, and the old value is put back at the end.
    const mode_t previous = ::umask(022);
    WriteFile(dir / "plain", Pattern(100));
    ASSERT_EQ(Encrypt(dir / "plain", dir / "open.DPc"), FileCryptResult::frDone);
    EXPECT_EQ(StatOf(dir / "open.DPc").st_mode & 0777, 0644u);
    ASSERT_EQ(Decrypt(dir / "open.DPc", dir / "open"), FileCryptResult::frDone);
    EXPECT_EQ(StatOf(dir / "open").st_mode & 0777, 0644u);

    ::chmod((dir / "open.DPc").c_str(), 0600);
    ASSERT_EQ(Decrypt(dir / "open.DPc", dir / "private"), FileCryptResult::frDone);
    // The umask of 022 alone would allow 0644. The 0600 can only come from the encrypted file,
    // which was made private after it was written.
    EXPECT_EQ(StatOf(dir / "private").st_mode & 0777, 0600u) << "never more readable than the encrypted file";
    ::chmod((dir / "open.DPc").c_str(), 0640);
    ASSERT_EQ(Decrypt(dir / "open.DPc", dir / "group"), FileCryptResult::frDone);
    EXPECT_EQ(StatOf(dir / "group").st_mode & 0777, 0640u);
    ::umask(previous);
}

// As ccrypt keeps a file's mode: the encrypted file takes the plain file's read and write bits, so a
// private file is still private after encryption and back; the umask narrows, never widens.
TEST_F(FileCrypt, ANewOutputTakesItsInputsPermissionsThroughTheRoundTrip)
{
    const mode_t previous = ::umask(022);
    struct Row {
        mode_t plain;
        mode_t encrypted;
        mode_t back; // decrypted from it: its owner may always write it
    };
    // The encrypted mode is the plain one without the execute bits and the bits of the umask: 0755
    // and 0666 both become 0644, 0700 becomes 0600. Decrypting takes that mode and adds write for
    // the owner, so 0400 stays 0400 when encrypted and comes back as 0600.
    for (const Row row : {Row{0600, 0600, 0600}, Row{0640, 0640, 0640}, Row{0644, 0644, 0644}, Row{0400, 0400, 0600},
                          Row{0666, 0644, 0644}, Row{0755, 0644, 0644}, Row{0700, 0600, 0600}}) {
        SCOPED_TRACE(row.plain);
        // A folder for each row, because a file that is replaced keeps its own mode: in a shared
        // folder the second row would see the modes of the first.
        TempDir d;
        WriteFile(d / "plain", Pattern(100));
        ASSERT_EQ(::chmod((d / "plain").c_str(), row.plain), 0);
        ASSERT_EQ(Encrypt(d / "plain", d / "plain.DPc"), FileCryptResult::frDone);
        EXPECT_EQ(StatOf(d / "plain.DPc").st_mode & 07777, row.encrypted);
        ASSERT_EQ(Decrypt(d / "plain.DPc", d / "back"), FileCryptResult::frDone);
        EXPECT_EQ(StatOf(d / "back").st_mode & 07777, row.back);

        // Through a descriptor the caller opened, as sealwick-cli and the stub run.
        const UniqueFd in(::open((d / "plain").c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(in.Valid());
        // Here the run gets a descriptor instead of opening the input by name, and must still find
        // the input's permissions. The variable in stays the owner of the descriptor and closes it
        // at the end of the pass.
        ASSERT_EQ(
            EncryptOpened({in.Get(), d / "plain", d / "opened.DPc", UniqueFd()}, Passphrase, *blowfish, OutputRules{}),
            FileCryptResult::frDone);
        EXPECT_EQ(StatOf(d / "opened.DPc").st_mode & 07777, row.encrypted);
    }
    // A file that is replaced keeps its own mode.
    TempDir d;
    WriteFile(d / "plain", Pattern(100));
    ::chmod((d / "plain").c_str(), 0600);
    WriteFile(d / "old.DPc", Pattern(3));
    ::chmod((d / "old.DPc").c_str(), 0664);
    ASSERT_EQ(Encrypt(d / "plain", d / "old.DPc"), FileCryptResult::frDone);
    // 0664 is neither the mode of the input, 0600, nor one that the umask of 022 would let a new
    // file have, so it can only be the mode of the file that was there before.
    EXPECT_EQ(StatOf(d / "old.DPc").st_mode & 07777, 0664u);
    ::umask(previous);
}

TEST_F(FileCrypt, LongestLegalNamesWork)
{
    WriteFile(dir / "plain", Pattern(100));
    // 255 bytes is the usual limit for a file name on Linux. At that length no work file could be
    // named by adding something to the output's name, and the run must still succeed.
    for (const size_t length : {241u, 250u, 255u}) {
        const std::string name(length, 'n');
        EXPECT_EQ(Encrypt(dir / "plain", dir / name), FileCryptResult::frDone) << length;
        EXPECT_TRUE(fs::exists(dir / name));
    }
}

// A file that appears at the name while the run goes on (another run aimed at the same name) is
// never overwritten without replace.
TEST_F(FileCrypt, ANameTakenDuringTheRunIsNotOverwritten)
{
    WriteFile(dir / "plain", Pattern((3 << 20) + 1));
    ASSERT_EQ(Encrypt(dir / "plain", dir / "plain.DPc"), FileCryptResult::frDone);
    const Bytes other = Pattern(17, 3);
    for (const bool encrypting : {true, false}) {
        SCOPED_TRACE(encrypting ? "encrypt" : "decrypt");
        bool written = false;
        // The first report comes after the run has begun with the name still free. The file is
        // then put there once, so what has to notice it is the step that gives the finished output
        // its name, not the check at the start.
        const ProgressCallback takeTheName = [&](uint64_t, uint64_t) {
            if (!written) {
                WriteFile(dir / "out", other);
                written = true;
            }
            return true;
        };
        OutputRules rules;
        const FileCryptResult result =
            encrypting ? EncryptFile(dir / "plain", dir / "out", Passphrase, *blowfish, rules, takeTheName)
                       : DecryptFile(dir / "plain.DPc", dir / "out", Passphrase, *blowfish, rules, takeTheName);
        EXPECT_EQ(result, FileCryptResult::frOutputExists);
        EXPECT_EQ(ReadFile(dir / "out"), other);
        // The finished work was given up, and its work file is gone as well.
        EXPECT_EQ(dir.Names(), (std::set<std::string>{"plain", "plain.DPc", "out"}));
        // Frees the name again, or the decryption would be refused at its start and never reach
        // the point under test.
        fs::remove(dir / "out");
    }
}

TEST_F(FileCrypt, TheCipherIsWipedOnEveryEarlyReturn)
{
    WriteFile(dir / "plain", Pattern(100));
    ASSERT_EQ(Encrypt(dir / "plain", dir / "plain.DPc"), FileCryptResult::frDone);
    // Keyed by a run before, then refused early: the cipher must not stay keyed.
    const auto keyedThenRefused = [this](const std::function<FileCryptResult()>& run) {
        (void)MakeCheckBlock(Passphrase, *blowfish);
        // Proves that MakeCheckBlock left the cipher keyed. Without this the check after the run
        // would also hold for a cipher that never had a key.
        EXPECT_TRUE(blowfish->Initialized());
        EXPECT_NE(run(), FileCryptResult::frDone);
        EXPECT_FALSE(blowfish->Initialized());
    };
    keyedThenRefused([this] { return Encrypt(dir / "missing", dir / "x"); });
    keyedThenRefused([this] { return Encrypt(dir / "plain", dir / "plain"); });
    keyedThenRefused([this] { return Decrypt(dir / "missing", dir / "x"); });
    // 100 bytes are more than a CheckBlock, so this input is not refused for its length: the run
    // has to key the cipher and compare before it gives up. The three before it end at opening the
    // input or at finding input and output to be the same file.
    keyedThenRefused([this] { return Decrypt(dir / "plain", dir / "x"); });
}

TEST_F(FileCrypt, CheckEncryptedFileAndMatchingAlgorithm)
{
    WriteFile(dir / "plain", Pattern(100));
    const auto rijndael = Create("Rijndael");
    ASSERT_EQ(EncryptFile(dir / "plain", dir / "r.DPc", Passphrase, *rijndael, OutputRules{}), FileCryptResult::frDone);
    EXPECT_EQ(CheckEncryptedFile(dir / "r.DPc", Passphrase, *rijndael), FileCryptResult::frDone);
    EXPECT_FALSE(rijndael->Initialized());
    // The file and the pass phrase are right and just the algorithm differs; the answer is the
    // same as for a mistaken pass phrase, as with DecryptFile.
    EXPECT_EQ(CheckEncryptedFile(dir / "r.DPc", Passphrase, *blowfish), FileCryptResult::frIncorrectPass);
    EXPECT_EQ(CheckEncryptedFile(dir / "none", Passphrase, *blowfish), FileCryptResult::frUnableOpen);
    // The name comes from trying the pass phrase against the file's CheckBlock, since the file
    // itself names no algorithm. When nothing matches, the result is an empty string and not an
    // error.
    EXPECT_EQ(MatchingAlgorithm(dir / "r.DPc", Passphrase), "Rijndael");
    EXPECT_EQ(MatchingAlgorithm(dir / "r.DPc", "other"), "");
    // Checking and matching only read: no output or work file appears beside the two files made
    // above.
    EXPECT_EQ(dir.Names(), (std::set<std::string>{"plain", "r.DPc"}));
}

} // namespace
} // namespace sealwick::test
