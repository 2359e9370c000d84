/*
 * Finds the cipher and the form of the pass phrase that open an input, and leaves a descriptor
 * from which the decryption can read on. OpenForDecryption takes the first 32 bytes as a
 * CheckBlock and tries the run's keys on them; when none matches, it looks for a self-decrypting
 * page and then for a program with a file inside. Each way that succeeds fills the same Opening,
 * whose keyed cipher belongs to the caller's CipherKeys, so those keys must outlive it. A refusal
 * is said on standard error and comes back as nullopt with exitCode set.
 */
#include "decrypt_input.h"

#include <sys/stat.h>

#include "carried.h"
#include "detect.h"
#include "filecrypt.h"
#include "messages.h"
#include "sfx.h"
#include "web_page.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace sealwick::cli {

namespace {

using namespace sealwick::terminal;

std::string Name(const AlgorithmEntry& entry)
{
    return std::string(entry.name);
}

// only is set when the run has a single cipher. The cipher may then be what is wrong rather than
// the pass phrase, so the message and the hint name both causes. tail is "; nothing was written"
// for a decryption and empty for a check.
void SayIncorrect(const std::string& input, const AlgorithmEntry* only, std::string_view tail)
{
    if (only != nullptr) {
        Say(Program, "error: ",
            "incorrect pass phrase for " + Shown(input) + ", or it was not encrypted with " + Name(*only) +
                std::string(tail));
        Hint("check the pass phrase, or leave out -a to try every algorithm");
    } else {
        Say(Program, "error: ",
            "incorrect pass phrase for " + Shown(input) + ": no algorithm opens it with this pass phrase" +
                std::string(tail));
        Hint("check the pass phrase");
    }
}

// A program's stub decrypts with its own cipher only, so only that one is tried on its payload.
void SayProgramIncorrect(const std::string& input, const std::vector<CarriedName>& names, std::string_view tail)
{
    // names must hold at least one entry, as front() of an empty vector is undefined;
    // OpenForDecryption returns on empty names before it gets here.
    Say(Program, "error: ",
        "incorrect pass phrase for " + Shown(input) + ", a self-extracting program carrying " +
            Quoted(names.front().restoredName) + ": its stub's cipher does not open it" + std::string(tail));
    Hint("check the pass phrase");
}

// Reads the CheckBlock at the start of an opened input; says why not.
bool ReadStored(Opening& opening, const std::string& input, int& exitCode)
{
    // The read moves the descriptor past the CheckBlock, which a pipe cannot take back, so
    // whatever follows works from opening.stored. An input of 31 bytes is refused here, one of
    // exactly 32 goes on.
    if (ReadFull(opening.fd, opening.stored.data(), opening.stored.size(), input) < opening.stored.size()) {
        Error(Shown(input) + " is not an encrypted file: it is shorter than 32 bytes");
        exitCode = ExitFailure;
        return false;
    }
    return true;
}

// Damaged is kept apart from not a page because the first ends the run, while the second lets the
// search go on to programs.
enum class PageOpened : uint8_t { poNotPage, poDamaged, poOpened };

// A self-decrypting page stands at the encrypted file it carries: the whole element is checked
// first, so a damaged page is refused before a byte is decoded; then only the carried CheckBlock
// is decoded, and the rest once a pass phrase opens it (OpenedPage).
PageOpened FindPage(Opening& opening, const std::string& input, WebCarried& carried)
{
    switch (FindWebCarried(opening.fd, input, carried)) {
    case WebPageResult::wpNotPage:
        return PageOpened::poNotPage;
    case WebPageResult::wpDamaged:
        return PageOpened::poDamaged;
    case WebPageResult::wpFound:
        break;
    }
    // Overwrites the 32 bytes read from the page's own start with the carried file's CheckBlock,
    // so that OpenedPage tries the keys on the right bytes. The name is stored before any key is
    // tried, since a refusal shows it too.
    ReadWebCarriedStart(opening.fd, input, carried, opening.stored.data(), opening.stored.size());
    opening.carriedName = carried.name;
    return PageOpened::poOpened;
}

} // namespace

bool PassphraseFromStandardInput(const PassphraseSource& source)
{
    if (source.fd >= 0) {
        return source.fd == STDIN_FILENO;
    }
    // Compares device and inode rather than names, so another path to the file that standard input
    // is redirected from is recognised as well. If either stat fails, the answer is no.
    struct stat named {};
    struct stat in {};
    return !source.file.empty() && ::stat(source.file.c_str(), &named) == 0 && ::fstat(STDIN_FILENO, &in) == 0 &&
           named.st_dev == in.st_dev && named.st_ino == in.st_ino;
}

