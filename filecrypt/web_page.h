// The self-decrypting page: the browser page sealwick.html with an encrypted file inside, which the
// page's script decrypts offline and the tools open as they open a self-extracting program.
//
// The page is the template (which starts with "<!DOCTYPE html>") unchanged, except that right after its "<body ...>"
// tag (before any of its scripts runs) it holds
//
//   <!-- SEALWICK carried file -->
//   <script type="application/octet-stream" id="carried" data-name="NAME">BASE64</script>
//
// NAME is the restored file's name with & < > " ' written as character references, BASE64 the
// encrypted file, byte for byte, in Base64 with "=" padding and no line breaks. Neither can end the
// element: Base64 has no "<", and the name no raw "<" or quote.
#pragma once

#include "sfx.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace sealwick {

// The page template's file name, beside the programs or in the installed data folder.
inline constexpr std::string_view WebPageFileName = "sealwick.html";

// The largest encrypted file a page carries. The page holds the Base64 text, the decoded bytes and
// the result as a download (whose own limit is 256 MiB) at once; headless Chromium opened and
// decrypted a page carrying 64 MiB in about 14 seconds and one carrying 255 MiB in about 113.
inline constexpr uint64_t WebCarriedLimitBytes = uint64_t{256} << 20;

// The name a page built from the encrypted file restores: its file name without its extension, as a
// program's ("/d/report.doc.DPc" gives "report.doc").
[[nodiscard]] std::string WebCarriedNameFor(std::string_view encryptedPath);

// The carried element's head and tail as written for a name (IsCarriedFileName holds for it).
[[nodiscard]] std::string WebCarriedHead(std::string_view name);
inline constexpr std::string_view WebCarriedTail = "</script>\n";

// The name as an attribute value: & < > " ' as character references, everything else as it is.
[[nodiscard]] std::string EscapeHtmlAttribute(std::string_view text);
// The reverse for exactly those five references; false for any other "&" or a raw < > " '.
[[nodiscard]] bool UnescapeHtmlAttribute(std::string_view text, std::string& out);

// Writes the page: the template (templatePath, which must be a page without a carried file) with the
// encrypted file inside, never over an existing file, built without a name and named when complete.
// As BuildSfx: the encrypted file is removed once the page and its folder are on disk and only while
// its name still leads to the file read, unchanged (sfxDoneKept otherwise); on every failure nothing
// is left and the encrypted file is kept. sfxStubMissing when the template is missing or is not such
// a page, sfxTooLarge above WebCarriedLimitBytes, sfxNameUnusable for a name IsCarriedFileName refuses.
[[nodiscard]] SfxResult BuildWebSfx(const std::string& templatePath, const std::string& targetPath,
                                    const std::string& encryptedPath);

enum class WebPageResult : uint8_t {
    wpNotPage, // no carried element: another file
    wpDamaged, // a marker, but not one well-formed carried element with a usable name
    wpFound,
};

// Where a page's carried file lies, as FindWebCarried read it.
struct WebCarried {
    std::string name;        // the restored file's name, unescaped; IsCarriedFileName holds
    uint64_t textOffset = 0; // the first Base64 character
    uint64_t textLength = 0; // the Base64 characters, a multiple of four
    uint64_t bytes = 0;      // the encrypted file's length decoded
};

// Reads the whole file at fd (from any position) of a file that starts as the page does ("<!DOCTYPE
// html>"; any other is wpNotPage after reading that much) and finds the one carried element in it; a file
// with more than one marker, or with an element not exactly as written, is damaged. Throws FileIoError.
[[nodiscard]] WebPageResult FindWebCarried(int fd, const std::string& path, WebCarried& carried);

// The first count bytes of the carried file (at most its check block's) decoded alone, so a pass
// phrase is tried before the whole file is decoded. Throws FileIoError.
void ReadWebCarriedStart(int fd, const std::string& path, const WebCarried& carried, uint8_t* out, size_t count);

// Decodes the carried element found by FindWebCarried onto out's current position. Throws FileIoError.
void DecodeWebCarried(int fd, const std::string& path, const WebCarried& carried, int out, const std::string& outPath);

} // namespace sealwick
