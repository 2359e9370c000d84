// CBC throughput of every registered algorithm through our base, beside the libraries that carry
// the same cipher: Crypto++, OpenSSL, libgcrypt, Botan 2 and Nettle. Every runner works in place on
// one buffer in 1 MiB calls, as the file procedures do with their chunks, on one thread. Then
// EncryptFile and DecryptFile over a file of the same size, to show what the file plumbing costs,
// on every core (file_) and on one thread (file1_), and a plain kernel copy of that file
// (file_copy), the floor under any file procedure. Between the two, multi-chain CBC encryption
// (cbc_chains/<cipher>/sealwick/<chains>): that many equal chains advanced together.
//
//   bench_ciphers [--mib=N] [--ratios] [--kernels] [benchmark flags]
//
// --mib (or SEALWICK_BENCH_MIB) sets the buffer and file size, 16 MiB by default. --ratios prints,
// after the usual report, our speed against the fastest peer for each algorithm and direction,
// and the file procedures' speed against their bound: our own CBC for encryption, the slower of CBC
// and the copy for decryption. Speeds are wall-clock:
// the file procedures read and write on threads of their own, which CPU time of one thread would
// not see. On the shared virtual machines files of 1 GiB need --benchmark_min_time=5 or so: the
// first runs pay for memory the guest has not touched lately, a copy included. For the ratios on a
// busy machine, add --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true: the
// tables then take each runner's median. --kernels adds a runner of ours for every kernel this
// processor runs (sealwick.avx512, sealwick.portable, ...), so that kernels are compared with each other
// and with the peers in one run; plain "sealwick" is the kernel a new object picks.
// --benchmark_out=report.json --benchmark_out_format=json keeps the run as JSON as well;
// bench/report.py turns it into the same tables, compares two such reports and draws the chart.
#include "blowfish.h"
#include "cast256.h"
#include "des.h"
#include "filecrypt.h"
#include "mars.h"
#include "rc6.h"
#include "registry.h"
#include "rijndael.h"
#include "serpent.h"
#include "twofish.h"

#include <benchmark/benchmark.h>

#include <botan/cipher_mode.h>
#include <cryptopp/aes.h>
#include <cryptopp/blowfish.h>
#include <cryptopp/cast.h>
#include <cryptopp/des.h>
#include <cryptopp/mars.h>
#include <cryptopp/modes.h>
#include <cryptopp/rc6.h>
#include <cryptopp/rijndael.h>
#include <cryptopp/serpent.h>
#include <cryptopp/twofish.h>
#include <gcrypt.h>
#include <nettle/aes.h>
#include <nettle/blowfish.h>
#include <nettle/cbc.h>
#include <nettle/des.h>
#include <nettle/serpent.h>
#include <nettle/twofish.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace sealwick::bench {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t CallBytes = size_t{1} << 20;

// One CBC direction under one key and IV; each call continues the chain of the previous one.
class CbcRunner {
public:
    CbcRunner() = default;
    CbcRunner(const CbcRunner&) = delete;
    CbcRunner& operator=(const CbcRunner&) = delete;
    virtual ~CbcRunner() = default;
    virtual void Process(uint8_t* data, size_t count) = 0;
};

using RunnerPtr = std::unique_ptr<CbcRunner>;

// Puts an object of ours on one of its kernels; false when the processor lacks it.
using KernelSelector = bool (*)(BlockCipher& cipher);

// What every runner is given: the algorithm's own name and the key and IV to use; for ours, the kernel
// to force (none: the one a new object picks).
struct Setup {
    std::string_view algorithm;
    bool encrypt;
    Bytes key;
    Bytes iv;
    KernelSelector kernel = nullptr;
};

// ---- ours

template <class C, auto Kernel>
bool SelectKernel(BlockCipher& cipher)
{
    auto* concrete = dynamic_cast<C*>(&cipher);
    return concrete != nullptr && concrete->SelectKernel(Kernel);
}

struct KernelVariant {
    std::string_view algorithm;
    const char* name; // the runner is "sealwick." and this
    KernelSelector select;
};

