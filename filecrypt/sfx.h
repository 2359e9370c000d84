// The self-extracting program layout and its builder.
//
//   offset 0             StubLength bytes   the stub program file, byte for byte
//   offset StubLength    200 bytes          SfxNameField: PayloadName, then spaces (0x20); no terminator
//   PayloadOffset        m bytes            the encrypted file, byte for byte, to the end of the file
//
// PayloadOffset = StubLength + 200. Nothing else is stored.
#pragma once

#include "block_cipher.h"
#include "filecrypt.h"
#include "sfx_layout.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace sealwick {

using SfxNameField = std::array<uint8_t, SfxNameFieldBytes>;

enum class SfxResult : uint8_t {
    sfxDone,         // the program was built and, once it was safely on disk, the encrypted file removed
    sfxUnableOpen,   // the encrypted file cannot be opened (errno says why); nothing was created
    sfxStubMissing,  // the stub is missing, unreadable or not StubLength bytes long
    sfxOutputExists, // the target name is taken (also when it was taken during the build)
    sfxUnableOut,    // the target cannot be created, a read-only folder for one (errno says why)
    sfxNameTooLong,  // the PayloadName does not fit the 200-byte field; nothing was written
    sfxNameUnusable, // the stub would not restore a file of that name (IsCarriedFileName); nothing was written
    // The program was built, but the encrypted file changed while it was (a new version saved over
    // its name, or an edit in place) and was kept: what the program carries is the version read.
    sfxDoneKept,
    sfxTooLarge, // a self-decrypting page would carry more than a browser opens (WebCarriedLimitBytes)
};

// The stub program a builder copies: its file name beside the tool and its length.
struct SfxStub {
    std::string_view fileName; // "blowfish.bin" or "twofish.bin"
    uint64_t stubLength;       // StubLength of that build
};

[[nodiscard]] const SfxStub& BlowfishStub();
[[nodiscard]] const SfxStub& TwofishStub();

// The system a self-extracting program is made to run on.
enum class SfxSystem : uint8_t {
    ssLinux,   // blowfish.bin, twofish.bin
    ssWindows, // blowfish.exe.bin, twofish.exe.bin
    ssWeb,     // no stub: the browser page sealwick.html carries the encrypted file (web_page.h)
};

// The stub of a cipher (Twofish when twofish, else Blowfish) for a system.
[[nodiscard]] const SfxStub& SfxStubFor(bool twofish, SfxSystem system);

// The encrypted file's name with its extension replaced by ".dpa" (appended when it has none), without
// its folder: "/d/report.doc.DPc" gives "report.doc.dpa".
[[nodiscard]] std::string PayloadNameFor(std::string_view encryptedPath);

// The program's name from the plain file's name: its extension replaced by the system's program
// extension, ".run" for Linux and ".exe" for Windows (appended when it has none); a plain file whose
// extension is exactly that extension gives "C_" and its bare file name, so the program never takes
// the plain file's own name. The folder is kept in both cases: for Windows "/d/report.doc" gives
// "/d/report.exe" and "/d/setup.exe" gives "/d/C_setup.exe"; for Linux "/d/report.doc" gives
// "/d/report.run". The two systems' programs of one file have different names, so both can be made.
// A self-decrypting page appends ".html" to the whole name: "/d/report.doc" gives "/d/report.doc.html".
[[nodiscard]] std::string SfxTargetName(std::string_view plainPath, SfxSystem system);

// Copies the stub to the target (never over an existing file), writes the SfxNameField of
// PayloadNameFor(encryptedPath) at stubLength, appends the encrypted file and, once the program and
// its folder are flushed to disk, deletes the encrypted file, but only while its name still leads to
// the file that was read, unchanged (sfxDoneKept otherwise). Both files are streamed, never held
// whole. The program is built without a name and named when complete, so on every failure nothing
// is left and the encrypted file is kept. A file that cannot be opened or created is a result;
// unexpected input/output errors are thrown as FileIoError. Whether the stub's cipher opens the
// encrypted file is for the caller to check first (CheckEncryptedFile). The name is checked first
// of all (CheckSfxName for system), so a program its stub would call damaged is never built.
[[nodiscard]] SfxResult BuildSfx(const std::string& stubPath, uint64_t stubLength, const std::string& targetPath,
                                 const std::string& encryptedPath, SfxSystem system = SfxSystem::ssLinux);

// Whether a program built from the encrypted file for system would restore it: sfxNameTooLong when
// its PayloadName does not fit the field, sfxNameUnusable when that system's stub would refuse the
// PayloadName or the restored name, else sfxDone.
[[nodiscard]] SfxResult CheckSfxName(std::string_view encryptedPath, SfxSystem system);

