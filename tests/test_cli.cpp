// sealwick-cli end to end: each row runs the program in a fresh folder holding plain.txt, its
// Blowfish encryption plain.txt.DPc (pass phrase in pw.txt) and a short file, then checks the exit
// status, a piece of standard error or output, and which files must or must not exist.
#include "filecrypt.h"
#include "registry.h"
#include "sfx_layout.h"
#include "sfx_program.h"
#include "temp_dir.h"
#include "vector_file.h"
#include "version.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace sealwick::test {
namespace {

// Drives the built sealwick-cli as a child process and judges it by exit status, captured streams
// and the files it leaves. RunCli sends the streams to files and waits without a limit; RunPiped
// uses pipes served by threads and kills a run after sixty seconds. Table rows go through the Cli
// and CliMany fixtures, which build a new folder for each row, so rows cannot affect one another;
// the other tests build their own folders. Results are compared with the plain bytes or with files
// the library's EncryptFile wrote. Messages are matched word for word, so new wording in the
// program needs a change here.
struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Reads until read gives 0 or fails, so a descriptor that could not be opened yields an empty
// string. On a pipe the end comes only when the last write end is closed, which is why RunPiped
// closes its own copy of the child's output end before draining.
std::string Slurp(int fd)
{
    std::string s;
    char buf[4096];
    ssize_t n = 0;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) {
        s.append(buf, static_cast<size_t>(n));
    }
    return s;
}