// clang-format off
const KernelVariant KernelVariants[] = {
    {"3DES",     "portable",   &SelectKernel<TripleDes, DesKernel::Portable>},
    {"3DES",     "avx512",     &SelectKernel<TripleDes, DesKernel::Avx512>},
    {"Blowfish", "portable",   &SelectKernel<Blowfish, BlowfishKernel::Portable>},
    {"Blowfish", "avx512vbmi", &SelectKernel<Blowfish, BlowfishKernel::Avx512Vbmi>},
    {"Cast256",  "portable",   &SelectKernel<Cast256, Cast256Kernel::Portable>},
    {"Cast256",  "avx2",       &SelectKernel<Cast256, Cast256Kernel::Avx2>},
    {"Cast256",  "avx512",     &SelectKernel<Cast256, Cast256Kernel::Avx512>},
    {"Mars",     "portable",   &SelectKernel<Mars, MarsKernel::Portable>},
    {"Mars",     "avx512",     &SelectKernel<Mars, MarsKernel::Avx512>},
    {"RC6",      "portable",   &SelectKernel<Rc6, Rc6Kernel::Portable>},
    {"RC6",      "avx2",       &SelectKernel<Rc6, Rc6Kernel::Avx2>},
    {"RC6",      "avx512",     &SelectKernel<Rc6, Rc6Kernel::Avx512>},
    {"Rijndael", "portable",   &SelectKernel<Rijndael, RijndaelKernel::Portable>},
    {"Rijndael", "aesni",      &SelectKernel<Rijndael, RijndaelKernel::AesNi>},
    {"Rijndael", "vaes256",    &SelectKernel<Rijndael, RijndaelKernel::Vaes256>},
    {"Rijndael", "vaes512",    &SelectKernel<Rijndael, RijndaelKernel::Vaes512>},
    {"Serpent",  "portable",   &SelectKernel<Serpent, SerpentKernel::Portable>},
    {"Serpent",  "sse2",       &SelectKernel<Serpent, SerpentKernel::Sse2>},
    {"Serpent",  "avx2",       &SelectKernel<Serpent, SerpentKernel::Avx2>},
    {"Serpent",  "avx512",     &SelectKernel<Serpent, SerpentKernel::Avx512>},
    {"Twofish",  "portable",   &SelectKernel<Twofish, TwofishKernel::Portable>},
    {"Twofish",  "avx2",       &SelectKernel<Twofish, TwofishKernel::Avx2>},
    {"Twofish",  "avx512",     &SelectKernel<Twofish, TwofishKernel::Avx512>},
    {"Twofish",  "avx512vbmi", &SelectKernel<Twofish, TwofishKernel::Avx512Vbmi>},
};
// clang-format on

class OursCbc final : public CbcRunner {
public:
    explicit OursCbc(const Setup& setup) : cipher(FindAlgorithm(setup.algorithm)->create()), encrypt(setup.encrypt)
    {
        // Before the key: some kernels lay out the key schedule their own way.
        ready = setup.kernel == nullptr || setup.kernel(*cipher);
        cipher->Initialize(setup.key.data(), static_cast<uint32_t>(8 * setup.key.size()), setup.iv.data());
    }
    [[nodiscard]] bool Ready() const { return ready; }
    void Process(uint8_t* data, size_t count) override
    {
        if (encrypt) {
            cipher->EncryptCbc(data, data, count);
        } else {
            cipher->DecryptCbc(data, data, count);
        }
    }

private:
    std::unique_ptr<BlockCipher> cipher;
    bool encrypt;
    bool ready;
};

RunnerPtr MakeOurs(const Setup& setup)
{
    auto runner = std::make_unique<OursCbc>(setup);
    return runner->Ready() ? std::move(runner) : nullptr;
}

// ---- Crypto++

class CryptoPPCbc final : public CbcRunner {
public:
    explicit CryptoPPCbc(std::unique_ptr<CryptoPP::StreamTransformation> mode) : cbc(std::move(mode)) {}
    void Process(uint8_t* data, size_t count) override { cbc->ProcessData(data, data, count); }

private:
    std::unique_ptr<CryptoPP::StreamTransformation> cbc;
};

template <class C>
RunnerPtr MakeCryptoPPFor(const Setup& setup)
{
    if (setup.encrypt) {
        return std::make_unique<CryptoPPCbc>(std::make_unique<typename CryptoPP::CBC_Mode<C>::Encryption>(
            setup.key.data(), setup.key.size(), setup.iv.data()));
    }
    return std::make_unique<CryptoPPCbc>(std::make_unique<typename CryptoPP::CBC_Mode<C>::Decryption>(
        setup.key.data(), setup.key.size(), setup.iv.data()));
}

RunnerPtr MakeCryptoPP(const Setup& setup)
{
    const std::map<std::string_view, RunnerPtr (*)(const Setup&)> byName = {
        {"Blowfish", &MakeCryptoPPFor<CryptoPP::Blowfish>}, {"Twofish", &MakeCryptoPPFor<CryptoPP::Twofish>},
        {"Rijndael", &MakeCryptoPPFor<CryptoPP::AES>},      {"Serpent", &MakeCryptoPPFor<CryptoPP::Serpent>},
        {"RC6", &MakeCryptoPPFor<CryptoPP::RC6>},           {"Mars", &MakeCryptoPPFor<CryptoPP::MARS>},
        {"Cast256", &MakeCryptoPPFor<CryptoPP::CAST256>},   {"3DES", &MakeCryptoPPFor<CryptoPP::DES_EDE3>},
    };
    const auto found = byName.find(setup.algorithm);
    return found == byName.end() ? nullptr : found->second(setup);
}