std::string Shown(const std::string& path, bool output)
{
    if (path == StandardStream) {
        return output ? "standard output" : "standard input";
    }
    return Quoted(path);
}

std::string CarriedNameOf(const std::string& input)
{
    // Only a regular file is opened here: opening a FIFO would wait for its writer, and closing it
    // again would break the stream the decryption itself is to read.
    struct stat st {};
    if (input == StandardStream || ::stat(input.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return {};
    }
    const UniqueFd fd = OpenForReading(input);
    if (!fd.Valid()) {
        return {};
    }
    const std::vector<CarriedName> names = FindCarriedNames(fd.Get(), input);
    if (!names.empty()) {
        return names.front().restoredName;
    }
    // A damaged page gives an empty name like any other input; it is OpenForDecryption that says
    // what is wrong with it.
    WebCarried page;
    return FindWebCarried(fd.Get(), input, page) == WebPageResult::wpFound ? page.name : std::string();
}

namespace {

// Takes the cipher and the pass-phrase form that opened the input.
PassphraseForm Accept(Opening& opening, CipherKeys& keys, const CipherMatch& match)
{
    // match.cipher indexes both the keyed ciphers and Entries(), so the two must keep the same
    // order: cipher 2 with candidate 1 takes Keyed(2, 1), Entries()[2] and Form(1).
    opening.keyed = &keys.Keyed(match.cipher, match.candidate);
    opening.entry = keys.Entries()[match.cipher];
    opening.form = keys.Candidates().Form(match.candidate);
    return opening.form;
}

// The carried file of a page is an encrypted file of any cipher, tried as one, and decoded into
// memory of its own only once the pass phrase opens it; it is then read on after its CheckBlock.
std::optional<Opening> OpenedPage(Opening opening, const WebCarried& carried, const std::string& input,
                                  CipherKeys& keys, const AlgorithmEntry* only, bool quiet, std::string_view refused,
                                  int& exitCode)
{
    const std::optional<CipherMatch> match = keys.Find(opening.stored);
    if (!match) {
        Say(Program, "error: ",
            "incorrect pass phrase for " + Shown(input) + ", a self-decrypting page carrying " +
                Quoted(opening.carriedName) +
                (only != nullptr ? ", or it was not encrypted with " + Name(*only) : std::string()) +
                std::string(refused));
        Hint("check the pass phrase");
        exitCode = ExitIncorrectPass;
        return std::nullopt;
    }
    const PassphraseForm form = Accept(opening, keys, *match);
    if (!quiet) {
        Say(Program, "",
            Shown(input) + ": a self-decrypting page carrying " + Quoted(opening.carriedName) + ", encrypted with " +
                Name(*opening.entry) + FormNote(form));
    }
    // Anonymous memory with no name in any folder, which the kernel frees once its last descriptor
    // is closed.
    UniqueFd decoded(::memfd_create("sealwick-page", MFD_CLOEXEC));
    if (!decoded.Valid()) {
        ThrowIoError("cannot read", input, errno);
    }
    DecodeWebCarried(opening.fd, input, carried, decoded.Get(), input);
    // The seek is absolute because decoding has moved the offset by writing. Reading on from byte
    // 32 is what a plain encrypted file's descriptor would do after ReadStored.
    const auto afterCheckBlock = static_cast<off_t>(opening.stored.size());
    if (::lseek(decoded.Get(), afterCheckBlock, SEEK_SET) != afterCheckBlock) {
        ThrowIoError("cannot read", input, errno);
    }
    // Only now may the page's descriptor be replaced, as the decoding above still read from it. fd
    // has to follow owned, or it would go on naming the page.
    opening.owned = std::move(decoded);
    opening.fd = opening.owned.Get();
    return opening;
}

} // namespace

std::optional<Opening> OpenForDecryption(const std::string& input, CipherKeys& keys, bool quiet, int& exitCode,
                                         OpenFor purpose, UniqueFd opened, const struct stat* openedStat)
{
    const AlgorithmEntry* only = keys.Entries().size() == 1 ? keys.Entries().front() : nullptr;
    const std::string_view refused = purpose == OpenFor::ofDecrypt ? "; nothing was written" : "";
    // A check keeps quiet about what it found; refusals are said whatever quiet is.
    quiet = quiet || purpose == OpenFor::ofCheck;
    Opening opening;
    struct stat st {};
    if (input == StandardStream) {
        opening.fd = STDIN_FILENO;
        // Standard input redirected from a regular file can be searched at other offsets like a
        // named one, so it is not treated as a stream.
        opening.regular = ::fstat(opening.fd, &st) == 0 && S_ISREG(st.st_mode);
    } else if (opened.Valid()) {
        opening.owned = std::move(opened);
        opening.fd = opening.owned.Get();
        opening.regular = openedStat != nullptr && S_ISREG(openedStat->st_mode);
    } else {
        // Cleared first, so that an invalid descriptor with errno still 0 can be told from a
        // failed call; it is then reported as EISDIR.
        errno = 0;
        opening.owned = OpenForReading(input, &st);
        if (!opening.owned.Valid()) {
            Say(Program,
                "error: ", "cannot open input file " + Quoted(input) + ": " + ErrnoText(errno != 0 ? errno : EISDIR));
            exitCode = ExitFailure;
            return std::nullopt;
        }
        opening.fd = opening.owned.Get();
        opening.regular = S_ISREG(st.st_mode);
    }
    if (!ReadStored(opening, input, exitCode)) {
        return std::nullopt;
    }
    const PassphraseCandidates& candidates = keys.Candidates();
    if (const std::optional<CipherMatch> match = keys.Find(opening.stored)) {
        const PassphraseForm form = Accept(opening, keys, *match);
        // With one cipher named and the bytes used as given, the user already knows all this line
        // would say.
        if (!quiet && (only == nullptr || form != PassphraseForm::pfAsGiven)) {
            Say(Program, "", Shown(input) + ": encrypted with " + Name(*opening.entry) + FormNote(form));
        }
        return opening;
    }
    // A file is read again at each stub's end; a stream that starts as a program is read on to them,
    // dropping what lies between, and any other stream's start was its only chance.
    std::vector<CarriedName> names;
    std::optional<CarriedFile> carried;
    const std::string_view onlyName = only != nullptr ? only->name : std::string_view();
    if (opening.regular) {
        WebCarried page;
        switch (FindPage(opening, input, page)) {
        case PageOpened::poDamaged:
            Error(Shown(input) + " is a damaged self-decrypting page: its carried file is not well-formed" +
                  std::string(refused));
            // Not ExitIncorrectPass: no other pass phrase would mend the page.
            exitCode = ExitFailure;
            return std::nullopt;
        case PageOpened::poOpened:
            return OpenedPage(std::move(opening), page, input, keys, only, quiet, refused, exitCode);
        case PageOpened::poNotPage:
            break;
        }
        names = FindCarriedNames(opening.fd, input);
        carried = FindCarriedFile(opening.fd, input, names, candidates, onlyName);
    } else if (StartsLikeProgram(opening.stored)) {
        // The 32 bytes already read are gone from the stream, so their count is passed along.
        carried = FindCarriedOnStream(opening.fd, input, opening.stored.size(), names, candidates, onlyName);
    }
    // names tells whether a program was found, carried whether the pass phrase opened its payload.
    // Without names the input is reported as an ordinary encrypted file.
    if (names.empty()) {
        SayIncorrect(input, only, refused);
        exitCode = ExitIncorrectPass;
        return std::nullopt;
    }
    if (!carried) {
        SayProgramIncorrect(input, names, refused);
        exitCode = ExitIncorrectPass;
        return std::nullopt;
    }
    const PassphraseForm form = candidates.Form(carried->candidate);
    if (!quiet) {
        Say(Program, "",
            Shown(input) + ": a self-extracting program carrying " + Quoted(carried->name.restoredName) +
                ", encrypted with " + std::string(carried->name.layout.algorithm) + FormNote(form));
    }
    // The decryption is handed this CheckBlock; until here stored held the first bytes of the
    // program itself.
    opening.stored = carried->stored;
    opening.carriedName = carried->name.restoredName;
    const std::span<const AlgorithmEntry* const> entries = keys.Entries();
    // A carried file gives its algorithm by name, while Keyed wants an index, so the entry's
    // position is looked up: the third entry gives 2. The lines below rely on that algorithm being
    // one of the run's entries.
    const auto entry = std::find_if(entries.begin(), entries.end(), [&carried](const AlgorithmEntry* e) {
        return e->name == carried->name.layout.algorithm;
    });
    opening.keyed = &keys.Keyed(static_cast<size_t>(entry - entries.begin()), carried->candidate);
    opening.entry = *entry;
    opening.form = form;
    return opening;
}

std::string FormNote(PassphraseForm form)
{
    const std::string_view name = FormName(form);
    return name.empty() ? std::string() : " as its " + std::string(name) + " bytes";
}

bool IsAuto(std::string_view algorithm)
{
    // Comparing sizes first keeps std::equal from running past the end of AutoAlgorithm. Only the
    // argument is lowered, as the constant is in lower case already: "AUTO" matches, "autos" fails
    // on its size. The cast is needed because tolower is undefined for negative char values.
    return algorithm.size() == AutoAlgorithm.size() &&
           std::equal(algorithm.begin(), algorithm.end(), AutoAlgorithm.begin(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

} // namespace sealwick::cli
