// DecryptFile on arbitrary input: it must never crash, and it either refuses the file without
// leaving an output behind or writes exactly the input's length less the 32-byte check block.
// Most inputs fail the check block, so the pass phrase is taken from the input's last byte among a
// few, and a check block made for it is put in front of half of the inputs.
#include "filecrypt.h"
#include "registry.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string folder = [] {
        const char* const tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/sealwick-fuzz-XXXXXX";
        return std::string(::mkdtemp(pattern.data()));
    }();
    const std::string in = folder + "/in";
    const std::string out = folder + "/out";
    ::unlink(out.c_str());

    const std::string passphrase = size > 0 ? std::string(1, static_cast<char>('a' + data[size - 1] % 4)) : "a";
    const auto* entry = sealwick::FindAlgorithm(size > 1 && (data[0] & 1) != 0 ? "Twofish" : "Blowfish");
    if (entry == nullptr) {
        entry = sealwick::FindAlgorithm("Blowfish");
    }
    const auto cipher = entry->create();

    FILE* f = std::fopen(in.c_str(), "wb");
    size_t written = 0;
    if (size > 2 && (data[1] & 1) != 0) {
        const auto check = sealwick::MakeCheckBlock(passphrase, *cipher);
        written += std::fwrite(check.data(), 1, check.size(), f);
    }
    written += std::fwrite(data, 1, size, f);
    std::fclose(f);

    const auto result = sealwick::DecryptFile(in, out, passphrase, *cipher, sealwick::OutputRules{});
    struct stat st {};
    const bool exists = ::stat(out.c_str(), &st) == 0;
    if (result == sealwick::FileCryptResult::frDone) {
        if (!exists || static_cast<size_t>(st.st_size) != written - 32) {
            std::abort();
        }
    } else if (exists || cipher->Initialized()) {
        std::abort();
    }
    return 0;
}