// ---- OpenSSL

class OpenSslCbc final : public CbcRunner {
public:
    OpenSslCbc(EVP_CIPHER* evpCipher, const Setup& setup) : cipher(evpCipher), context(EVP_CIPHER_CTX_new())
    {
        const int enc = setup.encrypt ? 1 : 0;
        ok = EVP_CipherInit_ex2(context, cipher, nullptr, nullptr, enc, nullptr) == 1 &&
             EVP_CIPHER_CTX_set_key_length(context, static_cast<int>(setup.key.size())) == 1 &&
             EVP_CipherInit_ex2(context, nullptr, setup.key.data(), setup.iv.data(), enc, nullptr) == 1 &&
             EVP_CIPHER_CTX_set_padding(context, 0) == 1;
    }
    OpenSslCbc(const OpenSslCbc&) = delete;
    OpenSslCbc& operator=(const OpenSslCbc&) = delete;
    ~OpenSslCbc() override
    {
        EVP_CIPHER_CTX_free(context);
        EVP_CIPHER_free(cipher);
    }
    [[nodiscard]] bool Ready() const { return ok; }
    void Process(uint8_t* data, size_t count) override
    {
        int written = 0;
        EVP_CipherUpdate(context, data, &written, data, static_cast<int>(count));
    }

private:
    EVP_CIPHER* cipher;
    EVP_CIPHER_CTX* context;
    bool ok = false;
};

RunnerPtr MakeOpenSsl(const Setup& setup)
{
    // OpenSSL 3 keeps Blowfish in the legacy provider; loading any provider explicitly stops the
    // default one from loading by itself, so both are loaded.
    static const bool providers =
        OSSL_PROVIDER_load(nullptr, "legacy") != nullptr && OSSL_PROVIDER_load(nullptr, "default") != nullptr;
    const std::map<std::string_view, const char*> byName = {
        {"Blowfish", "BF-CBC"}, {"Rijndael", "AES-256-CBC"}, {"3DES", "DES-EDE3-CBC"}};
    const auto found = byName.find(setup.algorithm);
    if (!providers || found == byName.end()) {
        return nullptr;
    }
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, found->second, nullptr);
    if (cipher == nullptr) {
        return nullptr;
    }
    auto runner = std::make_unique<OpenSslCbc>(cipher, setup);
    return runner->Ready() ? std::move(runner) : nullptr;
}

// ---- libgcrypt

class GcryptCbc final : public CbcRunner {
public:
    GcryptCbc(int algorithm, const Setup& setup) : encrypt(setup.encrypt)
    {
        ok = gcry_cipher_open(&handle, algorithm, GCRY_CIPHER_MODE_CBC, 0) == 0 &&
             gcry_cipher_setkey(handle, setup.key.data(), setup.key.size()) == 0 &&
             gcry_cipher_setiv(handle, setup.iv.data(), setup.iv.size()) == 0;
    }
    GcryptCbc(const GcryptCbc&) = delete;
    GcryptCbc& operator=(const GcryptCbc&) = delete;
    ~GcryptCbc() override { gcry_cipher_close(handle); }
    [[nodiscard]] bool Ready() const { return ok; }
    void Process(uint8_t* data, size_t count) override
    {
        if (encrypt) {
            gcry_cipher_encrypt(handle, data, count, nullptr, 0);
        } else {
            gcry_cipher_decrypt(handle, data, count, nullptr, 0);
        }
    }

private:
    gcry_cipher_hd_t handle = nullptr;
    bool encrypt;
    bool ok = false;
};

RunnerPtr MakeGcrypt(const Setup& setup)
{
    static const bool initialized = [] {
        gcry_check_version(nullptr);
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        return true;
    }();
    const std::map<std::string_view, int> byName = {{"Blowfish", GCRY_CIPHER_BLOWFISH},
                                                    {"Twofish", GCRY_CIPHER_TWOFISH},
                                                    {"Rijndael", GCRY_CIPHER_AES256},
                                                    {"Serpent", GCRY_CIPHER_SERPENT256},
                                                    {"3DES", GCRY_CIPHER_3DES}};
    const auto found = byName.find(setup.algorithm);
    if (!initialized || found == byName.end()) {
        return nullptr;
    }
    auto runner = std::make_unique<GcryptCbc>(found->second, setup);
    return runner->Ready() ? std::move(runner) : nullptr;
}

// ---- Botan 2

class BotanCbc final : public CbcRunner {
public:
    explicit BotanCbc(std::unique_ptr<Botan::Cipher_Mode> mode) : cbc(std::move(mode)) {}
    void Process(uint8_t* data, size_t count) override { cbc->process(data, count); }

private:
    std::unique_ptr<Botan::Cipher_Mode> cbc;
};

