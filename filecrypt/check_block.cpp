// The KeyBlock and the CheckBlock: what every build that reads or writes the encrypted format
// needs, the stubs for other systems included, and nothing that touches a file.
#include "filecrypt.h"

#include "bytes.h"
#include "sha1.h"

#include <algorithm>

namespace sealwick {

bool EqualInConstantTime(const uint8_t* a, const uint8_t* b, size_t n)
{
    uint8_t diff = 0;
    for (size_t i = 0; i < n; ++i) {
        diff = static_cast<uint8_t>(diff | (a[i] ^ b[i]));
    }
    return diff == 0;
}

KeyBlock DeriveKeyBlock(std::string_view passphrase)
{
    KeyBlock keyBlock;
    keyBlock.fill(0xFF);
    Sha1 sha;
    sha.Initialize();
    sha.UpdateText(passphrase);
    sha.Final(keyBlock.data());
    return keyBlock;
}

uint32_t FileKeyBits(const BlockCipher& cipher)
{
    return std::min<uint32_t>(8 * KeyBlockBytes, static_cast<uint32_t>(cipher.MaxKeySize()));
}

std::array<uint8_t, CheckBlockBytes> MakeCheckBlock(std::string_view passphrase, BlockCipher& cipher)
{
    KeyBlock keyBlock = DeriveKeyBlock(passphrase);
    cipher.Initialize(keyBlock.data(), FileKeyBits(cipher), nullptr);
    std::array<uint8_t, CheckBlockBytes> check;
    // The KeyBlock encrypted under itself; the body then starts again from the IV.
    cipher.EncryptCbc(keyBlock.data(), check.data(), CheckBlockBytes);
    cipher.Rewind();
    SecureFillObject(keyBlock, 0);
    return check;
}

bool CheckBlockOpens(const StoredCheckBlock& stored, std::string_view passphrase, BlockCipher& cipher)
{
    auto expected = MakeCheckBlock(passphrase, cipher);
    const bool match = EqualInConstantTime(stored.data(), expected.data(), stored.size());
    SecureFillObject(expected, 0);
    return match;
}

} // namespace sealwick
