// The encrypted files' names, one rule for the window and the command line: the extension in any
// letter case, and the plain name only where a file name is left before it.
#include "file_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace sealwick {
namespace {

struct NameRow {
    const char* what;
    const char* name;
    bool encrypted;       // HasEncryptedExtension
    const char* stripped; // StripEncryptedExtension, or nullptr
    const char* plain;    // PlainNameFor, or nullptr
};

TEST(FileNames, TheExtensionInAnyLetterCaseAndThePlainNameBeforeIt)
{
    const std::vector<NameRow> rows{
        {"as written", "d/report.doc.DPc", true, "d/report.doc", "d/report.doc"},
        {"small letters", "NOTE.TXT.dpc", true, "NOTE.TXT", "NOTE.TXT"},
        {"capitals", "/d/A.DPC", true, "/d/A", "/d/A"},
        {"mixed", "x.dPc", true, "x", "x"},
        {"not last", "r.DPc.txt", false, nullptr, nullptr},
        {"in a folder's name only", "/d.DPc/x", false, nullptr, nullptr},
        {"no dot", "xDPc", false, nullptr, nullptr},
        {"shorter than the extension", "DPc", false, nullptr, nullptr},
        {"the extension alone", ".DPc", true, "", nullptr},
        {"the extension alone in a folder", "/d/.dpc", true, "/d/", nullptr},
        {"a dot before it names the folder", "d/..DPc", true, "d/.", nullptr},
        {"two dots before it name the folder above", "d/...DPc", true, "d/..", nullptr},
        {"three dots are a file name", "d/....DPc", true, "d/...", "d/..."},
        {"encrypted twice, one extension off", "n.DPc.DPc", true, "n.DPc", "n.DPc"},
    };
    for (const NameRow& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(HasEncryptedExtension(row.name), row.encrypted);
        const auto expect = [](const char* value) {
            return value == nullptr ? std::nullopt : std::optional<std::string>(value);
        };
        EXPECT_EQ(StripEncryptedExtension(row.name), expect(row.stripped));
        EXPECT_EQ(PlainNameFor(row.name), expect(row.plain));
    }
}

TEST(FileNames, EncryptingAddsTheExtensionAsWrittenWhateverIsThere)
{
    EXPECT_EQ(EncryptedNameFor("d/report.doc"), "d/report.doc.DPc");
    EXPECT_EQ(EncryptedNameFor("a.dpc"), "a.dpc.DPc");
    EXPECT_EQ(EncryptedNameFor(""), ".DPc");
}

} // namespace
} // namespace sealwick