RunnerPtr MakeBotan(const Setup& setup)
{
    const std::map<std::string_view, const char*> byName = {{"Blowfish", "Blowfish"}, {"Twofish", "Twofish"},
                                                            {"Rijndael", "AES-256"},  {"Serpent", "Serpent"},
                                                            {"Cast256", "CAST-256"},  {"3DES", "TripleDES"}};
    const auto found = byName.find(setup.algorithm);
    if (found == byName.end()) {
        return nullptr;
    }
    auto mode = Botan::Cipher_Mode::create(std::string(found->second) + "/CBC/NoPadding",
                                           setup.encrypt ? Botan::ENCRYPTION : Botan::DECRYPTION);
    if (mode == nullptr || !mode->valid_keylength(setup.key.size())) {
        return nullptr;
    }
    mode->set_key(setup.key.data(), setup.key.size());
    mode->start(setup.iv.data(), setup.iv.size());
    return std::make_unique<BotanCbc>(std::move(mode));
}

// ---- Nettle

// Nettle's CBC takes the block function through a void context pointer; these adapt the typed
// functions without casting function pointers.
template <class Context, void (*Function)(const Context*, size_t, uint8_t*, const uint8_t*)>
void NettleBlocks(const void* context, size_t length, uint8_t* dst, const uint8_t* src)
{
    Function(static_cast<const Context*>(context), length, dst, src);
}

template <class Context>
struct NettleCipher {
    size_t blockSize;
    void (*setEncryptKey)(Context*, const Bytes& key);
    void (*setDecryptKey)(Context*, const Bytes& key);
    nettle_cipher_func* encrypt;
    nettle_cipher_func* decrypt;
};

template <class Context>
class NettleCbc final : public CbcRunner {
public:
    NettleCbc(const NettleCipher<Context>& nettleCipher, const Setup& setup)
        : cipher(nettleCipher), chain(setup.iv), encrypt(setup.encrypt)
    {
        if (encrypt) {
            cipher.setEncryptKey(&context, setup.key);
        } else {
            cipher.setDecryptKey(&context, setup.key);
        }
    }
    void Process(uint8_t* data, size_t count) override
    {
        if (encrypt) {
            cbc_encrypt(&context, cipher.encrypt, cipher.blockSize, chain.data(), count, data, data);
        } else {
            cbc_decrypt(&context, cipher.decrypt, cipher.blockSize, chain.data(), count, data, data);
        }
    }

private:
    NettleCipher<Context> cipher;
    Context context{};
    Bytes chain;
    bool encrypt;
};

template <class Context>
RunnerPtr MakeNettleFor(const NettleCipher<Context>& cipher, const Setup& setup)
{
    return std::make_unique<NettleCbc<Context>>(cipher, setup);
}

RunnerPtr MakeNettle(const Setup& setup)
{
    if (setup.algorithm == "Rijndael") {
        return MakeNettleFor(
            NettleCipher<aes256_ctx>{
                AES_BLOCK_SIZE, [](aes256_ctx* c, const Bytes& k) { aes256_set_encrypt_key(c, k.data()); },
                [](aes256_ctx* c, const Bytes& k) { aes256_set_decrypt_key(c, k.data()); },
                &NettleBlocks<aes256_ctx, &aes256_encrypt>, &NettleBlocks<aes256_ctx, &aes256_decrypt>},
            setup);
    }
    if (setup.algorithm == "Blowfish") {
        const auto setKey = [](blowfish_ctx* c, const Bytes& k) { blowfish_set_key(c, k.size(), k.data()); };
        return MakeNettleFor(NettleCipher<blowfish_ctx>{BLOWFISH_BLOCK_SIZE, setKey, setKey,
                                                        &NettleBlocks<blowfish_ctx, &blowfish_encrypt>,
                                                        &NettleBlocks<blowfish_ctx, &blowfish_decrypt>},
                             setup);
    }
    if (setup.algorithm == "Twofish") {
        const auto setKey = [](twofish_ctx* c, const Bytes& k) { twofish_set_key(c, k.size(), k.data()); };
        return MakeNettleFor(NettleCipher<twofish_ctx>{TWOFISH_BLOCK_SIZE, setKey, setKey,
                                                       &NettleBlocks<twofish_ctx, &twofish_encrypt>,
                                                       &NettleBlocks<twofish_ctx, &twofish_decrypt>},
                             setup);
    }
    if (setup.algorithm == "Serpent") {
        const auto setKey = [](serpent_ctx* c, const Bytes& k) { serpent_set_key(c, k.size(), k.data()); };
        return MakeNettleFor(NettleCipher<serpent_ctx>{SERPENT_BLOCK_SIZE, setKey, setKey,
                                                       &NettleBlocks<serpent_ctx, &serpent_encrypt>,
                                                       &NettleBlocks<serpent_ctx, &serpent_decrypt>},
                             setup);
    }
    if (setup.algorithm == "3DES") {
        const auto setKey = [](des3_ctx* c, const Bytes& k) { des3_set_key(c, k.data()); };
        return MakeNettleFor(NettleCipher<des3_ctx>{DES3_BLOCK_SIZE, setKey, setKey,
                                                    &NettleBlocks<des3_ctx, &des3_encrypt>,
                                                    &NettleBlocks<des3_ctx, &des3_decrypt>},
                             setup);
    }
    return nullptr;
}

