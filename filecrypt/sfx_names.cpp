// The names of the self-extracting layout (what the builder writes into the name field and what a
// stub reads back) and the checks of a program's layout. Nothing here touches a file itself, so the
// stub of every system compiles this as it is beside its own file layer.
#include "sfx.h"

#include <algorithm>

namespace sealwick {

namespace {

constexpr std::string_view PayloadExtension = ".dpa";
constexpr std::string_view LinuxProgramExtension = ".run";
constexpr std::string_view WindowsProgramExtension = ".exe";
constexpr std::string_view WebPageExtension = ".html";

struct SplitName {
    std::string_view folder; // up to and including the last "/", or empty
    std::string_view stem;   // the file name without its extension
    std::string_view extension;
};

// The extension is the part from the last "." after the last folder separator.
SplitName Split(std::string_view path)
{
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    const std::string_view name = path.substr(nameStart);
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        return {path.substr(0, nameStart), name, {}};
    }
    return {path.substr(0, nameStart), name.substr(0, dot), name.substr(dot)};
}

} // namespace

std::string PayloadNameFor(std::string_view encryptedPath)
{
    return std::string(Split(encryptedPath).stem) + std::string(PayloadExtension);
}

std::string SfxTargetName(std::string_view plainPath, SfxSystem system)
{
    // A Linux program is not a DOS executable: file managers and file dialogs go by the name.
    // A page keeps the whole name, which the browser shows in its title and its downloads.
    if (system == SfxSystem::ssWeb) {
        return std::string(plainPath) + std::string(WebPageExtension);
    }
    const std::string_view programExtension =
        system == SfxSystem::ssWindows ? WindowsProgramExtension : LinuxProgramExtension;
    const SplitName parts = Split(plainPath);
    if (parts.extension == programExtension) {
        // The program must not take the plain program's own name.
        return std::string(parts.folder) + "C_" + std::string(parts.stem) + std::string(parts.extension);
    }
    return std::string(parts.folder) + std::string(parts.stem) + std::string(programExtension);
}

SfxNameField MakeSfxNameField(std::string_view payloadName)
{
    SfxNameField field;
    field.fill(' ');
    std::copy_n(payloadName.begin(), std::min(payloadName.size(), field.size()), field.begin());
    return field;
}

std::string ParsePayloadName(const SfxNameField& field)
{
    const std::string_view text(reinterpret_cast<const char*>(field.data()), field.size());
    const size_t at = text.rfind(PayloadExtension);
    if (at == std::string_view::npos) {
        return {};
    }
    return std::string(text.substr(0, at + PayloadExtension.size()));
}

bool IsPlainFileName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

bool IsCarriedFileName(std::string_view name)
{
    const auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; };
    return IsPlainFileName(name) && std::none_of(name.begin(), name.end(), control);
}

bool IsWindowsFileName(std::string_view name)
{
    if (!IsCarriedFileName(name) || name.back() == '.' || name.back() == ' ' ||
        name.find_first_of("<>:\"\\|?*") != std::string_view::npos) {
        return false;
    }
    // Windows takes the part before the first dot, less its trailing spaces, for the device name.
    std::string base(name.substr(0, name.find('.')));
    while (!base.empty() && base.back() == ' ') {
        base.pop_back();
    }
    std::transform(base.begin(), base.end(), base.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    static constexpr std::string_view Devices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    if (std::find(std::begin(Devices), std::end(Devices), base) != std::end(Devices)) {
        return false;
    }
    if (!std::string_view(base).starts_with("COM") && !std::string_view(base).starts_with("LPT")) {
        return true;
    }
    // A digit, or a superscript one, two or three (U+00B9, U+00B2, U+00B3) in UTF-8.
    const std::string_view number = std::string_view(base).substr(3);
    static constexpr std::string_view Numbers[] = {"0", "1", "2", "3",        "4",        "5",       "6",
                                                   "7", "8", "9", "\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};
    return std::find(std::begin(Numbers), std::end(Numbers), number) == std::end(Numbers);
}

SfxResult CheckSfxName(std::string_view encryptedPath, SfxSystem system)
{
    const std::string payloadName = PayloadNameFor(encryptedPath);
    if (payloadName.size() > SfxNameFieldBytes) {
        return SfxResult::sfxNameTooLong;
    }
    // The field is read back as the stub reads it, so the builder and the stub cannot disagree.
    std::string parsed;
    std::string restored;
    if (NamesFromField(MakeSfxNameField(payloadName), parsed, restored) != SfxExtractResult::sxDone ||
        parsed != payloadName ||
        (system == SfxSystem::ssWindows && (!IsWindowsFileName(parsed) || !IsWindowsFileName(restored)))) {
        return SfxResult::sfxNameUnusable;
    }
    return SfxResult::sfxDone;
}

SfxExtractResult CheckSfxSize(uint64_t programBytes, uint64_t payloadOffset)
{
    if (payloadOffset < SfxNameFieldBytes || programBytes <= payloadOffset) {
        return SfxExtractResult::sxNoPayload;
    }
    if (programBytes - payloadOffset < CheckBlockBytes) {
        return SfxExtractResult::sxDamaged;
    }
    return SfxExtractResult::sxDone;
}

SfxExtractResult NamesFromField(const SfxNameField& field, std::string& payloadName, std::string& restoredName)
{
    // The field comes from a file anyone may have altered: neither the payload's nor the restored
    // name may lead out of the target folder.
    payloadName = ParsePayloadName(field);
    const size_t stemLength = payloadName.size() - std::min(payloadName.size(), PayloadExtension.size());
    restoredName = payloadName.substr(0, stemLength);
    if (!IsCarriedFileName(payloadName) || !IsCarriedFileName(restoredName)) {
        return SfxExtractResult::sxDamaged;
    }
    return SfxExtractResult::sxDone;
}

SfxExtractResult InspectSfx(const std::string& programPath, uint64_t payloadOffset)
{
    SfxPayload payload;
    return InspectSfx(programPath, payloadOffset, payload);
}

SfxExtractResult ExtractSfx(const std::string& programPath, uint64_t payloadOffset, const std::string& targetFolder,
                            std::string_view passphrase, BlockCipher& cipher, const ProgressCallback& progress)
{
    return ExtractSfx(programPath, payloadOffset, targetFolder, passphrase, cipher, true, progress);
}

} // namespace sealwick