// The field for a PayloadName of at most SfxNameFieldBytes bytes: the name, then spaces.
[[nodiscard]] SfxNameField MakeSfxNameField(std::string_view payloadName);

// The PayloadName a stub reads back: the field's bytes from the first up to and including the "a" of
// the last ".dpa" in it (a plain file's own name may hold ".dpa" too, the builder's name always ends
// with it); empty when the field holds no ".dpa".
[[nodiscard]] std::string ParsePayloadName(const SfxNameField& field);

// True for a name that stays inside the folder it is joined to: not empty, not "." or "..", and
// without "/" or NUL bytes.
[[nodiscard]] bool IsPlainFileName(std::string_view name);

// The one rule for a name a program carries, which the builder, the stubs and the tool share: a
// plain file name without control characters (bytes below 0x20 and 0x7F), which no terminal or
// file manager shows as something else.
[[nodiscard]] bool IsCarriedFileName(std::string_view name);

// IsCarriedFileName, and a name Windows takes as a file of that name: none of <>:"\|?*, no dot or
// space at the end, and no device name (CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM and LPT with a
// digit or a superscript 1, 2 or 3) in any letter case, with or without an extension, spaces
// before the extension included. name is UTF-8.
[[nodiscard]] bool IsWindowsFileName(std::string_view name);

enum class SfxExtractResult : uint8_t {
    sxDone,          // the plain file was restored
    sxNoPassword,    // the pass phrase is empty; nothing was read
    sxNoPayload,     // the program ends before its payload: a stub on its own, or cut short
    sxDamaged,       // the name field names no plain file, or the payload is shorter than a CheckBlock
    sxUnableOpen,    // the payload cannot be read
    sxUnableOut,     // the restored file cannot be created in the target folder
    sxIncorrectPass, // the CheckBlock differs: wrong pass phrase, or a payload of another algorithm
    sxCancelled,     // the progress callback asked to stop
    sxOutputExists,  // an entry of the restored file's name is in the folder and replacing was not allowed
};

// What a program carries, as its recipient is told before being asked for the pass phrase.
struct SfxPayload {
    std::string restoredName; // the PayloadName without ".dpa"
    uint64_t plainBytes = 0;  // the restored file's size: the payload less its CheckBlock
};

// The size checks of a program file before its name field is read: sxNoPayload when it ends before
// a payload (a stub on its own), sxDamaged when the payload is shorter than a CheckBlock, else sxDone.
[[nodiscard]] SfxExtractResult CheckSfxSize(uint64_t programBytes, uint64_t payloadOffset);
// The PayloadName of a field and the restored file's name (the PayloadName without ".dpa"); sxDamaged
// when either fails IsCarriedFileName.
[[nodiscard]] SfxExtractResult NamesFromField(const SfxNameField& field, std::string& payloadName,
                                              std::string& restoredName);

// What ExtractSfx finds before it asks for anything or writes anything: sxDone for a program that
// carries a payload under a usable name, otherwise sxNoPayload or sxDamaged.
[[nodiscard]] SfxExtractResult InspectSfx(const std::string& programPath, uint64_t payloadOffset);
// The same, filling payload on sxDone.
[[nodiscard]] SfxExtractResult InspectSfx(const std::string& programPath, uint64_t payloadOffset, SfxPayload& payload);

// Whether the pass phrase opens the program's payload with cipher, from its CheckBlock alone; nothing
// is written. sxDone when it does, else sxNoPassword, sxNoPayload, sxDamaged or sxIncorrectPass.
[[nodiscard]] SfxExtractResult CheckSfxPassphrase(const std::string& programPath, uint64_t payloadOffset,
                                                  std::string_view passphrase, BlockCipher& cipher);

// The Decrypt command of a stub, without its window: reads the SfxNameField at payloadOffset - 200
// of the program file and decrypts the payload where it lies in the program file into the
// PayloadName without ".dpa" in the target folder; no copy of the payload is made. The name comes
// from a file anyone may have made: it is taken inside the folder only, never through a link and
// never into a special file. An existing entry of that name is left alone unless replace is
// given, and then the entry itself is replaced. A failed attempt leaves the folder as it was.
// progress hears of the decryption's chunks and may cancel it. Unexpected input/output errors are
// thrown as FileIoError after that clean-up.
[[nodiscard]] SfxExtractResult ExtractSfx(const std::string& programPath, uint64_t payloadOffset,
                                          const std::string& targetFolder, std::string_view passphrase,
                                          BlockCipher& cipher, bool replace, const ProgressCallback& progress = {});
// The same, replacing an existing entry.
[[nodiscard]] SfxExtractResult ExtractSfx(const std::string& programPath, uint64_t payloadOffset,
                                          const std::string& targetFolder, std::string_view passphrase,
                                          BlockCipher& cipher, const ProgressCallback& progress = {});

} // namespace sealwick
