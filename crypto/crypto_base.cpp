/*
 * Supplies the steps that ciphers and hashes share, leaving the algorithms to derived classes.
 * Initialize validates the key size and sets the flag that CheckInitialized tests. BlockCipher's
 * buffer calls branch on cipherMode to one virtual mode operation, while text calls pass through a
 * byte buffer and Base64.
 */
#include "crypto_base.h"

#include "base64.h"

#include <string>

namespace sealwick {

void XorBytes(uint8_t* dest, const uint8_t* src, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        dest[i] = static_cast<uint8_t>(dest[i] ^ src[i]);
    }
}

void Cipher::Initialize(const uint8_t* /*key*/, uint32_t sizeInBits, const uint8_t* /*iv*/)
{
    // Wipe is virtual, so an override erases the old key before the new size is judged; a rejected
    // size therefore leaves no earlier key usable.
    if (initialized) {
        Wipe();
    }
    const auto maxKeySize = static_cast<uint32_t>(MaxKeySize());
    // Sizes count bits: 128 passes if the maximum allows it, 130 fails because 130 % 4 is 2.
    if (sizeInBits == 0 || sizeInBits % 4 != 0 || sizeInBits > maxKeySize) {
        throw CipherError();
    }
    initialized = true;
}

void Cipher::Wipe() noexcept
{
    // Drops only the flag; key schedules belong to derived classes, whose overrides must erase
    // them.
    initialized = false;
}

namespace {

const uint8_t* Bytes(std::string_view text)
{
    return reinterpret_cast<const uint8_t*>(text.data());
}

uint8_t* Bytes(std::string& text)
{
    return reinterpret_cast<uint8_t*>(text.data());
}

} // namespace

std::string Cipher::EncryptText(std::string_view text)
{
    // Sized up front because the cipher writes through a raw pointer and cannot grow the string.
    std::string work(text.size(), '\0');
    EncryptBuffer(Bytes(text), Bytes(work), text.size());
    return EncodeBase64Text(work);
}

std::string Cipher::DecryptText(std::string_view text)
{
    std::string plain = DecodeBase64Text(text);
    // Decrypts in place, so the mode operations must keep allowing in == out.
    DecryptBuffer(Bytes(plain), Bytes(plain), plain.size());
    return plain;
}

void BlockCipher::EncryptBuffer(const uint8_t* in, uint8_t* out, size_t count)
{
    switch (cipherMode) {
    case ChainingMode::cmCBC:
        EncryptCbc(in, out, count);
        break;
    case ChainingMode::cmCFB8bit:
        EncryptCfb8(in, out, count);
        break;
    case ChainingMode::cmCFBblock:
        EncryptCfbBlock(in, out, count);
        break;
    case ChainingMode::cmOFB:
        EncryptOfb(in, out, count);
        break;
    case ChainingMode::cmCTR:
        EncryptCtr(in, out, count);
        break;
    }
}

void BlockCipher::DecryptBuffer(const uint8_t* in, uint8_t* out, size_t count)
{
    switch (cipherMode) {
    case ChainingMode::cmCBC:
        DecryptCbc(in, out, count);
        break;
    case ChainingMode::cmCFB8bit:
        DecryptCfb8(in, out, count);
        break;
    case ChainingMode::cmCFBblock:
        DecryptCfbBlock(in, out, count);
        break;
    case ChainingMode::cmOFB:
        DecryptOfb(in, out, count);
        break;
    case ChainingMode::cmCTR:
        DecryptCtr(in, out, count);
        break;
    }
}

std::string BlockCipher::EncryptText(std::string_view text)
{
    std::string work(text.size(), '\0');
    // Calls the mode operation directly, so cipherMode is neither read nor changed.
    EncryptCfb8(Bytes(text), Bytes(work), text.size());
    return EncodeBase64Text(work);
}

std::string BlockCipher::DecryptText(std::string_view text)
{
    std::string plain = DecodeBase64Text(text);
    DecryptCfb8(Bytes(plain), Bytes(plain), plain.size());
    return plain;
}

void Hash::UpdateText(std::string_view text)
{
    Update(Bytes(text), text.size());
}

} // namespace sealwick