// ---- the benchmarks

struct Implementation {
    const char* name;
    RunnerPtr (*make)(const Setup& setup);
};

const Implementation Implementations[] = {
    {"sealwick", &MakeOurs}, {"cryptopp", &MakeCryptoPP}, {"openssl", &MakeOpenSsl},
    {"gcrypt", &MakeGcrypt}, {"botan", &MakeBotan},       {"nettle", &MakeNettle},
};

// 256-bit keys, except Triple DES, which takes at most 192.
Setup MakeSetup(const AlgorithmEntry& entry, bool encrypt)
{
    std::mt19937 rng(7);
    const size_t keyBytes = entry.maxKeySize < 256 ? static_cast<size_t>(entry.maxKeySize) / 8 : 32;
    Setup setup{entry.name, encrypt, Bytes(keyBytes), Bytes(static_cast<size_t>(entry.blockSize) / 8)};
    for (uint8_t& b : setup.key) {
        b = static_cast<uint8_t>(rng());
    }
    for (uint8_t& b : setup.iv) {
        b = static_cast<uint8_t>(rng());
    }
    return setup;
}

void RunCbc(benchmark::State& state, const Implementation& implementation, const Setup& setup, size_t bufferBytes)
{
    const RunnerPtr runner = implementation.make(setup);
    if (runner == nullptr) {
        state.SkipWithError("not available");
        return;
    }
    Bytes buffer(bufferBytes);
    for (size_t i = 0; i < buffer.size(); ++i) {
        buffer[i] = static_cast<uint8_t>(i * 131);
    }
    for (auto _ : state) {
        for (size_t done = 0; done < buffer.size(); done += CallBytes) {
            runner->Process(buffer.data() + done, std::min(CallBytes, buffer.size() - done));
        }
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(buffer.size()));
}

