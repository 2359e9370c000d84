// Which stub the tools copy: the one beside the program wins over the installed one, and a stub
// missing from both places is reported at the program's side.
#include "stub_location.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace sealwick::test {
namespace {

// A prefix laid out as an install leaves it: the programs' folder and the stubs' folder.
struct Prefix {
    TempDir root;
    std::string bin = root / "usr/bin";
    std::string installed = (std::filesystem::path(bin) / SEALWICK_INSTALLED_STUB_DIR).lexically_normal().string();

    Prefix()
    {
        std::filesystem::create_directories(bin);
        std::filesystem::create_directories(installed);
    }
};

TEST(LocateStub, TakesTheStubBesideTheProgramFirst)
{
    struct Case {
        const char* name;
        bool beside;       // blowfish.bin beside the program
        bool besideFolder; // a folder of that name beside it instead
        bool installed;    // blowfish.bin in the installed stubs' folder
        bool expectInstalled;
    };
    const Case cases[] = {
        {"beside only", true, false, false, false},
        {"both: the one beside wins", true, false, true, false},
        {"installed only", false, false, true, true},
        {"a folder beside is no stub", false, true, true, true},
        {"neither: named beside the program", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Prefix prefix;
        const std::string beside = prefix.bin + "/blowfish.bin";
        const std::string installed = prefix.installed + "/blowfish.bin";
        if (c.beside) {
            WriteFile(beside, {1});
        }
        if (c.besideFolder) {
            std::filesystem::create_directory(beside);
        }
        if (c.installed) {
            WriteFile(installed, {2});
        }
        const std::string found = LocateStub(prefix.bin, "blowfish.bin");
        EXPECT_EQ(std::filesystem::path(found).lexically_normal().string(), c.expectInstalled ? installed : beside);
        // The folder may come with or without its final "/", as the tool and sealwick-cli pass it.
        EXPECT_EQ(LocateStub(prefix.bin + "/", "blowfish.bin"), found);
    }
}

} // namespace
} // namespace sealwick::test
