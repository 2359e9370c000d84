// The self-decrypting page's layout: the carried element as written and read back, its name's
// escaping and rule, Base64 of every length modulo three, and pages damaged in each part.
#include "file_io.h"
#include "temp_dir.h"
#include "web_page.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace sealwick::test {
namespace {

using Bytes = std::vector<uint8_t>;

// The damage and layout tests lean on this exact text: the element has to land right after
// "<body>\n", and the paragraph is the spot where one case plants a second marker.
constexpr std::string_view Template = "<!DOCTYPE html>\n<html><body>\n<p>page</p>\n</body>\n</html>\n";

void WriteText(const std::string& path, std::string_view text)
{
    WriteFile(path, Bytes(text.begin(), text.end()));
}

// Builds a page from the template carrying bytes under encryptedName; the page's path.
std::string BuildPage(const TempDir& dir, const std::string& encryptedName, const Bytes& bytes)
{
    // The check inside is an EXPECT because ASSERT cannot be used in a function returning a value.
    // After a failed build the caller still gets the path, and its own checks on the page fail
    // next.
    WriteText(dir / "sealwick.html", Template);
    WriteFile(dir / encryptedName, bytes);
    const std::string page = dir / "page.html";
    EXPECT_EQ(BuildWebSfx(dir / "sealwick.html", page, dir / encryptedName), SfxResult::sfxDone);
    return page;
}

WebPageResult Find(const std::string& page, WebCarried& carried)
{
    const UniqueFd fd = OpenForReading(page);
    return FindWebCarried(fd.Get(), page, carried);
}

// Decodes into an anonymous memory file, using the positions an earlier Find left in carried, so
// Find has to have returned wpFound on the same page.
Bytes Decode(const std::string& page, const WebCarried& carried)
{
    const UniqueFd in = OpenForReading(page);
    const UniqueFd out(::memfd_create("decoded", MFD_CLOEXEC));
    DecodeWebCarried(in.Get(), page, carried, out.Get(), "decoded");
    // One byte more than expected, so surplus output shows: for 40 carried bytes the buffer holds
    // 41, and a 41st decoded byte would make pread return 41 instead of 40.
    Bytes bytes(carried.bytes + 1);
    // pread takes its own offset, so it reads from the start wherever decoding left the file
    // position.
    EXPECT_EQ(::pread(out.Get(), bytes.data(), bytes.size(), 0), static_cast<ssize_t>(carried.bytes));
    bytes.resize(carried.bytes);
    return bytes;
}

TEST(WebPage, CarriesEveryLengthModuloThreeAndReadsItBack)
{
    // 32, 33, 34, 35 bytes: no padding, "==", "=", and none again across a group boundary; and one
    // over a read chunk, so the text is read in more than one piece.
    for (const size_t length : {size_t{32}, size_t{33}, size_t{34}, size_t{35}, size_t{100000}}) {
        SCOPED_TRACE(length);
        const TempDir dir;
        const Bytes bytes = Pattern(length);
        const std::string page = BuildPage(dir, "report.doc.DPc", bytes);
        // A successful build consumes its input: the page replaces the encrypted file.
        EXPECT_FALSE(std::filesystem::exists(dir / "report.doc.DPc")) << "the encrypted file was kept";
        WebCarried carried;
        ASSERT_EQ(Find(page, carried), WebPageResult::wpFound);
        EXPECT_EQ(carried.name, "report.doc");
        EXPECT_EQ(carried.bytes, length);
        EXPECT_EQ(Decode(page, carried), bytes);
        // The template is kept around the element, which comes first in the body, before any script.
        const std::string text = ReadText(page);
        EXPECT_TRUE(text.starts_with("<!DOCTYPE html>\n<html><body>\n<!-- SEALWICK carried file -->"));
        EXPECT_TRUE(text.ends_with("</script>\n<p>page</p>\n</body>\n</html>\n"));
    }
}

TEST(WebPage, EscapesTheNameAndReadsItBackUnchanged)
{
    // Each name is a legal Linux file name, which bars only the slash and the null byte. The
    // ampersand rows also catch double escaping, and the last row shows that UTF-8 bytes are
    // written as they are.
    const struct {
        std::string name;
        std::string written;
    } cases[] = {
        {"a&b <c>.txt", "a&amp;b &lt;c&gt;.txt"},
        {"\"x\" 'y'", "&quot;x&quot; &#39;y&#39;"},
        {"<script>alert(1)<", "&lt;script&gt;alert(1)&lt;"},
        {"r\xC3\xA9sum\xC3\xA9.pdf", "r\xC3\xA9sum\xC3\xA9.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        const std::string page = BuildPage(dir, c.name + ".DPc", Pattern(40));
        const std::string text = ReadText(page);
        EXPECT_NE(text.find("data-name=\"" + c.written + "\">"), std::string::npos);
        // The search runs on into "alert" because the carried element is itself a script; only a
        // name that got out of its attribute unescaped would match.
        EXPECT_EQ(text.find("<script>alert"), std::string::npos);
        WebCarried carried;
        ASSERT_EQ(Find(page, carried), WebPageResult::wpFound);
        EXPECT_EQ(carried.name, c.name);
    }
}

TEST(WebPage, RefusesANameTheRuleRefusesAndKeepsTheFile)
{
    const TempDir dir;
    WriteText(dir / "sealwick.html", Template);
    // The first name holds a control character; the second is empty once ".DPc" is taken off, as
    // "report.doc.DPc" becomes "report.doc".
    for (const std::string_view name : {"tab\there.DPc", ".DPc"}) {
        SCOPED_TRACE(name);
        const std::string encrypted = dir / std::string(name);
        WriteFile(encrypted, Pattern(40));
        EXPECT_EQ(BuildWebSfx(dir / "sealwick.html", dir / "page.html", encrypted), SfxResult::sfxNameUnusable);
        EXPECT_TRUE(std::filesystem::exists(encrypted));
        EXPECT_FALSE(std::filesystem::exists(dir / "page.html"));
    }
}

TEST(WebPage, RefusesATemplateThatIsNoPageAndALargeFile)
{
    const struct {
        const char* what;
        std::string_view templateText;
    } templates[] = {
        {"no body", "<!DOCTYPE html>\n<html></html>\n"},
        {"not a page", "#!/bin/sh\n<body>\n"},
        {"a page carrying a file", "<!DOCTYPE html><body><!-- SEALWICK carried file -->\n</body>"},
    };
    for (const auto& t : templates) {
        SCOPED_TRACE(t.what);
        const TempDir dir;
        WriteText(dir / "sealwick.html", t.templateText);
        WriteFile(dir / "a.DPc", Pattern(40));
        EXPECT_EQ(BuildWebSfx(dir / "sealwick.html", dir / "page.html", dir / "a.DPc"), SfxResult::sfxStubMissing);
        // Comparing the whole folder shows three things at once: the encrypted file was kept, no
        // page was made and no temporary file was left behind.
        EXPECT_EQ(dir.Names(), (std::set<std::string>{"a.DPc", "sealwick.html"}));
    }
    const TempDir dir;
    WriteText(dir / "sealwick.html", Template);
    EXPECT_EQ(BuildWebSfx(dir / "sealwick.html", dir / "page.html", dir / "missing.DPc"), SfxResult::sfxUnableOpen);
    // A sparse file just over the limit costs no disk.
    {
        // The inner scope closes the descriptor before the build opens the file.
        const UniqueFd big(::open((dir / "big.DPc").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
        ASSERT_EQ(::ftruncate(big.Get(), static_cast<off_t>(WebCarriedLimitBytes + 1)), 0);
    }
    EXPECT_EQ(BuildWebSfx(dir / "sealwick.html", dir / "page.html", dir / "big.DPc"), SfxResult::sfxTooLarge);
    EXPECT_FALSE(std::filesystem::exists(dir / "page.html"));
}

// Each case alters one good page and calls Find alone, never Decode, so every fault has to be
// caught while the page is searched.
TEST(WebPage, RefusesADamagedPageBeforeDecodingAnything)
{
    const TempDir dir;
    // 40 bytes are 13 whole groups and one byte over, which makes 56 Base64 characters ending in
    // "==". Edits near textAt therefore hit data characters, not the padding.
    const std::string good = ReadText(BuildPage(dir, "a.DPc", Pattern(40)));
    // Works on a copy, so good stays intact for the other cases. Should the wanted text be absent,
    // replace throws on npos, and no unaltered page can pass for a damaged one.
    const auto replaced = [&good](std::string_view from, std::string_view to) {
        std::string text = good;
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    // The template has no quotes, so the first quote followed by a bracket closes the element's
    // opening tag; adding 2 steps over both to the first Base64 character.
    const size_t textAt = good.find("\">") + 2;
    const size_t textEnd = good.find("</script>", textAt);
    // wpNotPage is for a file without the marker or one that doesn't begin as a page; a page with
    // the marker and any fault is wpDamaged. The cut after 20 characters leaves five whole groups,
    // so only the missing end gives it away, while erasing one character leaves 55, no multiple of
    // four. "QUJD" is valid Base64 but decodes to just three bytes.
    const struct {
        const char* what;
        std::string page;
        WebPageResult expected;
    } cases[] = {
        {"the template alone", std::string(Template), WebPageResult::wpNotPage},
        {"a file that is no page", "Salted__" + good, WebPageResult::wpNotPage},
        {"cut inside the text", good.substr(0, textAt + 20), WebPageResult::wpDamaged},
        {"no end of the element", good.substr(0, textEnd), WebPageResult::wpDamaged},
        {"a character outside Base64", std::string(good).replace(textAt + 5, 1, "!"), WebPageResult::wpDamaged},
        {"a line break in the text", std::string(good).replace(textAt + 4, 0, "\n"), WebPageResult::wpDamaged},
        {"padding inside the text", std::string(good).replace(textAt + 4, 1, "="), WebPageResult::wpDamaged},
        {"a group short", std::string(good).erase(textAt + 3, 1), WebPageResult::wpDamaged},
        {"too short for a check block", good.substr(0, textAt) + "QUJD" + good.substr(textEnd),
         WebPageResult::wpDamaged},
        {"a second carried file", replaced("<p>page</p>", "<!-- SEALWICK carried file -->\n"),
         WebPageResult::wpDamaged},
        {"a name with a control character", replaced("data-name=\"a\"", "data-name=\"a&#9;b\""),
         WebPageResult::wpDamaged},
        {"a name with a raw quote", replaced("data-name=\"a\"", "data-name=\"a'b\""), WebPageResult::wpDamaged},
        {"a name leading out of the folder", replaced("data-name=\"a\"", "data-name=\"..\""), WebPageResult::wpDamaged},
        {"another element", replaced("type=\"application/octet-stream\"", "type=\"text/javascript\""),
         WebPageResult::wpDamaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The same path serves every case, so each write has to replace the whole of the longer or
        // shorter page before it.
        WriteText(dir / "damaged.html", c.page);
        WebCarried carried;
        EXPECT_EQ(Find(dir / "damaged.html", carried), c.expected);
    }
}

// A page is decoded into memory, so one carrying more than any page sealwick writes is refused
// before a byte of it is decoded. Written a block at a time: the test holds no such page in memory.
TEST(WebPage, RefusesAPageCarryingMoreThanTheLimit)
{
    const TempDir dir;
    const std::string good = ReadText(BuildPage(dir, "a.DPc", Pattern(40)));
    const size_t textAt = good.find("\">") + 2;
    const size_t textEnd = good.find("</script>", textAt);
    const std::string path = dir / "large.html";
    {
        // The stream lives in its own scope so that its buffer is flushed and the file closed
        // before Find opens it.
        std::ofstream page(path, std::ios::binary);
        page << good.substr(0, textAt);
        // 1048576 characters divide by four, so the blocks join without breaking a group and need
        // no padding; each stands for 786432 bytes. Size is then the only thing wrong with the
        // page.
        const std::string block(size_t{1} << 20, 'A'); // Base64, four characters to three bytes
        // Counts decoded bytes, not characters, and stops only once they exceed the limit, by one
        // block at most.
        for (uint64_t written = 0; written / 4 * 3 <= WebCarriedLimitBytes; written += block.size()) {
            page << block;
        }
        page << good.substr(textEnd);
        // A short write, on a full disk for instance, would leave a page refused for another
        // reason than its size.
        ASSERT_TRUE(page.good());
    }
    WebCarried carried;
    EXPECT_EQ(Find(path, carried), WebPageResult::wpDamaged);
}

} // namespace
} // namespace sealwick::test
