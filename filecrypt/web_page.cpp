#include "web_page.h"

#include "base64.h"
#include "file_io.h"
#include "output_file.h"
#include "sfx_output.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sealwick {

namespace {

constexpr std::string_view PageStart = "<!DOCTYPE html>";
constexpr std::string_view Marker = "<!-- SEALWICK carried file -->\n";
constexpr std::string_view HeadStart = "<script type=\"application/octet-stream\" id=\"carried\" data-name=\"";
constexpr std::string_view HeadEnd = "\">";
constexpr std::string_view BodyStart = "<body";
// A name longer than this is no file name any system keeps; a page holding one is damaged.
constexpr size_t NameFieldLimit = 4096;
// Base64 is read and written in whole groups: 48 KiB of bytes are 64 KiB of text.
constexpr size_t PlainChunkBytes = size_t{3} << 14;
constexpr size_t TextChunkBytes = PlainChunkBytes / 3 * 4;

constexpr std::array<std::pair<char, std::string_view>, 5> References{
    {{'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}, {'\'', "&#39;"}}};

bool IsBase64Character(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

size_t ReadAt(int fd, const std::string& path, uint64_t offset, char* data, size_t count)
{
    return ReadFullAt(fd, offset, reinterpret_cast<uint8_t*>(data), count, path);
}

// The offset of the first marker at or after from. The Base64 text holds no "<", so a search
// before the carried element and one after it see every marker a page can have.
std::optional<uint64_t> FindMarker(int fd, const std::string& path, uint64_t from)
{
    std::vector<char> buffer(size_t{1} << 20);
    const size_t overlap = Marker.size() - 1;
    uint64_t offset = from;
    size_t kept = 0;
    for (;;) {
        const size_t n = ReadAt(fd, path, offset + kept, buffer.data() + kept, buffer.size() - kept);
        const std::string_view text(buffer.data(), kept + n);
        if (const size_t at = text.find(Marker); at != std::string_view::npos) {
            return offset + at;
        }
        if (n == 0 || text.size() < buffer.size()) {
            return std::nullopt;
        }
        const size_t keep = std::min(overlap, text.size());
        std::memmove(buffer.data(), buffer.data() + text.size() - keep, keep);
        offset += text.size() - keep;
        kept = keep;
    }
}

// The Base64 characters from offset up to the first other character; its position in end.
WebPageResult ScanText(int fd, const std::string& path, uint64_t offset, uint64_t& end)
{
    std::vector<char> buffer(TextChunkBytes);
    for (end = offset;;) {
        const size_t n = ReadAt(fd, path, end, buffer.data(), buffer.size());
        const auto* stop = std::find_if_not(buffer.data(), buffer.data() + n, IsBase64Character);
        end += static_cast<uint64_t>(stop - buffer.data());
        if (stop != buffer.data() + n) {
            return WebPageResult::wpFound;
        }
        if (n < buffer.size()) {
            return WebPageResult::wpDamaged; // the file ends inside the element
        }
    }
}

} // namespace

std::string WebCarriedNameFor(std::string_view encryptedPath)
{
    const std::string payload = PayloadNameFor(encryptedPath);
    return payload.substr(0, payload.size() - std::string_view(".dpa").size());
}

std::string EscapeHtmlAttribute(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto* ref =
            std::find_if(References.begin(), References.end(), [c](const auto& r) { return r.first == c; });
        if (ref != References.end()) {
            out += ref->second;
        } else {
            out += c;
        }
    }
    return out;
}

bool UnescapeHtmlAttribute(std::string_view text, std::string& out)
{
    out.clear();
    for (size_t at = 0; at < text.size();) {
        const char c = text[at];
        if (c == '<' || c == '>' || c == '"' || c == '\'') {
            return false;
        }
        if (c != '&') {
            out += c;
            ++at;
            continue;
        }
        const auto* ref = std::find_if(References.begin(), References.end(),
                                       [rest = text.substr(at)](const auto& r) { return rest.starts_with(r.second); });
        if (ref == References.end()) {
            return false;
        }
        out += ref->first;
        at += ref->second.size();
    }
    return true;
}

std::string WebCarriedHead(std::string_view name)
{
    return std::string(Marker) + std::string(HeadStart) + EscapeHtmlAttribute(name) + std::string(HeadEnd);
}