// Runs the program in folder with no controlling terminal; fd3 (if any) is readable as descriptor 3.
CliRun RunCli(const std::string& folder, const std::vector<std::string>& args, const std::string* fd3 = nullptr)
{
    // The captured streams live in a folder of their own. In the test's folder they would show up
    // in the entry counts and name sets the tests compare before and after a run.
    TempDir capture;
    const std::string outPath = capture / "out";
    const std::string errPath = capture / "err";
    const std::string fd3Path = capture / "fd3";
    if (fd3 != nullptr) {
        // A file instead of a pipe lets the child read descriptor 3 at its own pace with no writer
        // needed in the parent.
        WriteFile(fd3Path, Bytes(fd3->begin(), fd3->end()));
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::setsid(); // no controlling terminal: the pass phrase cannot be asked
        // Relative names in the arguments are resolved against the test's folder. The child leaves
        // through _exit on failure, since returning would run the rest of the test and the TempDir
        // destructors a second time. Status 120 means the folder could not be entered, 127 that
        // the program could not be started.
        if (::chdir(folder.c_str()) != 0) {
            ::_exit(120);
        }
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Standard input is empty from the start, so a run that reads it by mistake ends instead
        // of waiting.
        const int in = ::open("/dev/null", O_RDONLY);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        if (fd3 != nullptr) {
            const int f = ::open(fd3Path.c_str(), O_RDONLY);
            ::dup2(f, 3);
        }
        // execv takes pointers to writable strings, so the arguments are copied first. The
        // pointers stay good because copies is complete before the first one is taken and is not
        // resized after that.
        std::vector<char*> argv;
        std::string program = SEALWICK_CLI;
        argv.push_back(program.data());
        std::vector<std::string> copies = args;
        for (auto& a : copies) {
            argv.push_back(a.data());
        }
        // execv finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    CliRun run;
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal has no exit status and gives -1, which no row expects, so a crash
    // fails the row.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const int o = ::open(outPath.c_str(), O_RDONLY);
    run.out = Slurp(o);
    ::close(o);
    const int e = ::open(errPath.c_str(), O_RDONLY);
    run.err = Slurp(e);
    ::close(e);
    return run;
}

// One command line and what it must leave behind. Both tables use it, but they look for the
// message differently: Cli searches both streams after a success and standard error after a
// failure, CliMany searches standard error in either case. An empty message matches any output,
// because a search for an empty string succeeds at position 0.
struct Case {
    std::string name;
    std::vector<std::string> args;
    int status;
    const char* message; // in standard error, or standard output for successful listings
    // Names are relative to the run's folder. Existence is tested through symbolic links, so a
    // link that points to nothing counts as missing.
    std::vector<std::string> mustExist;
    std::vector<std::string> mustNotExist;
    // When set, the text is offered on descriptor 3. Rows without it may leave the field out, as
    // it defaults to null.
    const char* fd3 = nullptr;
};

// What --version prints: the version the build carries.
const std::string VersionLine = std::string("sealwick-cli ") + Version + "\n";

// One row a case reads better than one field a line.
// clang-format off
const std::vector<Case> Cases = {
    {"encrypt", {"encrypt", "--passphrase-file", "pw.txt", "-o", "new.DPc", "plain.txt"}, 0, "", {"new.DPc"}, {}},
    {"encrypt default name refuses to overwrite",
     {"encrypt", "--passphrase-file", "pw.txt", "plain.txt"}, 1, "--force", {}, {}},
    {"encrypt --force replaces", {"encrypt", "-f", "--passphrase-file", "pw.txt", "plain.txt"}, 0, "", {}, {}},
    {"decrypt to the default name", {"decrypt", "--passphrase-file", "pw.txt", "sent.txt.DPc"}, 0, "", {"sent.txt"},
     {}},
    {"decrypt takes the extension off in any letter case", {"decrypt", "--passphrase-file", "pw.txt",
     "NOTE.TXT.dpc"}, 0, "", {"NOTE.TXT"}, {}},
    {"decrypt to a name of its own", {"decrypt", "--passphrase-file", "pw.txt", "-o", "back.txt", "plain.txt.DPc"},
     0, "", {"back.txt"}, {}},
    {"decrypt wrong pass phrase", {"decrypt", "--passphrase-file", "wrong.txt", "-o", "back.txt", "plain.txt.DPc"},
     3, "incorrect pass phrase", {}, {"back.txt"}},
    {"decrypt wrong algorithm", {"decrypt", "-a", "rc6", "--passphrase-file", "pw.txt", "-o", "b", "plain.txt.DPc"},
     3, "nothing was written", {}, {"b"}},
    {"decrypt -a auto", {"decrypt", "-a", "AUTO", "--passphrase-file", "pw.txt", "-o", "back.txt", "plain.txt.DPc"},
     0, "encrypted with Blowfish", {"back.txt"}, {}},
    {"decrypt, no algorithm opens it", {"decrypt", "--passphrase-file", "wrong.txt", "-o", "b", "plain.txt.DPc"}, 3,
     "no algorithm opens it", {}, {"b"}},
    {"encrypt needs a real algorithm", {"encrypt", "-a", "auto", "--passphrase-file", "pw.txt", "plain.txt"}, 2,
     "unknown algorithm \"auto\"", {}, {}},
    {"encrypt warns of a weak pass phrase when asked", {"encrypt", "--warn-weak", "--passphrase-file", "pw.txt", "-o",
     "w.DPc", "plain.txt"}, 0, "warning: this pass phrase would be cracked", {"w.DPc"}, {}},
    {"check", {"check", "--passphrase-file", "pw.txt", "plain.txt.DPc"}, 0,
     "plain.txt.DPc: the pass phrase opens it with Blowfish (the body is not checked)", {}, {}},
    {"check, wrong pass phrase", {"check", "--passphrase-file", "wrong.txt", "plain.txt.DPc"}, 3,
     "no algorithm opens it", {}, {}},
    {"check with another algorithm", {"check", "-a", "twofish", "--passphrase-file", "pw.txt", "plain.txt.DPc"}, 3,
     "not encrypted with Twofish", {}, {}},
    {"check a short file", {"check", "--passphrase-file", "pw.txt", "short.bin"}, 1, "not an encrypted file", {}, {}},
    {"check a missing file", {"check", "--passphrase-file", "pw.txt", "nope.DPc"}, 1, "cannot open input file", {},
     {}},
    {"check with an unknown algorithm", {"check", "-a", "rot13", "--passphrase-file", "pw.txt", "plain.txt.DPc"}, 2,
     "unknown algorithm", {}, {}},
    {"check help says what it cannot tell", {"check", "--help"}, 0, "cannot tell whether the body was damaged", {},
     {}},
    {"passphrase too short", {"passphrase", "-l", "7"}, 2, "--length", {}, {}},
    {"decrypt needs -o without .DPc", {"decrypt", "--passphrase-file", "pw.txt", "plain.txt"}, 2, "-o", {}, {}},
    {"decrypt a short file", {"decrypt", "--passphrase-file", "pw.txt", "-o", "x", "short.bin"}, 1,
     "not an encrypted file", {}, {"x"}},
    {"missing input", {"encrypt", "--passphrase-file", "pw.txt", "nope.txt"}, 1, "cannot open input file \"nope.txt\"",
     {}, {"nope.txt.DPc"}},
    {"same file", {"encrypt", "-f", "--passphrase-file", "pw.txt", "-o", "./plain.txt", "plain.txt"}, 1,
     "same file", {}, {}},
    {"unknown algorithm", {"encrypt", "-a", "rot13", "--passphrase-file", "pw.txt", "plain.txt"}, 2,
     "unknown algorithm", {}, {}},
    {"empty pass phrase", {"encrypt", "--passphrase-file", "empty.txt", "-o", "e.DPc", "plain.txt"}, 2,
     "empty pass phrase", {}, {"e.DPc"}},
    {"unreadable pass phrase file", {"encrypt", "--passphrase-file", "none.txt", "-o", "e.DPc", "plain.txt"}, 1,
     "cannot read pass phrase file", {}, {"e.DPc"}},
    {"no terminal and no pass phrase source", {"encrypt", "-o", "e.DPc", "plain.txt"}, 2, "--passphrase-fd", {},
     {"e.DPc"}},
    {"pass phrase from a descriptor", {"decrypt", "--passphrase-fd", "3", "-o", "fd.txt", "plain.txt.DPc"}, 0, "",
     {"fd.txt"}, {}, "secret phrase\nignored line"},
    {"pass phrase from a file is not judged", {"encrypt", "--passphrase-file", "pw.txt", "-o", "n.DPc", "plain.txt"},
     0, "", {"n.DPc"}, {}},
    {"pass phrase file with CRLF", {"decrypt", "--passphrase-file", "crlf.txt", "-o", "c.txt", "plain.txt.DPc"}, 0,
     "", {"c.txt"}, {}},
    {"both pass phrase sources", {"encrypt", "--passphrase-file", "pw.txt", "--passphrase-fd", "0", "plain.txt"}, 2,
     "excludes", {}, {}},
    {"unknown option", {"encrypt", "--bogus", "plain.txt"}, 2, "error:", {}, {}},
    {"no subcommand", {}, 2, "subcommand", {}, {}},
    {"selftest", {"selftest"}, 0, "Blowfish   ok", {}, {}},
    {"algorithms", {"algorithms"}, 0, "Blowfish      5     64      448", {}, {}},
    {"version", {"--version"}, 0, VersionLine.c_str(), {}, {}},
    {"help documents the interrupted status", {"--help"}, 0, "130 interrupted", {}, {}},
    // What stands at the output name.
    {"decrypt into a character device", {"decrypt", "--passphrase-file", "pw.txt", "-o", "nul", "plain.txt.DPc"}, 0,
     "", {"nul"}, {}},
    {"dangling link refused without --force", {"encrypt", "--passphrase-file", "pw.txt", "-o", "dangling", "plain.txt"},
     1, "symbolic link to nothing", {}, {"nowhere"}},
    {"dangling link replaced with --force",
     {"encrypt", "-f", "--passphrase-file", "pw.txt", "-o", "dangling", "plain.txt"}, 0, "", {"dangling"},
     {"nowhere"}},
    {"folder refused", {"encrypt", "-f", "--passphrase-file", "pw.txt", "-o", "folder", "plain.txt"}, 1,
     "is not a file", {}, {}},
    {"longest legal name", {"encrypt", "--passphrase-file", "pw.txt", "-o", std::string(255, 'n'), "plain.txt"}, 0,
     "", {std::string(255, 'n')}, {}},
    {"cause of an uncreatable output", {"encrypt", "--passphrase-file", "pw.txt", "-o", "no/x", "plain.txt"}, 1,
     "cannot create output file \"no/x\": no such file or directory", {}, {}},
    // Messages and pass-phrase sources.
    {"control characters escaped", {"encrypt", "--passphrase-file", "pw.txt", "bad\x1b[2Jname"}, 1,
     "\"bad\\x1b[2Jname\": no such file", {}, {}},
    {"argument names keep their capitals", {"encrypt", "--passphrase-file", "pw.txt"}, 2, "IN is required", {}, {}},
    {"negative descriptor is a usage error", {"decrypt", "--passphrase-fd=-1", "-o", "n.txt", "plain.txt.DPc"}, 2,
     "--passphrase-fd", {}, {"n.txt"}},
    {"negative descriptor says what is allowed", {"decrypt", "--passphrase-fd", "-5", "-o", "n.txt", "plain.txt.DPc"},
     2, "--passphrase-fd: must be 0 or more\n", {}, {"n.txt"}},
    {"no workers says what is allowed", {"encrypt", "-j", "0", "--passphrase-file", "pw.txt", "-o", "j.DPc",
     "plain.txt"}, 2, "--jobs: must be 1 or more\n", {}, {"j.DPc"}},
    {"help says a carriage return goes with the newline", {"encrypt", "--help"}, 0,
     "(one trailing newline removed, with a carriage return before it)", {}, {}},
    {"help gives SIGTERM's status", {"--help"}, 0, "SIGTERM and the like:\n129, 141, 143", {}, {}},
    {"endless pass phrase file", {"decrypt", "--passphrase-file", "/dev/zero", "-o", "z.txt", "plain.txt.DPc"}, 1,
     "longer than 65536 bytes", {}, {"z.txt"}},
    // Standard input and output as "-".
    {"standard input has no default output name", {"decrypt", "--passphrase-file", "pw.txt", "-"}, 2, "-o FILE", {},
     {}},
    {"standard input read twice", {"encrypt", "--passphrase-file", "pw.txt", "-", "-", "-o", "x"}, 2,
     "more than once", {}, {"x"}},
    {"standard input among other inputs", {"encrypt", "--passphrase-file", "pw.txt", "plain.txt", "-"}, 2,
     "read only alone", {}, {"plain.txt.DPc.DPc"}},
    {"standard input with --output-dir", {"encrypt", "--passphrase-file", "pw.txt", "--output-dir", "folder", "-"},
     2, "no name to derive", {}, {}},
    {"standard output for several inputs", {"encrypt", "--passphrase-file", "pw.txt", "-o", "-", "plain.txt",
     "short.bin"}, 2, "more than one input", {}, {}},
    {"--remove of standard input", {"encrypt", "--remove", "--passphrase-file", "pw.txt", "-", "-o", "x"}, 2,
     "nothing to remove", {}, {"x"}},
    {"--remove with standard output", {"decrypt", "--remove", "--passphrase-file", "pw.txt", "-o", "-",
     "plain.txt.DPc"}, 2, "standard output is not", {"plain.txt.DPc"}, {}},
    {"pass phrase and data both on standard input", {"decrypt", "--passphrase-fd", "0", "-", "-o", "x"}, 2,
     "cannot come from standard input", {}, {"x"}},
    {"standard input into a taken name", {"decrypt", "--passphrase-file", "pw.txt", "-", "-o", "plain.txt"}, 1,
     "--force", {}, {}},
    {"a file decrypted to standard output", {"decrypt", "-q", "--passphrase-file", "pw.txt", "-o", "-",
     "plain.txt.DPc"}, 0, "", {}, {"-"}},
};
// clang-format on

// A row's name as a test name.
std::string RowName(const ::testing::TestParamInfo<Case>& row)
{
    // GoogleTest takes letters, digits and underscores in a parameter name and wants each name
    // once, so every other character becomes an underscore: "decrypt -a auto" turns into
    // "decrypt__a_auto". Two rows whose names differ in punctuation alone would collide, so keep
    // them apart by a letter or a digit.
    std::string name;
    for (const char ch : row.param.name) {
        name += std::isalnum(static_cast<unsigned char>(ch)) != 0 ? ch : '_';
    }
    return name;
}

// GoogleTest makes a new fixture object for each row, so each run starts from the same files and
// may overwrite or delete them freely. The folder goes away with the object.
class Cli : public ::testing::TestWithParam<Case> {
protected:
    // The asserts here stop a row before its body runs when a file it relies on could not be
    // prepared.
    void SetUp() override
    {
        WriteFile(dir / "plain.txt", plain);
        // This file and crlf.txt hold the same phrase with different line ends. The encrypted file
        // is made from the bare phrase below, so both open it only if the program takes the whole
        // line end off.
        WriteFile(dir / "pw.txt", Bytes{'s', 'e', 'c', 'r', 'e', 't', ' ', 'p', 'h', 'r', 'a', 's', 'e', '\n'});
        WriteFile(dir / "crlf.txt", Bytes{'s', 'e', 'c', 'r', 'e', 't', ' ', 'p', 'h', 'r', 'a', 's', 'e', '\r', '\n'});
        // Differs from the right phrase in the case of its first letter alone, so a match that
        // ignored letter case would show. It also has no line end, which must be accepted too.
        WriteFile(dir / "wrong.txt", Bytes{'S', 'e', 'c', 'r', 'e', 't', ' ', 'p', 'h', 'r', 'a', 's', 'e'});
        // A lone newline: once the line end is removed, nothing is left, and the program must
        // refuse the phrase as empty.
        WriteFile(dir / "empty.txt", Bytes{'\n'});
        // Twenty bytes are fewer than the 32 an encrypted file has before its body, so this cannot
        // be one.
        WriteFile(dir / "short.bin", Pattern(20));
        const auto blowfish = FindAlgorithm("Blowfish")->create();
        // The library encrypts in this process, without the program. The decrypt and check rows
        // therefore test the program against a file it did not write itself.
        ASSERT_EQ(EncryptFile(dir / "plain.txt", dir / "plain.txt.DPc", "secret phrase", *blowfish, OutputRules{}),
                  FileCryptResult::frDone);
        // An encrypted file whose plain name is free, for the default output name.
        std::filesystem::copy_file(dir / "plain.txt.DPc", dir / "sent.txt.DPc");
        // One whose extension is in other letters, as a file manager may have renamed it.
        std::filesystem::copy_file(dir / "plain.txt.DPc", dir / "NOTE.TXT.dpc");
        // Outputs that are not plain files: a private /dev/null, a link to nothing, a folder.
        ASSERT_EQ(::mknod((dir / "nul").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
        // The link is made although its target does not exist. Since existence is tested through
        // links, "dangling" counts as missing until a run puts a real file in its place, and
        // "nowhere" appears only if a run writes through the link.
        std::filesystem::create_symlink("nowhere", dir / "dangling");
        std::filesystem::create_directory(dir / "folder");
    }

    TempDir dir;
    // Kept as a member so that the row can compare restored files with what SetUp encrypted.
    Bytes plain = Pattern(20000, 4);
};

// Runs one row and then checks what it asks for, followed by rules that hold for the whole table:
// the device and the folder survive, no work file stays behind, and a restored file equals the
// plain one.
TEST_P(Cli, Row)
{
    const Case& c = GetParam();
    const std::string fd3 = c.fd3 != nullptr ? c.fd3 : "";
    const auto entries = [this] {
        // Counts the entries at the top of the folder. A new iterator is made on each call,
        // because a directory iterator can be walked only once.
        return std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator());
    };
    const auto before = entries();
    const CliRun run = RunCli(dir.Path().string(), c.args, c.fd3 != nullptr ? &fd3 : nullptr);
    // The row without a subcommand has no arguments, and front() on an empty vector is undefined,
    // so emptiness is tested first.
    if (!c.args.empty() && c.args.front() == "check") {
        EXPECT_EQ(entries(), before) << "check writes nothing";
    }
    EXPECT_EQ(run.status, c.status) << run.err;
    // A successful run may put its text on either stream: listings go to standard output, notes
    // and warnings to standard error. A failed run must explain itself on standard error, so only
    // that is searched. The joined string is a temporary, which the const reference keeps alive to
    // the end of the test.
    const std::string& text = c.status == 0 ? run.out + run.err : run.err;
    EXPECT_NE(text.find(c.message), std::string::npos) << "stderr: " << run.err << "\nstdout: " << run.out;
    if (c.status != 0) {
        // Searching backwards from position 0 can match at the very start only, so this demands
        // that the error line comes first, with nothing printed before it.
        EXPECT_EQ(run.err.rfind("sealwick-cli: error: ", 0), 0u) << run.err;
    }
    for (const auto& name : c.mustExist) {
        EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
    }
    for (const auto& name : c.mustNotExist) {
        EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
    }
    // The table can ask for a text but not for its absence, so this row is picked out by name.
    // Keep the string equal to the row's name. Its phrase is the same one that draws a warning in
    // the --warn-weak row, which shows that the warning depends on the option.
    if (std::string(c.name) == "pass phrase from a file is not judged") {
        EXPECT_EQ(run.err.find("warning"), std::string::npos) << run.err;
    }
    // The row that decrypts into "nul" would leave a regular file here if the program renamed its
    // result over the device.
    EXPECT_TRUE(std::filesystem::is_character_file(dir / "nul")) << "a device is written, never replaced";
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder"));
    for (const auto& name : dir.Names()) {
        // The search is tied to the start of the name, so a file that merely has ".swk" further on
        // is not taken for a work file.
        EXPECT_EQ(name.rfind(".swk", 0), std::string::npos) << "a work file was left: " << name;
    }
    if (c.status == 0 && std::find(c.args.begin(), c.args.end(), "-o") + 1 < c.args.end() &&
        *(std::find(c.args.begin(), c.args.end(), "-o") + 1) == "-") {
        // The bytes are compared as whole strings with their lengths, so zero bytes in the plain
        // data count like others, and a note mixed into the output would fail the row.
        EXPECT_EQ(run.out, std::string(plain.begin(), plain.end())) << "standard output carries the plain file";
    }
    // These are the names under which rows of this table restore plain.txt. A row that writes none
    // of them passes over the loop; a restored file that should be there and is not has already
    // failed through mustExist.
    for (const auto& name : {"back.txt", "fd.txt", "c.txt", "sent.txt", "NOTE.TXT"}) {
        if (std::filesystem::exists(dir / name)) {
            EXPECT_EQ(ReadFile(dir / name), plain) << name;
        }
    }
}

// The rows appear as Table/Cli.Row/ followed by the name RowName gives, which is what a test
// filter has to match.
INSTANTIATE_TEST_SUITE_P(Table, Cli, ::testing::ValuesIn(Cases), RowName);

// Every algorithm through the command line, named in lower case, and found again without a name.
// Runs over several files and folders, in a folder holding a.txt, b.txt, taken.txt with its
// encryption already beside it, good.DPc (a.txt under pw.txt's phrase), bad.DPc (under another),
// tree/ with x.txt, sub/y.txt, a link to ../a.txt and a FIFO; c.txt beside a c.txt.DPc of its own;
// one/data/notes and two/data/notes (two trees of one last name); twice/ with n.DPc (a.txt
// encrypted) and n.DPc.DPc (n.DPc encrypted); loop/in/f.txt with loop/in/back, a link to ..; and
// deep/a/b/f.txt with deep/a/b/top, a link to ../.. (deep itself); linked/w.txt beside
// linked/w.txt.DPc, a link to ../victim.txt; cased/ with k.txt and K.TXT.dpc (a.txt encrypted, its
// extension in other letters).
// clang-format off
const std::vector<Case> ManyCases = {
    {"several files, one missing", {"encrypt", "--passphrase-file", "pw.txt", "a.txt", "nope.txt", "b.txt"}, 1,
     "2 done, 1 failed", {"a.txt.DPc", "b.txt.DPc"}, {"nope.txt.DPc"}},
    {"an existing output fails alone", {"encrypt", "--passphrase-file", "pw.txt", "taken.txt", "a.txt"}, 1,
     "1 done, 1 failed", {"a.txt.DPc"}, {}},
    {"a folder needs -r", {"encrypt", "--passphrase-file", "pw.txt", "tree", "a.txt"}, 1, "\"tree\" is a folder",
     {"a.txt.DPc"}, {"tree/x.txt.DPc"}},
    {"-r walks, links and FIFOs passed over", {"encrypt", "-r", "-j", "2", "--passphrase-file", "pw.txt", "tree"}, 0,
     "not a regular file", {"tree/x.txt.DPc", "tree/sub/y.txt.DPc"}, {"tree/link.DPc", "tree/fifo.DPc"}},
    {"--follow takes links", {"encrypt", "-r", "--follow", "--passphrase-file", "pw.txt", "tree"}, 0,
     "3 done, 0 failed", {"tree/link.DPc"}, {}},
    {"-o with several inputs", {"encrypt", "--passphrase-file", "pw.txt", "-o", "x", "a.txt", "b.txt"}, 2,
     "more than one input", {}, {"x", "a.txt.DPc", "b.txt.DPc"}},
    {"--output-dir keeps the layout", {"encrypt", "-r", "--passphrase-file", "pw.txt", "--output-dir", "out", "tree"},
     0, "2 done", {"out/tree/x.txt.DPc", "out/tree/sub/y.txt.DPc"}, {"tree/x.txt.DPc", "out/tree/link.DPc"}},
    {"decrypt, the worst status wins", {"decrypt", "--passphrase-file", "pw.txt", "-a", "blowfish", "--output-dir",
     "out", "bad.DPc", "good.DPc", "a.txt"}, 3, "1 done, 2 failed", {"out/good"}, {"out/bad", "out/a.txt"}},
    {"--remove removes the done inputs only", {"encrypt", "--remove", "--passphrase-file", "pw.txt", "a.txt",
     "taken.txt"}, 1, "1 done, 1 failed", {"a.txt.DPc", "taken.txt"}, {"a.txt"}},
    {"the pass phrase opens each file", {"decrypt", "--passphrase-file", "pw.txt", "good.DPc", "bad.DPc"}, 3,
     "\"good.DPc\": encrypted with Blowfish", {"good"}, {"bad"}},
    {"a walk that finds nothing asks for no pass phrase", {"decrypt", "-r", "-j", "2", "tree"}, 0,
     "0 done, 0 failed", {"tree/x.txt"}, {"tree/x"}},
    {"a refused pass phrase ends the walk", {"encrypt", "-r", "-j", "2", "--passphrase-file", "empty.txt", "tree",
     "a.txt"}, 2, "empty pass phrase", {}, {"tree/x.txt.DPc", "a.txt.DPc"}},
    // /proc/self/mem opens, but reading its first page fails: a file that breaks midway.
    {"a read error fails its file alone", {"encrypt", "-j", "1", "--passphrase-file", "pw.txt", "--output-dir", "out",
     "/proc/self/mem", "a.txt"}, 1, "1 done, 1 failed", {"out/a.txt.DPc"}, {"out/mem.DPc"}},
    {"a read error on a worker thread too", {"encrypt", "-j", "2", "--passphrase-file", "pw.txt", "--output-dir",
     "out", "/proc/self/mem", "a.txt", "b.txt"}, 1, "2 done, 1 failed", {"out/a.txt.DPc", "out/b.txt.DPc"},
     {"out/mem.DPc"}},
    // Two files of one run never write one output, nor an output over an input of the run, even
    // with --force: the second would replace the first, and --remove would lose one of them.
    {"two trees of one last name write each output once", {"encrypt", "-r", "-f", "--remove", "--passphrase-file",
     "pw.txt", "--output-dir", "out", "one/data", "two/data"}, 1,
     "passed over \"two/data/notes\": its output \"out/data/notes.DPc\" is the output of \"one/data/notes\" too",
     {"out/data/notes.DPc", "two/data/notes"}, {"one/data/notes"}},
    {"an output over another input is not written", {"encrypt", "-j", "2", "-f", "--remove", "--passphrase-file",
     "pw.txt", "c.txt.DPc", "c.txt"}, 1, "its output \"c.txt.DPc\" is an input of this run",
     {"c.txt", "c.txt.DPc.DPc"}, {"c.txt.DPc"}},
    {"a walk writes no output over a file it takes", {"decrypt", "-r", "-f", "--remove", "--passphrase-file",
     "pw.txt", "twice"}, 1, "its output \"twice/n.DPc\" is an input of this run", {"twice/n.DPc.DPc", "twice/n"},
     {"twice/n.DPc"}},
    // A link back up the tree leads to a folder walked already, which is passed over.
    {"--follow walks a folder once however many links lead to it", {"encrypt", "-r", "--follow",
     "--passphrase-file", "pw.txt", "loop"}, 0, "1 done, 0 failed", {"loop/in/f.txt.DPc"}, {}},
    {"--follow does not walk the tree again from a link to its top", {"encrypt", "-r", "--follow",
     "--passphrase-file", "pw.txt", "deep"}, 0, "passed over \"deep/a/b/top\": a folder walked already",
     {"deep/a/b/f.txt.DPc"}, {}},
    // A walk tells an encrypted file by its extension in any letter case: a second run over a tree
    // does not encrypt what it holds encrypted again.
    {"-r passes over an encrypted file in any letter case", {"encrypt", "-r", "--passphrase-file", "pw.txt",
     "cased"}, 0, "1 done, 0 failed", {"cased/k.txt.DPc"}, {"cased/K.TXT.dpc.DPc"}},
    {"-r decrypts an encrypted file in any letter case", {"decrypt", "-r", "--passphrase-file", "pw.txt", "cased"},
     0, "1 done, 0 failed", {"cased/K.TXT"}, {"cased/k"}},
    // In a tree walked the output's name is never followed: with --force the link is replaced.
    {"a link at a walked file's output is replaced, never written through", {"encrypt", "-r", "-f",
     "--passphrase-file", "pw.txt", "linked"}, 0, "1 done, 0 failed", {"linked/w.txt.DPc"}, {}},
};
// clang-format on

class CliMany : public ::testing::TestWithParam<Case> {
protected:
    // Lays out the tree described above the table. The contents differ from file to file where one
    // could be written over another, so the checks after the run can tell not only that a file
    // exists but which one it is.
    void SetUp() override
    {
        WriteFile(dir / "a.txt", plain);
        WriteFile(dir / "b.txt", Pattern(3000, 2));
        WriteFile(dir / "taken.txt", Pattern(100, 3));
        // The same bytes as taken.txt and not a real encryption. The file serves as an output name
        // already in use, and the row test checks that its bytes are untouched.
        WriteFile(dir / "taken.txt.DPc", Pattern(100, 3));
        // No byte at all, where the other fixture's empty.txt holds a newline. Both must count as
        // an empty pass phrase.
        WriteFile(dir / "empty.txt", Bytes{});
        WriteFile(dir / "pw.txt", Bytes{'s', 'e', 'c', 'r', 'e', 't', ' ', 'p', 'h', 'r', 'a', 's', 'e', '\n'});
        std::filesystem::create_directories(dir / "tree/sub");
        WriteFile(dir / "tree/x.txt", Pattern(70000, 5));
        // An empty file must be walked and encrypted like others; its encrypted form is the 32
        // bytes that precede a body.
        WriteFile(dir / "tree/sub/y.txt", Bytes{});
        std::filesystem::create_symlink("../a.txt", dir / "tree/link");
        // Opening a FIFO for reading waits until a writer comes, and none does here. RunCli has no
        // time limit, so a walk that opened it would hang the test.
        ASSERT_EQ(::mkfifo((dir / "tree/fifo").c_str(), 0600), 0);
        const auto blowfish = FindAlgorithm("Blowfish")->create();
        ASSERT_EQ(EncryptFile(dir / "a.txt", dir / "good.DPc", "secret phrase", *blowfish, OutputRules{}),
                  FileCryptResult::frDone);
        // Same plain file and cipher as good.DPc, so the phrase is the sole reason why this one
        // does not open.
        ASSERT_EQ(EncryptFile(dir / "a.txt", dir / "bad.DPc", "other phrase", *blowfish, OutputRules{}),
                  FileCryptResult::frDone);
        WriteFile(dir / "c.txt", Pattern(500, 6));
        // Unrelated to c.txt in length and content. Encrypting c.txt would by default write to
        // this name, while the row also gives this file as an input of its own.
        WriteFile(dir / "c.txt.DPc", Pattern(600, 7));
        for (const char* tree : {"one", "two"}) {
            std::filesystem::create_directories(dir / (std::string(tree) + "/data"));
            // The seed is the first letter of the folder's name, 111 for "one" and 116 for "two",
            // so the two files of one name hold different bytes and cannot be mistaken for each
            // other.
            WriteFile(dir / (std::string(tree) + "/data/notes"), Pattern(400, static_cast<uint32_t>(tree[0])));
        }
        std::filesystem::create_directories(dir / "twice");
        ASSERT_EQ(EncryptFile(dir / "a.txt", dir / "twice/n.DPc", "secret phrase", *blowfish, OutputRules{}),
                  FileCryptResult::frDone);
        // Encrypted twice: decrypting n.DPc.DPc would write n.DPc, which is itself an input of the
        // same walk. That is the clash the row with "twice" is about.
        ASSERT_EQ(EncryptFile(dir / "twice/n.DPc", dir / "twice/n.DPc.DPc", "secret phrase", *blowfish, OutputRules{}),
                  FileCryptResult::frDone);
        std::filesystem::create_directories(dir / "loop/in");
        WriteFile(dir / "loop/in/f.txt", Pattern(300, 8));
        // The target is resolved from the folder the link is in, so loop/in/back leads to loop,
        // which contains "in" again. A walk that followed it without remembering folders would go
        // round in circles.
        std::filesystem::create_symlink("..", dir / "loop/in/back");
        std::filesystem::create_directories(dir / "deep/a/b");
        WriteFile(dir / "deep/a/b/f.txt", Pattern(300, 9));
        // From deep/a/b, two steps up is deep, the very folder the walk is started on. The top of
        // the walk must therefore be remembered as well as the folders found below it.
        std::filesystem::create_symlink("../..", dir / "deep/a/b/top");
        std::filesystem::create_directories(dir / "linked");
        WriteFile(dir / "linked/w.txt", Pattern(200, 10));
        WriteFile(dir / "victim.txt", Pattern(200, 11));
        // The link has the name that encrypting w.txt writes to and points at victim.txt one
        // folder up. Writing through it would change victim.txt, which the row test compares after
        // each run.
        std::filesystem::create_symlink("../victim.txt", dir / "linked/w.txt.DPc");
        std::filesystem::create_directories(dir / "cased");
        WriteFile(dir / "cased/k.txt", Pattern(300, 12));
        ASSERT_EQ(EncryptFile(dir / "a.txt", dir / "cased/K.TXT.dpc", "secret phrase", *blowfish, OutputRules{}),
                  FileCryptResult::frDone);
    }

    TempDir dir;
    Bytes plain = Pattern(20000, 4);
};

// Like the Cli row, but the checks after the run look at files by content, guarded by existence
// where a row may or may not have made or removed them.
TEST_P(CliMany, Row)
{
    const Case& c = GetParam();
    const CliRun run = RunCli(dir.Path().string(), c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    // The per-file notes and the closing count are expected on standard error even when the run
    // succeeds, so standard output is not searched.
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    for (const auto& name : c.mustExist) {
        EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
    }
    for (const auto& name : c.mustNotExist) {
        EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
    }
    // Holds for the whole table because no row forces an output over this name. A new row that
    // does so needs a condition here.
    EXPECT_EQ(ReadFile(dir / "taken.txt.DPc"), Pattern(100, 3)) << "an existing output is kept without --force";
    // Work files are made beside their outputs, so subfolders are searched too. The recursive
    // iterator does not enter symbolic links to folders by default, which keeps the links in loop
    // and deep from leading it round again.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Path())) {
        EXPECT_EQ(entry.path().filename().string().rfind(".swk", 0), std::string::npos)
            << "a work file was left: " << entry.path();
    }
    if (std::filesystem::exists(dir / "out/good")) {
        // good.DPc was made from a.txt, so its restored form must equal plain.
        EXPECT_EQ(ReadFile(dir / "out/good"), plain);
    }
    EXPECT_EQ(ReadFile(dir / "victim.txt"), Pattern(200, 11)) << "a link's target is never written";
    // With --remove the notes of one tree may be gone, which is right if they were encrypted.
    // Whatever is still there must have its own bytes and not those of the other tree.
    for (const char* tree : {"one", "two"}) {
        const std::string notes = dir / (std::string(tree) + "/data/notes");
        if (std::filesystem::exists(notes)) {
            EXPECT_EQ(ReadFile(notes), Pattern(400, static_cast<uint32_t>(tree[0]))) << tree;
        }
    }
    // Both names are restored from encryptions of a.txt. In the "twice" row this also shows that n
    // came from n.DPc: decrypting n.DPc.DPc gives an encrypted file, not these bytes.
    for (const char* name : {"twice/n", "cased/K.TXT"}) {
        if (std::filesystem::exists(dir / name)) {
            EXPECT_EQ(ReadFile(dir / name), plain) << name;
        }
    }
    // Decrypting with the library shows that the walk wrote a complete file. The result goes to
    // the top folder, where it cannot collide with tree/x.txt.
    if (std::filesystem::exists(dir / "tree/x.txt.DPc")) {
        const auto blowfish = FindAlgorithm("Blowfish")->create();
        ASSERT_EQ(DecryptFile(dir / "tree/x.txt.DPc", dir / "x.back", "secret phrase", *blowfish, OutputRules{}),
                  FileCryptResult::frDone);
        EXPECT_EQ(ReadFile(dir / "x.back"), Pattern(70000, 5));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CliMany, ::testing::ValuesIn(ManyCases), RowName);

// Takes its list from the registry, so an algorithm added there is tested here without a new row.
TEST(CliAlgorithms, EveryAlgorithmRoundTrips)
{
    for (const AlgorithmEntry& entry : Algorithms()) {
        // A new folder for each algorithm, since the fixed names p, q and r would otherwise
        // already exist and be refused without --force.
        TempDir dir;
        std::string name(entry.name);
        for (auto& ch : name) {
            // The cast to unsigned char is needed because tolower is undefined for negative values
            // other than EOF.
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        }
        SCOPED_TRACE(name);
        // 12345 bytes end in a part block for either usual block size: 1543 blocks of 8 and 1 byte
        // over, or 771 blocks of 16 and 9 over.
        const Bytes plain = Pattern(12345, static_cast<uint32_t>(entry.id));
        WriteFile(dir / "p", plain);
        // No newline at the end: a phrase file need not have one.
        WriteFile(dir / "pw", Bytes{'k', 'e', 'y'});
        const std::string root = dir.Path().string();
        ASSERT_EQ(RunCli(root, {"encrypt", "-a", name, "--passphrase-file", "pw", "p"}).status, 0);
        // The encrypted file is longer by a fixed 32 bytes and is not padded to whole blocks:
        // 12345 bytes become 12377 whatever the cipher.
        EXPECT_EQ(std::filesystem::file_size(dir / "p.DPc"), plain.size() + 32);
        ASSERT_EQ(RunCli(root, {"decrypt", "-a", name, "--passphrase-file", "pw", "-o", "q", "p.DPc"}).status, 0);
        EXPECT_EQ(ReadFile(dir / "q"), plain);

        // Without -a the program has to find the cipher itself. With r restored correctly and the
        // name reported, no other registered algorithm was taken for the right one.
        const CliRun found = RunCli(root, {"decrypt", "--passphrase-file", "pw", "-o", "r", "p.DPc"});
        ASSERT_EQ(found.status, 0) << found.err;
        // Compared whole, so any further line on standard error fails the test too.
        EXPECT_EQ(found.err, "sealwick-cli: \"p.DPc\": encrypted with " + std::string(entry.name) + "\n");
        EXPECT_EQ(ReadFile(dir / "r"), plain);
        const CliRun check = RunCli(root, {"check", "--passphrase-file", "pw", "p.DPc"});
        EXPECT_EQ(check.status, 0) << check.err;
        // For check the finding is the result, so it goes to standard output, while decrypt
        // reports the same finding on standard error.
        EXPECT_EQ(check.out,
                  "p.DPc: the pass phrase opens it with " + std::string(entry.name) + " (the body is not checked)\n");
    }
}

// A private file stays private through encryption and back, whatever the umask would allow; the
// walk of -r and -j goes the same way.
TEST(CliPermissions, APrivateFileStaysPrivateThroughTheRoundTrip)
{
    // The mask is set so that the test does not depend on the caller's, and the child inherits it.
    // Under 022 a file created with the usual 0666 gets 0644, readable by others, so the modes
    // expected below can come only from the input files.
    const mode_t previous = ::umask(022);
    TempDir dir;
    WriteFile(dir / "secret", Pattern(5000, 3));
    // The mode is set explicitly because WriteFile creates files with whatever the mask leaves.
    ASSERT_EQ(::chmod((dir / "secret").c_str(), 0600), 0);
    WriteFile(dir / "pw", Bytes{'k', 'e', 'y'});
    std::filesystem::create_directory(dir / "tree");
    WriteFile(dir / "tree/a", Pattern(100, 4));
    WriteFile(dir / "tree/b", Pattern(100, 5));
    ASSERT_EQ(::chmod((dir / "tree/a").c_str(), 0600), 0);
    ASSERT_EQ(::chmod((dir / "tree/b").c_str(), 0640), 0);
    const std::string root = dir.Path().string();
    const CliRun encrypted = RunCli(root, {"encrypt", "--passphrase-file", "pw", "secret"});
    ASSERT_EQ(encrypted.status, 0) << encrypted.err;
    const CliRun decrypted = RunCli(root, {"decrypt", "--passphrase-file", "pw", "-o", "back", "secret.DPc"});
    ASSERT_EQ(decrypted.status, 0) << decrypted.err;
    // Two workers on a walk, so that the mode is checked on that path as well as for a single
    // named file.
    const CliRun walked = RunCli(root, {"encrypt", "-q", "-r", "-j2", "--passphrase-file", "pw", "tree"});
    ASSERT_EQ(walked.status, 0) << walked.err;
    ::umask(previous);

    const auto mode = [&dir](const char* name) {
        struct stat st {};
        EXPECT_EQ(::stat((dir / name).c_str(), &st), 0) << name;
        // The mask keeps the permission bits with the set-user, set-group and sticky bits and
        // drops the file type, so 0600 can be compared directly.
        return st.st_mode & 07777;
    };
    EXPECT_EQ(mode("secret.DPc"), 0600u);
    EXPECT_EQ(mode("back"), 0600u);
    EXPECT_EQ(mode("tree/a.DPc"), 0600u);
    // 0640 and not 0600: the input's mode is carried over, not merely narrowed to its owner. Group
    // reading survives and reading by others is not added.
    EXPECT_EQ(mode("tree/b.DPc"), 0640u);
}

// --- standard input and output ---------------------------------------------------------------

struct PipedRun {
    int status = -1; // -1 when killed at the deadline
    std::string out;
    std::string err;
};

// Writes the bytes to a pipe until they are all written or the reader has gone.
void WriteAllAndClose(int fd, const Bytes& bytes)
{
    // Takes over the descriptor and closes it at the end, which is how the reader learns that the
    // input is complete. A single write may take less than asked, so done moves on by what was
    // really written.
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // When the reader has gone, write fails, provided SIGPIPE is ignored as the callers
        // arrange. That is a normal end here: a program may refuse its input after the first
        // bytes.
        if (n <= 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    ::close(fd);
}

// Runs the program with standard input and output as pipes, fed and drained by helper threads so
// that a long stream stalls neither side; stdoutFd, when given, is its standard output instead (a
// pseudo-terminal). The run is killed after a minute.
PipedRun RunPiped(const std::string& folder, const std::vector<std::string>& args, const Bytes& input,
                  int stdoutFd = -1)
{
    ::signal(SIGPIPE, SIG_IGN); // a child that stops reading early must not end the test
    TempDir capture;
    const std::string errPath = capture / "err";
    int in[2];
    int out[2];
    // The ends placed on descriptors 0 and 1 by dup2 lose the close-on-exec flag, and the other
    // copies vanish at execv. Without the flag the program would itself hold the write end of its
    // standard input and would never see the end of it.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
        // The default result has status -1, which fails the caller's check of the status.
        return {};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (::chdir(folder.c_str()) != 0 || err < 0) {
            ::_exit(120);
        }
        ::dup2(in[0], 0);
        ::dup2(stdoutFd >= 0 ? stdoutFd : out[1], 1);
        ::dup2(err, 2);
        // The copies are filled before pointers into them are taken, as in RunCli, so the pointers
        // stay good until execv.
        std::vector<std::string> copies = args;
        std::string program = SEALWICK_CLI;
        std::vector<char*> argv{program.data()};
        for (auto& a : copies) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    PipedRun run;
    // The descriptor is captured by value and belongs to the thread from here on, since
    // WriteAllAndClose closes it. The input is captured by reference, which holds because the
    // thread is joined before this function returns.
    std::thread feeder([&input, fd = in[1]] { WriteAllAndClose(fd, input); });
    // Writes straight into run, so run.out must not be read before the join. When the child's
    // output goes to stdoutFd, nobody writes to this pipe and the thread ends with an empty
    // string.
    std::thread drainer([&run, fd = out[0]] {
        run.out = Slurp(fd);
        ::close(fd);
    });
    // The steady clock is not moved by changes of the system time, so the limit stays sixty
    // seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    // With WNOHANG the call gives 0 while the child still runs, so the loop can watch the deadline
    // between looks.
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            // Marks the run as killed. The test for status >= 0 below then gives -1 before the
            // value is decoded as a wait status.
            status = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Both joins come after the child has ended. The parent closed its copies of in[0] and out[1],
    // so with the child gone a blocked write fails and the read reaches its end, and neither
    // thread can hold up the join.
    feeder.join();
    drainer.join();
    run.status = status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Read after the child has ended, so the text is complete.
    const int e = ::open(errPath.c_str(), O_RDONLY);
    run.err = Slurp(e);
    ::close(e);
    return run;
}

// Turns bytes into a string of the same length so that they can be compared with captured output,
// zero bytes included.
std::string Text(const Bytes& bytes)
{
    return {bytes.begin(), bytes.end()};
}

// The same phrase is passed to the library here and written to the "pw" files for the program.
// Both must stay equal, or the program's results no longer match the library's.
const std::string PipePhrase = "pipe phrase";

// The encryption of the plain file, in encryptedPath, which a test may use again for another.
Bytes EncryptedWith(std::string_view algorithm, const std::string& plainPath, const std::string& encryptedPath)
{
    const auto cipher = FindAlgorithm(algorithm)->create();
    // Replacing is allowed because tests call this repeatedly with one output path. EXPECT is used
    // because ASSERT returns without a value and so works only in functions that return void.
    EXPECT_EQ(EncryptFile(plainPath, encryptedPath, PipePhrase, *cipher, OutputRules{.replace = true}),
              FileCryptResult::frDone);
    return ReadFile(encryptedPath);
}

// A cipher, a length and which halves of the round trip go through pipes. A half that is not piped
// uses named files, so a row with one of each also shows that the two kinds of run understand each
// other's output.
struct PipeCase {
    std::string_view algorithm;
    // The length also seeds the plain bytes. The values cover an empty body, a body below one
    // block, lengths just past a round number such as 8193 = 8192 + 1, and 3145735 bytes, which is
    // 3 MiB and 7.
    size_t size;
    bool encryptPiped; // else from a file into a file
    bool decryptPiped;
};

// clang-format off
const PipeCase PipeCases[] = {
    {"Blowfish",  20000,                 true,  false},
    {"Rijndael",  20000,                 false, true},
    {"3DES",      5,                     true,  true},  // less than one block
    {"Serpent",   0,                     true,  true},  // the check block alone
    {"Twofish",   (size_t{3} << 20) + 7, true,  true},  // several chunks
    {"RC6",       4096,                  true,  false},
    {"Mars",      100,                   false, true},
    {"Cast256",   8193,                  true,  true},
};
// clang-format on

// What goes through a pipe is byte for byte what a file gives, both ways, and decryption from a
// pipe finds the cipher from the check block it has already read.
TEST(CliStreams, PipesGiveWhatFilesGive)
{
    for (const PipeCase& c : PipeCases) {
        SCOPED_TRACE(std::string(c.algorithm) + " " + std::to_string(c.size));
        TempDir dir;
        const std::string root = dir.Path().string();
        const Bytes plain = Pattern(c.size, static_cast<uint32_t>(c.size));
        WriteFile(dir / "plain", plain);
        WriteFile(dir / "pw", Bytes(PipePhrase.begin(), PipePhrase.end()));
        // The library's file is the yardstick. Comparing with it byte for byte works because the
        // same phrase, cipher and plain bytes give the same encrypted file.
        const Bytes reference = EncryptedWith(c.algorithm, dir / "plain", dir / "reference.DPc");
        // Holds for the empty body too, which gives a file of exactly 32 bytes.
        ASSERT_EQ(reference.size(), plain.size() + 32);

        Bytes encrypted;
        if (c.encryptPiped) {
            // Given "-" as input, the program needs -o, since there is no name to derive an output
            // from; "-o -" sends the result to standard output.
            const PipedRun run = RunPiped(
                root, {"encrypt", "-a", std::string(c.algorithm), "--passphrase-file", "pw", "-", "-o", "-"}, plain);
            ASSERT_EQ(run.status, 0) << run.err;
            encrypted.assign(run.out.begin(), run.out.end());
        } else {
            const CliRun run =
                RunCli(root, {"encrypt", "-a", std::string(c.algorithm), "--passphrase-file", "pw", "plain"});
            ASSERT_EQ(run.status, 0) << run.err;
            // No -o was given, so the program has put the result beside the input with .DPc added.
            encrypted = ReadFile(dir / "plain.DPc");
        }
        // Compared inside ASSERT_TRUE, so that a difference prints this one line and not the whole
        // contents of both sides, which may be megabytes.
        ASSERT_TRUE(encrypted == reference) << "the encrypted bytes differ from a file's";

        // Decryption starts from what the program produced, under a new name, so that its default
        // output "sent" does not meet the existing "plain".
        WriteFile(dir / "sent.DPc", encrypted);
        if (c.decryptPiped) {
            const PipedRun run = RunPiped(root, {"decrypt", "--passphrase-file", "pw", "-", "-o", "-"}, encrypted);
            ASSERT_EQ(run.status, 0) << run.err;
            // No -a was given, so the cipher had to be found from the stream itself, which cannot
            // be read a second time. The report must be on standard error, as standard output
            // carries the data.
            EXPECT_NE(run.err.find("standard input: encrypted with"), std::string::npos) << run.err;
            EXPECT_TRUE(run.out == Text(plain)) << "the decrypted bytes differ";
        } else {
            const CliRun run = RunCli(root, {"decrypt", "--passphrase-file", "pw", "sent.DPc"});
            ASSERT_EQ(run.status, 0) << run.err;
            EXPECT_TRUE(ReadFile(dir / "sent") == plain) << "the decrypted bytes differ";
        }
    }
}

// The input is a leading part of one valid encrypted file, so a row fails for its length, its
// phrase or its cipher, and not for damaged bytes.
struct StreamFailure {
    const char* name;
    std::vector<std::string> args;
    // At most the file's size, here 5000 + 32 = 5032. The row with 31 stops one byte short of the
    // part before the body.
    size_t inputBytes; // how much of the encrypted file the pipe carries
    int status;
    const char* message;
};

// A stream that cannot be decrypted writes nothing at all to standard output.
TEST(CliStreams, AFailedDecryptionWritesNothing)
{
    TempDir dir;
    const std::string root = dir.Path().string();
    WriteFile(dir / "plain", Pattern(5000));
    WriteFile(dir / "pw", Bytes(PipePhrase.begin(), PipePhrase.end()));
    // The first word of the right phrase, so a comparison that stopped at the end of the shorter
    // text would let it pass.
    WriteFile(dir / "wrong", Bytes{'p', 'i', 'p', 'e'});
    const Bytes encrypted = EncryptedWith("Blowfish", dir / "plain", dir / "plain.DPc");
    // clang-format off
    const std::vector<StreamFailure> cases = {
        {"cut inside the check block", {"decrypt", "--passphrase-file", "pw", "-", "-o", "-"}, 31, 1,
         "standard input is not an encrypted file"},
        {"empty", {"decrypt", "--passphrase-file", "pw", "-", "-o", "-"}, 0, 1, "not an encrypted file"},
        {"wrong pass phrase", {"decrypt", "--passphrase-file", "wrong", "-", "-o", "-"}, encrypted.size(), 3,
         "incorrect pass phrase for standard input"},
        {"another cipher named", {"decrypt", "-a", "twofish", "--passphrase-file", "pw", "-", "-o", "-"},
         encrypted.size(), 3, "not encrypted with Twofish"},
        {"wrong pass phrase into a file", {"decrypt", "--passphrase-file", "wrong", "-", "-o", "out"},
         encrypted.size(), 3, "nothing was written"},
    };
    // clang-format on
    for (const StreamFailure& c : cases) {
        SCOPED_TRACE(c.name);
        const PipedRun run = RunPiped(root, c.args, Bytes(encrypted.begin(), encrypted.begin() + c.inputBytes));
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // Bytes sent to a pipe cannot be taken back, so the program has to settle that phrase and
        // cipher fit before it writes the first one. That is why the output must be empty and not
        // merely wrong.
        EXPECT_TRUE(run.out.empty()) << run.out.size() << " bytes written";
        // Matters for the row that names a file with -o: a refused stream must not leave even an
        // empty file there.
        EXPECT_FALSE(std::filesystem::exists(dir / "out"));
    }
}

// Ciphertext would garble a terminal: it is refused unless forced, plain text is not.
TEST(CliStreams, ATerminalTakesNoCiphertextUnlessForced)
{
    TempDir dir;
    const std::string root = dir.Path().string();
    WriteFile(dir / "pw", Bytes(PipePhrase.begin(), PipePhrase.end()));
    // Five letters without a newline. A terminal normally turns a newline into carriage return and
    // newline on output, which would spoil the exact comparison at the end.
    WriteFile(dir / "plain", Bytes{'h', 'e', 'l', 'l', 'o'});
    const Bytes encrypted = EncryptedWith("Blowfish", dir / "plain", dir / "plain.DPc");
    int master = -1;
    int slave = -1;
    // The program gets the slave side as standard output and sees a terminal; the test reads on
    // the master side what would have been shown.
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const auto written = [master] {
        std::string text;
        char buf[4096];
        pollfd ready{master, POLLIN, 0};
        // The test keeps the slave side open, so a plain read would wait for ever once the data is
        // gone. Polling instead takes 200 milliseconds of silence as the end. Each call also
        // empties the terminal, so the next run's output is not mixed with the last.
        while (::poll(&ready, 1, 200) > 0 && (ready.revents & POLLIN) != 0) {
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0) {
                break;
            }
            text.append(buf, static_cast<size_t>(n));
        }
        return text;
    };

    const Bytes plain = ReadFile(dir / "plain");
    const PipedRun refused = RunPiped(root, {"encrypt", "--passphrase-file", "pw", "-", "-o", "-"}, plain, slave);
    // Status 2, as for other mistakes on the command line, and nothing may have reached the
    // terminal before the refusal.
    EXPECT_EQ(refused.status, 2) << refused.err;
    EXPECT_NE(refused.err.find("standard output is a terminal"), std::string::npos) << refused.err;
    EXPECT_EQ(written(), "");

    const PipedRun forced = RunPiped(root, {"encrypt", "-f", "--passphrase-file", "pw", "-", "-o", "-"}, plain, slave);
    EXPECT_EQ(forced.status, 0) << forced.err;
    // Checks only that something came through, since the terminal may change some bytes of the
    // encrypted data on their way.
    EXPECT_FALSE(written().empty());

    // No -f here: decrypted output is allowed on a terminal without being forced.
    const PipedRun shown = RunPiped(root, {"decrypt", "--passphrase-file", "pw", "-", "-o", "-"}, encrypted, slave);
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(written(), "hello");
    ::close(slave);
    ::close(master);
}

// A named pipe, too, is read once: its cipher is found from the check block already read.
TEST(CliStreams, ANamedPipeNeedsNoCipherNamed)
{
    ::signal(SIGPIPE, SIG_IGN); // the writer must not end the test when a reader goes away early
    TempDir dir;
    const std::string root = dir.Path().string();
    WriteFile(dir / "pw", Bytes(PipePhrase.begin(), PipePhrase.end()));
    const Bytes plain = Pattern(30000, 7);
    WriteFile(dir / "plain", plain);
    const Bytes encrypted = EncryptedWith("Serpent", dir / "plain", dir / "plain.DPc");
    ASSERT_EQ(::mkfifo((dir / "in.DPc").c_str(), 0600), 0);
    // The writer waits for the reader a bounded time, so a run that never opens the pipe ends.
    std::thread writer([&] {
        // The same sixty seconds as RunPiped allows the program, so both sides give up at about
        // the same time.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int fd = -1;
        // Opening a FIFO for writing without blocking fails while no reader has it open, so the
        // loop tries again every 5 milliseconds. Once it is open, the flag is cleared, because a
        // nonblocking write would fail on a full pipe and WriteAllAndClose would take that for a
        // reader that has gone.
        while ((fd = ::open((dir / "in.DPc").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (fd < 0) {
            return;
        }
        ::fcntl(fd, F_SETFL, 0);
        WriteAllAndClose(fd, encrypted);
    });
    // Its default output name is found without opening it, which would take the stream's start.
    const PipedRun run = RunPiped(root, {"decrypt", "--passphrase-file", "pw", "in.DPc"}, Bytes{});
    // Joined before the first ASSERT below: leaving the test with a running thread object would
    // end the whole process.
    writer.join();
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("\"in.DPc\": encrypted with Serpent"), std::string::npos) << run.err;
    // The FIFO's name gives the output name like that of a regular file, "in" from "in.DPc".
    EXPECT_EQ(ReadFile(dir / "in"), plain);
}

// --- self-extracting programs as inputs ---------------------------------------------------------

// A program restores its file beside itself, under the name it carries and the usual output rules,
// without being run; what its stub could not open is refused as a wrong pass phrase.
TEST(CliPrograms, DecryptRestoresTheCarriedFile)
{
    TempDir dir;
    const std::string root = dir.Path().string();
    WriteFile(dir / "pw", Bytes(PipePhrase.begin(), PipePhrase.end()));
    WriteFile(dir / "wrong", Bytes{'n', 'o'});
    const Bytes plain = Pattern(40000, 11);
    WriteFile(dir / "plain", plain);
    std::filesystem::create_directory(dir / "sub");
    // The field holds "report.doc.dpa" and the file is restored as "report.doc". The Twofish
    // payload fits the stub length chosen, which belongs to a Twofish stub.
    WriteProgram(dir / "sub/report.exe", FormatTwofishStubLength, "report.doc.dpa",
                 EncryptedWith("Twofish", dir / "plain", dir / "plain.DPc"));
    // The Rijndael payload sits behind a stub length that belongs to Blowfish. The phrase is
    // right, yet the program must refuse it, because that stub could not have opened it. The path
    // plain.DPc is used a second time, which EncryptedWith allows.
    WriteProgram(dir / "sub/other.exe", FormatBlowfishStubLength, "other.doc.dpa",
                 EncryptedWith("Rijndael", dir / "plain", dir / "plain.DPc"));

    // The rows run in order in one folder and build on one another: "beside the program" leaves
    // sub/report.doc in place, and the next row needs it there to be refused.
    struct Run {
        const char* name;
        std::vector<std::string> args;
        int status;
        const char* message;
        const char* written; // the file restored, if any
    };
    // clang-format off
    const std::vector<Run> runs = {
        {"wrong pass phrase", {"decrypt", "--passphrase-file", "wrong", "sub/report.exe"}, 3,
         "a self-extracting program carrying \"report.doc\"", nullptr},
        {"a payload its stub cannot open", {"decrypt", "--passphrase-file", "pw", "sub/other.exe"}, 3,
         "its stub's cipher does not open it", nullptr},
        {"beside the program", {"decrypt", "--passphrase-file", "pw", "sub/report.exe"}, 0,
         "\"sub/report.exe\": a self-extracting program carrying \"report.doc\", encrypted with Twofish",
         "sub/report.doc"},
        {"not over an existing file", {"decrypt", "--passphrase-file", "pw", "sub/report.exe"}, 1, "--force",
         nullptr},
        {"over it with --force", {"decrypt", "-f", "-q", "--passphrase-file", "pw", "sub/report.exe"}, 0, "",
         "sub/report.doc"},
        {"to a name of its own", {"decrypt", "--passphrase-file", "pw", "-o", "mine", "sub/report.exe"}, 0, "",
         "mine"},
        {"into --output-dir", {"decrypt", "--passphrase-file", "pw", "--output-dir", "out", "sub/report.exe"}, 0, "",
         "out/report.doc"},
    };
    // clang-format on
    for (const Run& r : runs) {
        SCOPED_TRACE(r.name);
        if (r.written != nullptr) {
            // Clears what an earlier row may have left, so the file found afterwards was written
            // by this run. Removing a missing file is no error.
            std::filesystem::remove(dir / r.written);
        }
        if (std::string(r.name) == "over it with --force") {
            // Other contents under the output name: if the file equals plain afterwards, it was
            // really replaced and not just left alone.
            WriteFile(dir / "sub/report.doc", Bytes{'o', 'l', 'd'});
        }
        const CliRun run = RunCli(root, r.args);
        EXPECT_EQ(run.status, r.status) << run.err;
        EXPECT_NE(run.err.find(r.message), std::string::npos) << run.err;
        if (r.written != nullptr) {
            // The path shows where the output goes: beside the program by default, but -o and
            // --output-dir are taken from the folder the program runs in.
            EXPECT_EQ(ReadFile(dir / r.written), plain);
        }
    }
    // The refused program must not have left its file behind, whichever row ran last.
    EXPECT_FALSE(std::filesystem::exists(dir / "sub/other.doc"));

    const PipedRun piped = RunPiped(root, {"decrypt", "--passphrase-file", "pw", "-o", "-", "sub/report.exe"}, Bytes{});
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_TRUE(piped.out == Text(plain)) << "standard output carries the restored file";
}

// A program is known by its layout, not its name: decrypt restores what it carries beside it
// without -o, whatever the program is called, alone or with others in one run. A file that is no
// program and does not end in .DPc still has no output name.
TEST(CliPrograms, AProgramOpensWhateverItsName)
{
    // One file on the command line. It becomes a program when it has a carried name, and otherwise
    // holds the plain bytes under its own name.
    struct Input {
        const char* file;
        const char* carried; // the restored name; nullptr: a plain file, no program
    };
    struct Run {
        const char* name;
        std::vector<Input> inputs;
        int status;
        const char* message;
    };
    // clang-format off
    const std::vector<Run> cases = {
        {"a Linux program", {{"report.run", "report.doc"}}, 0,
         "\"report.run\": a self-extracting program carrying \"report.doc\", encrypted with Blowfish"},
        {"a Windows program", {{"report.exe", "report.doc"}}, 0, "\"report.exe\": a self-extracting program"},
        {"no extension", {{"report", "report.doc"}}, 0, "\"report\": a self-extracting program"},
        {"odd letter case", {{"Report.RuN", "Mixed Case.TXT"}}, 0,
         "\"Report.RuN\": a self-extracting program carrying \"Mixed Case.TXT\""},
        {"several in one run", {{"a.run", "a.doc"}, {"b", "b.doc"}}, 0, "2 done, 0 failed"},
        {"a plain file", {{"notes.txt", nullptr}}, 2,
         "cannot derive an output name: \"notes.txt\" does not end in \".DPc\""},
    };
    // clang-format on
    for (const Run& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteFile(dir / "pw", Bytes(PipePhrase.begin(), PipePhrase.end()));
        const Bytes plain = Pattern(20000, 3);
        WriteFile(dir / "plain", plain);
        const Bytes encrypted = EncryptedWith("Blowfish", dir / "plain", dir / "plain.DPc");
        std::vector<std::string> args = {"decrypt", "--passphrase-file", "pw"};
        for (const Input& in : c.inputs) {
            if (in.carried == nullptr) {
                // Plain bytes hold no name field, and the name does not end in .DPc, so there is
                // nothing to derive an output name from.
                WriteFile(dir / in.file, plain);
            } else {
                // The same stub length serves all the names here, so what differs between the rows
                // is the file's name and nothing in its layout. The carried name gets the ".dpa"
                // that the restored name loses again.
                WriteProgram(dir / in.file, FormatBlowfishStubLength, std::string(in.carried) + ".dpa", encrypted);
            }
            args.emplace_back(in.file);
        }
        // Taken after the inputs are written and before the run, so the difference afterwards is
        // the program's doing.
        const std::set<std::string> before = dir.Names();

        const CliRun run = RunCli(dir.Path().string(), args);

        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // The folder must hold what it held before and the carried files, nothing more: comparing
        // whole sets catches a stray file as well as a missing one. For the plain file the set
        // must be unchanged.
        std::set<std::string> expected = before;
        for (const Input& in : c.inputs) {
            if (in.carried != nullptr) {
                expected.insert(in.carried);
            }
        }
        EXPECT_EQ(dir.Names(), expected);
        for (const Input& in : c.inputs) {
            // ReadFile throws on a missing file. The set comparison has already reported that
            // case, so it is passed over here.
            if (in.carried != nullptr && std::filesystem::exists(dir / in.carried)) {
                EXPECT_EQ(ReadFile(dir / in.carried), plain) << in.carried;
            }
        }
    }
}

// The name a program carries was chosen by whoever made it: like its stub, decrypt never follows a
// link at that name nor writes into what it points to; --force replaces the entry itself.
TEST(CliPrograms, TheCarriedNameIsTheEntryItselfNeverALinksTarget)
{
    TempDir dir;
    const std::string root = dir.Path().string();
    WriteFile(dir / "pw", Bytes(PipePhrase.begin(), PipePhrase.end()));
    const Bytes plain = Pattern(3000, 5);
    WriteFile(dir / "plain", plain);
    WriteProgram(dir / "prog.exe", FormatBlowfishStubLength, "notes.dpa",
                 EncryptedWith("Blowfish", dir / "plain", dir / "plain.DPc"));
    const Bytes victim{'m', 'i', 'n', 'e'};
    WriteFile(dir / "victim", victim);
    // The carried name "notes" is taken by a link to "victim" before the program runs, so
    // following the link would be visible as a change in victim.
    std::filesystem::create_symlink("victim", dir / "notes");

    // The link itself counts as an existing entry, so without --force the run stops, as it would
    // for a regular file of that name.
    const CliRun refused = RunCli(root, {"decrypt", "--passphrase-file", "pw", "prog.exe"});
    EXPECT_EQ(refused.status, 1) << refused.err;
    EXPECT_NE(refused.err.find("\"notes\" exists"), std::string::npos) << refused.err;

    const CliRun forced = RunCli(root, {"decrypt", "-f", "--passphrase-file", "pw", "prog.exe"});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(ReadFile(dir / "victim"), victim) << "the link's target is never written";
    // is_symlink looks at the entry and does not follow it, so it shows that a regular file has
    // taken the link's place.
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "notes")) << "the link itself is replaced";
    EXPECT_EQ(ReadFile(dir / "notes"), plain);

    // A name the user gives is the user's own: a link there is written through as usual.
    std::filesystem::create_symlink("victim", dir / "mine");
    // Must come last: it overwrites victim through the link, and the checks above need the old
    // contents.
    const CliRun own = RunCli(root, {"decrypt", "-f", "--passphrase-file", "pw", "-o", "mine", "prog.exe"});
    EXPECT_EQ(own.status, 0) << own.err;
    EXPECT_EQ(ReadFile(dir / "victim"), plain);
}

// A carried name no stub would restore (a control character, a path) is said as such: the pass
// phrase is right, and with -o the file is restored under a name of the user's.
TEST(CliPrograms, ANameNoStubRestoresIsNotAWrongPassPhrase)
{
    TempDir dir;
    const std::string root = dir.Path().string();
    WriteFile(dir / "pw", Bytes(PipePhrase.begin(), PipePhrase.end()));
    const Bytes plain = Pattern(3000, 6);
    WriteFile(dir / "plain", plain);
    const Bytes payload = EncryptedWith("Twofish", dir / "plain", dir / "plain.DPc");
    // One field with a terminal control sequence, one with a path that leads out of the folder.
    // Neither may be used as a file name, though the payload behind both is sound.
    for (const std::string_view field : {"a\x1b[2Jb.dpa", "../up.dpa"}) {
        SCOPED_TRACE(field);
        WriteProgram(dir / "prog.exe", FormatTwofishStubLength, field, payload);
        const CliRun check = RunCli(root, {"check", "--passphrase-file", "pw", "prog.exe"});
        // check writes no file, so an unusable name is only mentioned and the status stays 0.
        EXPECT_EQ(check.status, 0) << check.err;
        EXPECT_NE(check.out.find("(a name no stub restores); the pass phrase opens it with Twofish"), std::string::npos)
            << check.out;
        const CliRun decrypt = RunCli(root, {"decrypt", "--passphrase-file", "pw", "prog.exe"});
        // Status 1 and not 3, which is the status for a phrase that does not open the file. The
        // user should learn that the name is the obstacle and that -o gets round it.
        EXPECT_EQ(decrypt.status, 1) << decrypt.err;
        EXPECT_NE(decrypt.err.find("cannot be restored safely"), std::string::npos) << decrypt.err;
        EXPECT_EQ(decrypt.err.find("incorrect pass phrase"), std::string::npos) << decrypt.err;
        // The first field's run leaves this file, and without --force the second would be refused
        // because of it.
        std::filesystem::remove(dir / "out");
        const CliRun named = RunCli(root, {"decrypt", "--passphrase-file", "pw", "-o", "out", "prog.exe"});
        EXPECT_EQ(named.status, 0) << named.err;
        EXPECT_EQ(ReadFile(dir / "out"), plain);
    }
    // From the test's folder, "../up" would be this path beside it. It must not have been written
    // for either field.
    EXPECT_FALSE(std::filesystem::exists(dir.Path().parent_path() / "up"));
}

// A program piped in is read on to where each stub ends, as from a file; a stream that only starts
// like one, or a wrong pass phrase, is refused as such.
TEST(CliPrograms, AProgramOnStandardInputRestoresItsFile)
{
    TempDir dir;
    const std::string root = dir.Path().string();
    WriteFile(dir / "pw", Bytes(PipePhrase.begin(), PipePhrase.end()));
    WriteFile(dir / "wrong", Bytes{'n', 'o'});
    const Bytes plain = Pattern(70000, 8);
    WriteFile(dir / "plain", plain);
    // A stub length, the cipher that belongs to it and the first bytes the program is given.
    struct Layout {
        uint64_t stubLength;
        std::string_view algorithm;
        const char* magic;
    };
    // Three stub lengths, two with a Windows start and one with a Linux start. The payload lies at
    // a different place in each, so a reader that knew a single length would fail on the others.
    for (const Layout layout :
         {Layout{FormatBlowfishStubLength, "Blowfish", "MZ"}, Layout{WindowsTwofishStubLength, "Twofish", "MZ"},
          Layout{BlowfishStubLength, "Blowfish",
                 "\x7f"
                 "ELF"}}) {
        SCOPED_TRACE(layout.stubLength);
        WriteProgram(dir / "prog.exe", layout.stubLength, "report.doc.dpa",
                     EncryptedWith(layout.algorithm, dir / "plain", dir / "plain.DPc"));
        Bytes program = ReadFile(dir / "prog.exe");
        // WriteProgram leaves the stub as zero bytes, so the usual first bytes of an executable
        // are put in by hand. strlen leaves out the closing zero and copies 2 bytes for "MZ" and 4
        // for ELF; the file keeps its length.
        std::copy_n(layout.magic, std::strlen(layout.magic), program.begin());

        const PipedRun run = RunPiped(root, {"decrypt", "--passphrase-file", "pw", "-o", "-", "-"}, program);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(run.out == Text(plain)) << "standard output carries the restored file";
        // The data is on standard output, so the note about what was found has to be on standard
        // error.
        EXPECT_NE(run.err.find("standard input: a self-extracting program carrying \"report.doc\""), std::string::npos)
            << run.err;

        const PipedRun wrong = RunPiped(root, {"decrypt", "--passphrase-file", "wrong", "-o", "-", "-"}, program);
        // A recognised program gets the message about its stub's cipher. The stream further down,
        // in which no program is found, gets the one for an ordinary encrypted file.
        EXPECT_EQ(wrong.status, 3) << wrong.err;
        EXPECT_NE(wrong.err.find("its stub's cipher does not open it"), std::string::npos) << wrong.err;
        // As with an encrypted stream, nothing may be written before the phrase is known to fit.
        EXPECT_TRUE(wrong.out.empty());

        const PipedRun check = RunPiped(root, {"check", "--passphrase-file", "pw", "-"}, program);
        EXPECT_EQ(check.status, 0) << check.err;
    }
    // Starts like a program, carries nothing.
    Bytes elf = Pattern(100000, 2);
    // The literal is written in two parts because a hex escape takes in every hex digit after it:
    // in one piece, the E of ELF would become part of the number.
    std::copy_n("\x7f"
                "ELF",
                4, elf.begin());
    const PipedRun none = RunPiped(root, {"decrypt", "--passphrase-file", "pw", "-o", "-", "-"}, elf);
    // The stream is read past its promising start, no payload is found, and it ends as a file that
    // no algorithm opens, with status 3.
    EXPECT_EQ(none.status, 3) << none.err;
    EXPECT_NE(none.err.find("no algorithm opens it"), std::string::npos) << none.err;
}

// An input named ".DPc" or "..DPc" gives no output name: that file fails with a line, the others
// of the run go on.
TEST(CliNames, AnInputWithNoNameBeforeTheExtensionFails)
{
    TempDir dir;
    const std::string root = dir.Path().string();
    WriteFile(dir / "pw", Bytes(PipePhrase.begin(), PipePhrase.end()));
    WriteFile(dir / "plain", Pattern(500, 4));
    for (const char* name : {".DPc", "..DPc", "good.DPc"}) {
        // Only the files are needed, so the returned bytes are dropped. All three are properly
        // encrypted, and the name alone makes the first two fail.
        EncryptedWith("Blowfish", dir / "plain", dir / name);
    }
    for (const char* name : {".DPc", "..DPc"}) {
        SCOPED_TRACE(name);
        const CliRun alone = RunCli(root, {"decrypt", "--passphrase-file", "pw", name});
        // Alone, the missing output name counts as a mistake on the command line, status 2. With a
        // second input the test asks only that the status is not 0.
        EXPECT_EQ(alone.status, 2) << alone.err;
        EXPECT_NE(alone.err.find("cannot derive an output name: \"" + std::string(name) +
                                 "\" has no file name before \".DPc\""),
                  std::string::npos)
            << alone.err;
        const CliRun two = RunCli(root, {"decrypt", "-f", "--passphrase-file", "pw", name, "good.DPc"});
        EXPECT_NE(two.status, 0) << two.err;
        EXPECT_NE(two.err.find("has no file name before"), std::string::npos) << two.err;
        // good.DPc comes after the failing name on the command line, so its restored file shows
        // that the run went on.
        EXPECT_EQ(ReadFile(dir / "good"), ReadFile(dir / "plain"));
        // Removed so that the next name's run has to restore it again and cannot pass on the
        // earlier result.
        std::filesystem::remove(dir / "good");
    }
}

// check reads what decrypt reads: standard input, and the file a program carries.
TEST(CliPrograms, CheckTakesStandardInputAndPrograms)
{
    TempDir dir;
    const std::string root = dir.Path().string();
    WriteFile(dir / "pw", Bytes(PipePhrase.begin(), PipePhrase.end()));
    WriteFile(dir / "wrong", Bytes{'n', 'o'});
    WriteFile(dir / "plain", Pattern(5000, 3));
    const Bytes encrypted = EncryptedWith("Serpent", dir / "plain", dir / "plain.DPc");
    // Its payload is encrypted into two.DPc, apart from plain.DPc, and uses another cipher than
    // the stream, so the messages show which input was examined.
    WriteProgram(dir / "report.exe", FormatTwofishStubLength, "report.doc.dpa",
                 EncryptedWith("Twofish", dir / "plain", dir / "two.DPc"));

    struct Run {
        const char* name;
        std::vector<std::string> args;
        // What the pipe carries. For the rows that name a program it is empty, and the program's
        // file is read by name.
        Bytes input;
        int status;
        const char* message; // on standard output when it opens, else on standard error
    };
    // clang-format off
    const std::vector<Run> runs = {
        {"standard input", {"check", "--passphrase-file", "pw", "-"}, encrypted, 0,
         "standard input: the pass phrase opens it with Serpent (the body is not checked)"},
        {"standard input, wrong pass phrase", {"check", "--passphrase-file", "wrong", "-"}, encrypted, 3,
         "no algorithm opens it"},
        {"standard input cut short", {"check", "--passphrase-file", "pw", "-"}, Bytes(encrypted.begin(),
         encrypted.begin() + 31), 1, "not an encrypted file"},
        {"the pass phrase on standard input too", {"check", "--passphrase-fd", "0", "-"}, encrypted, 2,
         "cannot come from standard input"},
        {"a program", {"check", "--passphrase-file", "pw", "report.exe"}, {}, 0,
         "report.exe: a self-extracting program carrying \"report.doc\"; the pass phrase opens it with Twofish"},
        {"a program, wrong pass phrase", {"check", "--passphrase-file", "wrong", "report.exe"}, {}, 3,
         "its stub's cipher does not open it"},
    };
    // clang-format on
    for (const Run& r : runs) {
        SCOPED_TRACE(r.name);
        const PipedRun run = RunPiped(root, r.args, r.input);
        EXPECT_EQ(run.status, r.status) << run.err;
        // What check finds goes to standard output on success, while a refusal goes to standard
        // error, so the stream to search follows from the expected status.
        EXPECT_NE((r.status == 0 ? run.out : run.err).find(r.message), std::string::npos) << run.out << run.err;
        if (r.status != 0) {
            // The phrase fits a failed decrypt, where the user wonders about the output file. For
            // check it would make no sense, so the shared message must leave it out.
            EXPECT_EQ(run.err.find("nothing was written"), std::string::npos) << "check never writes" << run.err;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "report.doc"));
}

// A file encrypted on an older Windows system hashed "Kennwört" as its Windows-1252 bytes; here the
// word arrives as UTF-8, typed or read.
TEST(CliPassphraseForms, WindowsFileOpensWithTheSameWord)
{
    TempDir dir;
    const std::string root = dir.Path().string();
    // The name is replaced by a neutral one, so the program has nothing but the contents to go by.
    std::filesystem::copy_file(DataPath("kennwoert_1252.txt.DPc"), dir / "k.DPc");
    // The letter ö is the two bytes C3 B6 in UTF-8 and the single byte F6 in Windows-1252, so the
    // two forms hash differently and the program has to try the second to open this file.
    const std::string utf8 = "Kennw\xC3\xB6rt";
    WriteFile(dir / "utf8", Bytes(utf8.begin(), utf8.end()));
    const Bytes plain = ReadFile(DataPath("kennwoert_1252.txt"));

    const CliRun fromFile = RunCli(root, {"decrypt", "--passphrase-file", "utf8", "-o", "a", "k.DPc"});
    ASSERT_EQ(fromFile.status, 0) << fromFile.err;
    // The report names the form that fitted, not just the cipher, so the user learns that the file
    // depends on the older encoding.
    EXPECT_NE(fromFile.err.find("Twofish as its Windows-1252 bytes"), std::string::npos) << fromFile.err;
    EXPECT_EQ(ReadFile(dir / "a"), plain);

    const std::string line = utf8 + "\n";
    // The same word as a line on descriptor 3 and with the cipher named: the second form has to be
    // tried on this way too, and the newline removed first.
    const CliRun fromFd = RunCli(root, {"decrypt", "-a", "twofish", "--passphrase-fd", "3", "-o", "b", "k.DPc"}, &line);
    ASSERT_EQ(fromFd.status, 0) << fromFd.err;
    EXPECT_EQ(ReadFile(dir / "b"), plain);

    const CliRun check = RunCli(root, {"check", "--passphrase-file", "utf8", "k.DPc"});
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_NE(check.out.find("Twofish as its Windows-1252 bytes"), std::string::npos) << check.out;

    // Encryption hashes the UTF-8 bytes as they came.
    ASSERT_EQ(RunCli(root, {"encrypt", "-a", "twofish", "--passphrase-file", "utf8", "-o", "u.DPc", "a"}).status, 0);
    const auto twofish = FindAlgorithm("Twofish")->create();
    // The new file opens with the UTF-8 bytes and, in the next check, not with the Windows-1252
    // ones. The library tries the phrase exactly as given, so the two calls can tell the forms
    // apart.
    EXPECT_EQ(DecryptFile(dir / "u.DPc", dir / "c", utf8, *twofish, OutputRules{}), FileCryptResult::frDone);
    EXPECT_EQ(DecryptFile(dir / "u.DPc", dir / "d", "Kennw\xF6rt", *twofish, OutputRules{}),
              FileCryptResult::frIncorrectPass);
}

TEST(CliPassphrase, PrintsRandomLettersAndDigits)
{
    TempDir dir;
    const std::string root = dir.Path().string();
    const CliRun first = RunCli(root, {"passphrase"});
    const CliRun second = RunCli(root, {"passphrase", "--length", "40"});
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(second.status, 0) << second.err;
    // Twenty characters by default and a newline, 21 in all; with --length 40 it is 41.
    EXPECT_EQ(first.out.size(), 21u);
    EXPECT_EQ(second.out.size(), 41u);
    EXPECT_NE(first.out, second.out.substr(0, 21));
    for (const std::string& out : {first.out, second.out}) {
        EXPECT_EQ(out.back(), '\n');
        // The newline checked just above is left out of the range, since it is neither a letter
        // nor a digit.
        EXPECT_TRUE(std::all_of(out.begin(), out.end() - 1, [](char ch) { return std::isalnum(ch) != 0; })) << out;
    }
}

} // namespace
} // namespace sealwick::test

namespace sealwick::test {
namespace {

// sfx --system web and decrypt of the page it writes, with the page the build puts beside the program.
TEST(CliWebPage, WritesAPageThatDecryptRestoresAndRefusesWhatNoPageCarries)
{
    const std::string program = SEALWICK_CLI;
    // The page is looked for beside the program under test. When it is not there, the test is
    // reported as skipped, not as failed.
    if (!std::filesystem::exists(std::filesystem::path(program).parent_path() / "sealwick.html")) {
        GTEST_SKIP() << "the browser page is not built (no Emscripten)";
    }
    const TempDir dir;
    const std::string text = "pw\n";
    WriteFile(dir / "pw.txt", Bytes(text.begin(), text.end()));
    const Bytes plain(1000, 0x5a);
    WriteFile(dir / "report.doc", plain);
    ASSERT_EQ(
        RunCli(dir.Path().string(), {"encrypt", "-q", "-a", "rc6", "--passphrase-file", "pw.txt", "report.doc"}).status,
        0);
    // The plain file is moved away so that decrypting the page can write report.doc without
    // --force, and so that a match at the end cannot come from the old file.
    std::filesystem::rename(dir / "report.doc", dir / "plain.orig");

    // The encrypted file doubles as a pass phrase file, which gives a wrong phrase without another
    // file. The input must survive the refusal, as the next run builds from it.
    const CliRun wrong =
        RunCli(dir.Path().string(), {"sfx", "-s", "web", "--passphrase-file", "report.doc.DPc", "report.doc.DPc"});
    EXPECT_NE(wrong.status, 0);
    EXPECT_NE(wrong.err.find("does not open"), std::string::npos) << wrong.err;

    const CliRun built =
        RunCli(dir.Path().string(), {"sfx", "-s", "web", "--passphrase-file", "pw.txt", "report.doc.DPc"});
    ASSERT_EQ(built.status, 0) << built.err;
    // The page takes the encrypted file's place: after a successful build the .DPc is gone and the
    // .html is there. The refused build below must leave its input alone.
    EXPECT_FALSE(std::filesystem::exists(dir / "report.doc.DPc"));
    ASSERT_TRUE(std::filesystem::exists(dir / "report.doc.html"));

    const CliRun decrypted = RunCli(dir.Path().string(), {"decrypt", "--passphrase-file", "pw.txt", "report.doc.html"});
    ASSERT_EQ(decrypted.status, 0) << decrypted.err;
    // The output has the name the page carries, report.doc, not one derived from report.doc.html.
    EXPECT_EQ(ReadFile(dir / "report.doc"), plain);
    EXPECT_NE(decrypted.err.find("self-decrypting page carrying \"report.doc\", encrypted with RC6"), std::string::npos)
        << decrypted.err;

    // Over the limit: refused before the pass phrase is asked, the file kept (sparse: no disk used).
    {
        const int big = ::open((dir / "big.DPc").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        // One byte over 256 MiB: 268435456 + 1. The exact edge is used, so a limit raised by even
        // one byte would show. ftruncate sets the length without writing data, which keeps the
        // file sparse.
        ASSERT_EQ(::ftruncate(big, static_cast<off_t>((uint64_t{256} << 20) + 1)), 0);
        ::close(big);
    }
    const CliRun large = RunCli(dir.Path().string(), {"sfx", "-s", "web", "--passphrase-file", "pw.txt", "big.DPc"});
    EXPECT_EQ(large.status, 1);
    EXPECT_NE(large.err.find("too large for a self-decrypting page"), std::string::npos) << large.err;
    // A refusal must neither remove the input, as a successful build does, nor leave a page
    // behind.
    EXPECT_TRUE(std::filesystem::exists(dir / "big.DPc"));
    EXPECT_FALSE(std::filesystem::exists(dir / "big.html"));
}

} // namespace
} // namespace sealwick::test
