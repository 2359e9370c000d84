// The parts of encrypt and decrypt that decide before anything is read: the output's name for each
// input, and the refusals of "-" as an input or the output.
#include "file_command.h"
#include "terminal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sealwick::cli {
namespace {

using terminal::ExitFailure;
using terminal::ExitOk;
using terminal::ExitUsage;

// An empty expected name can come with three exit codes, so a row states both: ExitOk when the
// input has no default name (d/a.DPc.txt), ExitUsage when no file name is left before the
// extension (d/.DPc), and ExitFailure when the carried name leads out of the folder (../note.txt).
struct NameCase {
    const char* what;
    bool encrypting;
    const char* input;
    const char* carried;   // the name a self-extracting program carries, or ""
    const char* outputDir; // --output-dir, or ""
    const char* folder;    // the walk's folder under --output-dir
    const char* expected;  // "" when no name can be derived
    int exitCode;          // and then why
};

TEST(OutputFor, NamesEachInputsOutputOrRefuses)
{
    const std::vector<NameCase> cases{
        {"encrypting adds the extension", true, "d/report.doc", "", "", "", "d/report.doc.DPc", ExitOk},
        {"encrypting an encrypted file adds it again", true, "d/a.DPc", "", "", "", "d/a.DPc.DPc", ExitOk},
        {"decrypting takes the extension away", false, "d/report.doc.DPc", "", "", "", "d/report.doc", ExitOk},
        {"the extension in any letter case", false, "d/NOTE.TXT.dpc", "", "", "", "d/NOTE.TXT", ExitOk},
        {"the extension alone leaves no name", false, "d/.DPc", "", "", "", "", ExitUsage},
        {"in any letter case", false, "d/.dpc", "", "", "", "", ExitUsage},
        {"a dot before it leaves no name either", false, "d/..DPc", "", "", "", "", ExitUsage},
        {"nor do two", false, "d/...DPc", "", "", "", "", ExitUsage},
        {"a name that does not end in it has no default", false, "d/a.DPc.txt", "", "", "", "", ExitOk},
        {"a program restores the name it carries beside it", false, "d/p.exe", "note.txt", "", "", "d/note.txt",
         ExitOk},
        {"a carried name leading out of its folder is refused", false, "d/p.exe", "../note.txt", "", "", "",
         ExitFailure},
        {"--output-dir keeps the walk's folders", true, "t/sub/f", "", "out", "t/sub", "out/t/sub/f.DPc", ExitOk},
        {"--output-dir for a file named takes its name only", false, "d/f.DPc", "", "out", "", "out/f", ExitOk},
    };
    // With --output-dir the input's own folder counts for nothing and Job's folder decides:
    // t/sub/f with folder t/sub gives out/t/sub/f.DPc, while d/f.DPc with an empty folder gives
    // out/f.
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.what);
        Options options;
        options.inputs = {c.input};
        options.outputDir = c.outputDir;
        const Job job{c.input, c.folder};
        // OutputFor reports its refusal through this variable, so it starts at ExitOk and the rows
        // that succeed also prove it was left alone.
        int exitCode = ExitOk;
        EXPECT_EQ(OutputFor(job, options, c.encrypting, c.carried, exitCode, true), c.expected);
        EXPECT_EQ(exitCode, c.exitCode);
    }
}

TEST(OutputFor, TheOutputNamedWinsForEveryInput)
{
    Options options;
    // Both this input and the carried "../x" below are of kinds the table above sees refused, so
    // "o" with ExitOk shows that a named output is taken before either is judged.
    options.inputs = {"d/.DPc"};
    options.output = "o";
    int exitCode = ExitOk;
    EXPECT_EQ(OutputFor(Job{"d/.DPc", ""}, options, false, "../x", exitCode, true), "o");
    EXPECT_EQ(exitCode, ExitOk);
}

struct StreamCase {
    const char* what;
    std::vector<std::string> inputs;
    const char* output;
    bool remove;
    int passphraseFd;
    int expected;
};

TEST(CheckStreams, RefusesWhatStandardInputAndOutputCannotDo)
{
    // The accepted row to compare with is {"-"}, "out", false, 3. A second "-", an empty output,
    // remove set to true or descriptor 0 in place of 3 each turns it into ExitUsage. Descriptor 3
    // merely stands for one that is not standard input.
    const std::vector<StreamCase> cases{
        {"files only", {"a", "b"}, "", false, -1, ExitOk},
        {"standard input to a file", {"-"}, "out", false, 3, ExitOk},
        {"standard input to standard output", {"-"}, "-", false, 3, ExitOk},
        {"standard input named twice", {"-", "-"}, "out", false, 3, ExitUsage},
        {"standard input beside a file", {"-", "a"}, "", false, 3, ExitUsage},
        {"standard input without -o", {"-"}, "", false, 3, ExitUsage},
        {"--remove of standard input", {"-"}, "out", true, 3, ExitUsage},
        {"--remove with standard output", {"a"}, "-", true, 3, ExitUsage},
        {"the pass phrase from the data's descriptor", {"-"}, "out", false, 0, ExitUsage},
    };
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.what);
        Options options;
        options.inputs = c.inputs;
        options.output = c.output;
        options.remove = c.remove;
        options.passphrase.fd = c.passphraseFd;
        // Unlike OutputFor, CheckStreams returns the exit code itself, and ExitOk means the run
        // may go on.
        EXPECT_EQ(CheckStreams(options, false), c.expected);
    }
}

} // namespace
} // namespace sealwick::cli