WebPageResult FindWebCarried(int fd, const std::string& path, WebCarried& carried)
{
    // Every page sealwick writes starts so; any other file is not read through.
    std::array<char, PageStart.size()> start{};
    if (ReadAt(fd, path, 0, start.data(), start.size()) != start.size() ||
        std::string_view(start.data(), start.size()) != PageStart) {
        return WebPageResult::wpNotPage;
    }
    const std::optional<uint64_t> marker = FindMarker(fd, path, 0);
    if (!marker) {
        return WebPageResult::wpNotPage;
    }
    // The head, the name and the first bytes of the text, read at once.
    const uint64_t headAt = *marker + Marker.size();
    std::string head(HeadStart.size() + NameFieldLimit + HeadEnd.size(), '\0');
    head.resize(ReadAt(fd, path, headAt, head.data(), head.size()));
    if (!std::string_view(head).starts_with(HeadStart)) {
        return WebPageResult::wpDamaged;
    }
    const size_t nameEnd = head.find('"', HeadStart.size());
    if (nameEnd == std::string::npos || head.compare(nameEnd, HeadEnd.size(), HeadEnd) != 0 ||
        !UnescapeHtmlAttribute(std::string_view(head).substr(HeadStart.size(), nameEnd - HeadStart.size()),
                               carried.name) ||
        !IsCarriedFileName(carried.name)) {
        return WebPageResult::wpDamaged;
    }
    carried.textOffset = headAt + nameEnd + HeadEnd.size();
    uint64_t end = 0;
    if (ScanText(fd, path, carried.textOffset, end) != WebPageResult::wpFound) {
        return WebPageResult::wpDamaged;
    }
    // Up to two "=" pad the last group, and the element ends right after.
    std::array<char, 2 + WebCarriedTail.size()> after{};
    const size_t got = ReadAt(fd, path, end, after.data(), after.size());
    const std::string_view rest(after.data(), got);
    const size_t pad = rest.starts_with("==") ? 2 : rest.starts_with("=") ? 1 : 0;
    carried.textLength = end - carried.textOffset + pad;
    if (!rest.substr(pad).starts_with(WebCarriedTail) || carried.textLength % 4 != 0 ||
        (pad > 0 && carried.textLength == pad)) {
        return WebPageResult::wpDamaged;
    }
    carried.bytes = carried.textLength / 4 * 3 - pad;
    // The tools decode the carried file into memory: a page larger than any page sealwick writes
    // would take as much memory as it claims.
    if (carried.bytes < CheckBlockBytes || carried.bytes > WebCarriedLimitBytes) {
        return WebPageResult::wpDamaged;
    }
    // A second carried file after this one makes the page ambiguous.
    return FindMarker(fd, path, end) ? WebPageResult::wpDamaged : WebPageResult::wpFound;
}

void ReadWebCarriedStart(int fd, const std::string& path, const WebCarried& carried, uint8_t* out, size_t count)
{
    // Whole groups of four characters, three bytes each; FindWebCarried saw at least a check block.
    std::vector<char> text((count + 2) / 3 * 4);
    std::vector<uint8_t> bytes(text.size() / 4 * 3);
    if (carried.bytes < count || ReadAt(fd, path, carried.textOffset, text.data(), text.size()) != text.size()) {
        ThrowIoError("cannot read", path, EIO);
    }
    DecodeBase64(text.data(), bytes.data(), text.size());
    std::copy_n(bytes.begin(), count, out);
}

void DecodeWebCarried(int fd, const std::string& path, const WebCarried& carried, int out, const std::string& outPath)
{
    std::vector<char> text(TextChunkBytes);
    std::vector<uint8_t> bytes(PlainChunkBytes);
    for (uint64_t done = 0; done < carried.textLength;) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(text.size(), carried.textLength - done));
        if (ReadAt(fd, path, carried.textOffset + done, text.data(), want) != want) {
            ThrowIoError("cannot read", path, EIO);
        }
        WriteFull(out, bytes.data(), DecodeBase64(text.data(), bytes.data(), want), outPath);
        done += want;
    }
}

SfxResult BuildWebSfx(const std::string& templatePath, const std::string& targetPath, const std::string& encryptedPath)
{
    const std::string name = WebCarriedNameFor(encryptedPath);
    if (!IsCarriedFileName(name)) {
        return SfxResult::sfxNameUnusable;
    }
    errno = 0;
    struct stat read {};
    const UniqueFd encrypted = OpenForReading(encryptedPath, &read);
    if (!encrypted.Valid()) {
        errno = errno != 0 ? errno : EISDIR;
        return SfxResult::sfxUnableOpen;
    }
    if (static_cast<uint64_t>(read.st_size) > WebCarriedLimitBytes) {
        return SfxResult::sfxTooLarge;
    }

    // The template is a page of a few MiB; one that carries a file already, or has no body to end,
    // is not the page the tool ships.
    const UniqueFd page = OpenForReading(templatePath);
    struct stat pageStat {};
    if (!page.Valid() || ::fstat(page.Get(), &pageStat) != 0 || !S_ISREG(pageStat.st_mode) ||
        pageStat.st_size > (off_t{64} << 20)) {
        return SfxResult::sfxStubMissing;
    }
    std::string pageText(static_cast<size_t>(pageStat.st_size), '\0');
    pageText.resize(ReadAt(page.Get(), templatePath, 0, pageText.data(), pageText.size()));
    // Right after the body's opening tag, so the element is there before any of the page's scripts runs.
    const size_t bodyTag = pageText.find(BodyStart);
    const size_t bodyAt = bodyTag == std::string::npos ? bodyTag : pageText.find('>', bodyTag);
    if (!pageText.starts_with(PageStart) || bodyAt == std::string::npos || pageText.find(Marker) != std::string::npos) {
        return SfxResult::sfxStubMissing;
    }
    const size_t bodyEnd = bodyAt + 1;

    OutputRules rules;
    OutputFile out(targetPath, rules);
    if (const std::optional<SfxResult> refused = SfxOutputRefusal(out)) {
        return *refused;
    }
    const auto writeText = [&](std::string_view text) {
        WriteFull(out.Fd(), reinterpret_cast<const uint8_t*>(text.data()), text.size(), targetPath);
    };
    writeText(std::string_view(pageText).substr(0, bodyEnd));
    writeText("\n" + WebCarriedHead(name));
    std::vector<uint8_t> bytes(PlainChunkBytes);
    std::vector<char> text(TextChunkBytes);
    for (;;) {
        const size_t n = ReadFull(encrypted.Get(), bytes.data(), bytes.size(), encryptedPath);
        writeText(std::string_view(text.data(), EncodeBase64(bytes.data(), text.data(), n)));
        if (n < bytes.size()) {
            break;
        }
    }
    writeText(WebCarriedTail);
    writeText(std::string_view(pageText).substr(bodyEnd + (pageText[bodyEnd] == '\n' ? 1 : 0)));
    return FinishSfx(out, encrypted.Get(), encryptedPath, read);
}

} // namespace sealwick