void RegisterCbc(const std::string& name, const Implementation& implementation, const Setup& setup, size_t bufferBytes)
{
    if (implementation.make(setup) == nullptr) {
        return;
    }
    benchmark::RegisterBenchmark(
        name.c_str(),
        [&implementation, setup, bufferBytes](benchmark::State& s) { RunCbc(s, implementation, setup, bufferBytes); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

void RegisterCbcBenchmarks(size_t bufferBytes, bool kernels)
{
    for (const AlgorithmEntry& entry : Algorithms()) {
        for (const bool encrypt : {true, false}) {
            const Setup setup = MakeSetup(entry, encrypt);
            const std::string prefix =
                std::string(encrypt ? "cbc_encrypt/" : "cbc_decrypt/") + std::string(entry.name) + "/";
            for (const Implementation& implementation : Implementations) {
                RegisterCbc(prefix + implementation.name, implementation, setup, bufferBytes);
            }
            for (const KernelVariant& variant : KernelVariants) {
                if (kernels && variant.algorithm == entry.name) {
                    Setup forced = setup;
                    forced.kernel = variant.select;
                    RegisterCbc(prefix + "sealwick." + variant.name, Implementations[0], forced, bufferBytes);
                }
            }
        }
    }
}

// ---- multi-chain CBC encryption

// The buffer cut into `chains` equal chains, all advanced together through EncryptCbcChains in calls of
// CallBytes in all, each chain continuing from where the last call left it: what a run over that many
// files of equal size would hand the kernel. Chain c starts c cache lines past a multiple of its length:
// chains whose addresses differ by a multiple of 4 KiB would all meet in one set of the first-level
// cache and evict one another at every step.
void RunChains(benchmark::State& state, const Setup& setup, size_t chains, size_t bufferBytes)
{
    std::unique_ptr<BlockCipher> cipher = FindAlgorithm(setup.algorithm)->create();
    if (setup.kernel != nullptr && !setup.kernel(*cipher)) {
        state.SkipWithError("not available");
        return;
    }
    cipher->Initialize(setup.key.data(), static_cast<uint32_t>(8 * setup.key.size()), setup.iv.data());
    const size_t b = setup.iv.size();
    const size_t perCall = std::max(b, CallBytes / chains / b * b);
    const size_t chainBytes = std::max(perCall, bufferBytes / chains / perCall * perCall);
    constexpr size_t Stagger = 64;
    const size_t stride = chainBytes + Stagger;
    Bytes buffer(chains * stride);
    for (size_t i = 0; i < buffer.size(); ++i) {
        buffer[i] = static_cast<uint8_t>(i * 131);
    }
    std::vector<Bytes> values(chains, setup.iv);
    std::vector<CbcChain> spans(chains);
    for (auto _ : state) {
        for (size_t done = 0; done < chainBytes; done += perCall) {
            for (size_t c = 0; c < chains; ++c) {
                uint8_t* data = buffer.data() + c * stride + done;
                spans[c] = {data, data, perCall, values[c].data()};
            }
            cipher->EncryptCbcChains(spans);
        }
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(chains * chainBytes));
}

// cbc_chains/<algorithm>/sealwick[.kernel]/<chains>: 1, 4, 8 and 16 chains, and the kernel's own width
// where that is more.
void RegisterChainBenchmarks(size_t bufferBytes, bool kernels)
{
    for (const AlgorithmEntry& entry : Algorithms()) {
        const Setup setup = MakeSetup(entry, true);
        std::vector<std::pair<std::string, KernelSelector>> variants = {{"sealwick", nullptr}};
        for (const KernelVariant& variant : KernelVariants) {
            if (kernels && variant.algorithm == entry.name) {
                variants.emplace_back(std::string("sealwick.") + variant.name, variant.select);
            }
        }
        for (const auto& [name, select] : variants) {
            std::unique_ptr<BlockCipher> probe = entry.create();
            if (select != nullptr && !select(*probe)) {
                continue;
            }
            std::vector<size_t> counts = {1, 4, 8, 16};
            if (probe->CbcChainLanes() > 16) {
                counts.push_back(probe->CbcChainLanes());
            }
            Setup forced = setup;
            forced.kernel = select;
            for (const size_t chains : counts) {
                const std::string label =
                    "cbc_chains/" + std::string(entry.name) + "/" + name + "/" + std::to_string(chains);
                benchmark::RegisterBenchmark(
                    label.c_str(),
                    [forced, chains, bufferBytes](benchmark::State& s) { RunChains(s, forced, chains, bufferBytes); })
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
            }
        }
    }
}

// ---- the file procedures

// The files live in memory (/dev/shm where there is one): the page cache, not the disk, is what the
// file procedures are measured against.
std::filesystem::path BenchFolder()
{
    const std::filesystem::path shm = "/dev/shm";
    return std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path();
}

// A file of the benchmark's size, removed with the object.
class TempFile {
public:
    explicit TempFile(const std::string& suffix)
        : path((BenchFolder() / ("bench_ciphers_" + std::to_string(::getpid()) + suffix)).string())
    {}
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile()
    {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }

    const std::string path;
};

constexpr std::string_view Passphrase = "correct horse battery staple";

// The plain file every file benchmark starts from.
void WritePlainFile(const std::string& path, size_t fileBytes)
{
    Bytes data(fileBytes);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(i * 131);
    }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// Times run, one file of fileBytes per call; a call that returns false ends the benchmark with failure.
// One untimed call comes first: on a virtual machine the first write into memory the guest has not
// used for a while can cost more than the work itself (a file of 1 GiB took four times as long), and
// it costs every writer alike, a plain copy too.
template <class Run>
void TimeFileRuns(benchmark::State& state, const Run& run, const char* failure, size_t fileBytes)
{
    if (!run()) {
        state.SkipWithError(failure);
        return;
    }
    for (auto _ : state) {
        if (!run()) {
            state.SkipWithError(failure);
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fileBytes));
}

// threads as SetFileThreads takes it: 1 runs the file procedure on the calling thread alone, as on
// a machine of one core or with as many files at once as cores; 0 lets it use every core.
void RunFile(benchmark::State& state, std::string_view algorithm, bool encrypt, size_t fileBytes, unsigned threads)
{
    SetFileThreads(threads);
    const auto cipher = FindAlgorithm(algorithm)->create();
    const TempFile plain(".plain");
    const TempFile encrypted(".enc");
    const TempFile output(".out");
    WritePlainFile(plain.path, fileBytes);
    if (EncryptFile(plain.path, encrypted.path, Passphrase, *cipher, OutputRules{}) != FileCryptResult::frDone) {
        state.SkipWithError("EncryptFile failed");
        return;
    }
    const std::string& in = encrypt ? plain.path : encrypted.path;
    // Every run after the first writes over the output of the one before.
    const OutputRules replace{.replace = true};
    const auto run = [&] {
        return (encrypt ? EncryptFile(in, output.path, Passphrase, *cipher, replace)
                        : DecryptFile(in, output.path, Passphrase, *cipher, replace)) == FileCryptResult::frDone;
    };
    TimeFileRuns(state, run, "the file procedure failed", fileBytes);
    SetFileThreads(0);
}

// The floor under every file procedure: the same file copied by the kernel (sendfile), as cp does.
void RunCopy(benchmark::State& state, size_t fileBytes)
{
    const TempFile plain(".plain");
    const TempFile output(".out");
    WritePlainFile(plain.path, fileBytes);
    const auto run = [&] {
        std::error_code error;
        std::filesystem::copy_file(plain.path, output.path, std::filesystem::copy_options::overwrite_existing, error);
        return !error;
    };
    TimeFileRuns(state, run, "the copy failed", fileBytes);
}

void RegisterFileBenchmarks(size_t fileBytes)
{
    benchmark::RegisterBenchmark("file_copy", [fileBytes](benchmark::State& s) { RunCopy(s, fileBytes); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    // file_ on every core, file1_ on one thread.
    for (const AlgorithmEntry& entry : Algorithms()) {
        for (const unsigned threads : {0U, 1U}) {
            for (const bool encrypt : {true, false}) {
                const std::string name = std::string(threads == 1 ? "file1_" : "file_") +
                                         (encrypt ? "encrypt/" : "decrypt/") + std::string(entry.name) + "/sealwick";
                const std::string_view algorithm = entry.name;
                benchmark::RegisterBenchmark(name.c_str(),
                                             [algorithm, encrypt, fileBytes, threads](benchmark::State& s) {
                                                 RunFile(s, algorithm, encrypt, fileBytes, threads);
                                             })
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
            }
        }
    }
}

// ---- the ratio tables

// Keeps every run's speed, keyed by its name, and reports as the console reporter does. With
// --benchmark_repetitions a name gets several speeds and the ratios take their median: together with
// --benchmark_enable_random_interleaving, a burst of load on a shared machine then lands on one
// repetition of one runner instead of on every run of the runners that happened to be measured then.
class CollectingReporter final : public benchmark::ConsoleReporter {
public:
    CollectingReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) != 0 ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const auto rate = run.counters.find("bytes_per_second");
            if (!run.error_occurred && run.run_type == Run::RT_Iteration && rate != run.counters.end()) {
                std::string name = run.benchmark_name();
                const std::string_view suffix = "/real_time";
                if (name.size() > suffix.size() &&
                    name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
                    name.resize(name.size() - suffix.size());
                }
                speeds[name].push_back(rate->second.value);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    [[nodiscard]] std::map<std::string, double> MedianSpeeds() const
    {
        std::map<std::string, double> medians;
        for (auto [name, values] : speeds) {
            std::sort(values.begin(), values.end());
            const size_t n = values.size();
            medians[name] = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
        }
        return medians;
    }

private:
    std::map<std::string, std::vector<double>> speeds;
};

void PrintRatios(const std::map<std::string, double>& bytesPerSecond)
{
    std::printf("\n%-19s %-7s %12s %12s %-9s %8s\n", "cipher", "dir", "ours MB/s", "best MB/s", "best", "ours/best");
    for (const AlgorithmEntry& entry : Algorithms()) {
        for (const char* direction : {"encrypt", "decrypt"}) {
            const std::string prefix = std::string("cbc_") + direction + "/" + std::string(entry.name) + "/";
            const auto ours = bytesPerSecond.find(prefix + "sealwick");
            if (ours == bytesPerSecond.end()) {
                continue;
            }
            const char* bestName = "-";
            double best = 0;
            for (const Implementation& implementation : Implementations) {
                const auto peer = bytesPerSecond.find(prefix + implementation.name);
                if (std::strcmp(implementation.name, "sealwick") != 0 && peer != bytesPerSecond.end() &&
                    peer->second > best) {
                    best = peer->second;
                    bestName = implementation.name;
                }
            }
            // Ours as a new object runs it, then each forced kernel (--kernels).
            for (auto run = ours; run != bytesPerSecond.end() && run->first.rfind(prefix + "sealwick", 0) == 0; ++run) {
                const std::string label = std::string(entry.name) + run->first.substr(prefix.size() + 8);
                if (best > 0) {
                    std::printf("%-19s %-7s %12.1f %12.1f %-9s %8.2f\n", label.c_str(), direction, run->second / 1e6,
                                best / 1e6, bestName, run->second / best);
                } else {
                    std::printf("%-19s %-7s %12.1f %12s %-9s %8s\n", label.c_str(), direction, run->second / 1e6, "-",
                                bestName, "-");
                }
            }
        }
    }

    // Multi-chain encryption against one chain of the same kernel in each direction and against the
    // fastest peer's single-chain encryption.
    std::printf("\n%-19s %7s %12s %12s %12s %12s %12s\n", "chains", "MB/s", "/enc 1 chain", "/dec", "/best enc",
                "enc MB/s", "dec MB/s");
    for (auto run = bytesPerSecond.lower_bound("cbc_chains/");
         run != bytesPerSecond.end() && run->first.rfind("cbc_chains/", 0) == 0; ++run) {
        // cbc_chains/<algorithm>/<runner>/<chains>
        const std::string rest = run->first.substr(11);
        const size_t slash = rest.find('/');
        const size_t last = rest.rfind('/');
        const std::string algorithm = rest.substr(0, slash);
        const std::string runner = rest.substr(slash + 1, last - slash - 1);
        const auto speedOf = [&](const std::string& name) {
            const auto found = bytesPerSecond.find(name);
            return found != bytesPerSecond.end() ? found->second : 0.0;
        };
        const double encrypt = speedOf("cbc_encrypt/" + algorithm + "/" + runner);
        const double decrypt = speedOf("cbc_decrypt/" + algorithm + "/" + runner);
        double best = 0;
        for (const Implementation& implementation : Implementations) {
            if (std::strcmp(implementation.name, "sealwick") != 0) {
                best = std::max(best, speedOf("cbc_encrypt/" + algorithm + "/" + implementation.name));
            }
        }
        const auto ratio = [&](double against) { return against > 0 ? run->second / against : 0.0; };
        const std::string label = algorithm + runner.substr(8) + "/" + rest.substr(last + 1);
        std::printf("%-19s %7.1f %12.2f %12.2f %12.2f %12.1f %12.1f\n", label.c_str(), run->second / 1e6,
                    ratio(encrypt), ratio(decrypt), ratio(best), encrypt / 1e6, decrypt / 1e6);
    }

    // Encryption is held against its CBC speed; decryption against the slower of its CBC speed and
    // the copy, which every file procedure also has to do.
    const auto copy = bytesPerSecond.find("file_copy");
    std::printf("\n%-10s %-7s %10s %10s %12s %12s %10s %12s\n", "cipher", "dir", "cbc MB/s", "file MB/s", "file/bound",
                "file/copy", "1t MB/s", "1t/bound");
    for (const AlgorithmEntry& entry : Algorithms()) {
        for (const std::string direction : {"encrypt", "decrypt"}) {
            const std::string name = direction + "/" + std::string(entry.name) + "/sealwick";
            const auto file = bytesPerSecond.find("file_" + name);
            const auto single = bytesPerSecond.find("file1_" + name);
            const auto cbc = bytesPerSecond.find("cbc_" + name);
            if (file == bytesPerSecond.end() || single == bytesPerSecond.end() || cbc == bytesPerSecond.end()) {
                continue;
            }
            const double copySpeed = copy != bytesPerSecond.end() ? copy->second : 0;
            const double bound =
                direction == "decrypt" && copySpeed > 0 ? std::min(cbc->second, copySpeed) : cbc->second;
            std::printf("%-10s %-7s %10.1f %10.1f %12.2f %12.2f %10.1f %12.2f\n", std::string(entry.name).c_str(),
                        direction.c_str(), cbc->second / 1e6, file->second / 1e6, file->second / bound,
                        copySpeed > 0 ? file->second / copySpeed : 0.0, single->second / 1e6, single->second / bound);
        }
    }
}

// The processor's name as the kernel reports it, for the report's context: the JSON reports name only the
// host, and a comparison or chart should say which machine it came from.
std::string CpuModel()
{
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        if (line.rfind("model name", 0) == 0 && line.find(':') != std::string::npos) {
            return line.substr(line.find(':') + 2);
        }
    }
    return "unknown";
}

// Takes our own options out of argv before the benchmark library sees it.
struct Options {
    size_t mebibytes = 16;
    bool ratios = false;
    bool kernels = false;
};

Options TakeOptions(int& argc, char** argv)
{
    Options options;
    if (const char* environment = std::getenv("SEALWICK_BENCH_MIB")) {
        options.mebibytes = std::strtoul(environment, nullptr, 10);
    }
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument.substr(0, 6) == "--mib=") {
            options.mebibytes = std::strtoul(argv[i] + 6, nullptr, 10);
        } else if (argument == "--ratios") {
            options.ratios = true;
        } else if (argument == "--kernels") {
            options.kernels = true;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    if (options.mebibytes == 0) {
        options.mebibytes = 1;
    }
    return options;
}

} // namespace
} // namespace sealwick::bench

int main(int argc, char** argv)
{
    const sealwick::bench::Options options = sealwick::bench::TakeOptions(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::AddCustomContext("cpu_model", sealwick::bench::CpuModel());
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 2;
    }
    sealwick::bench::RegisterCbcBenchmarks(options.mebibytes * sealwick::bench::CallBytes, options.kernels);
    sealwick::bench::RegisterChainBenchmarks(options.mebibytes * sealwick::bench::CallBytes, options.kernels);
    sealwick::bench::RegisterFileBenchmarks(options.mebibytes * sealwick::bench::CallBytes);
    if (options.ratios) {
        sealwick::bench::CollectingReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        sealwick::bench::PrintRatios(reporter.MedianSpeeds());
    } else {
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    return 0;
}
