// The main window's handlers without a window: the field checks and their messages, the output-name
// rules, the cipher list and its key-size label, the command line, drag and drop, and the Encrypt,
// Decrypt and Make SFX commands. The window (MainFrm) is a thin view that forwards its events here;
// the tests drive the same handlers through a view of their own.
#pragma once

#include "file_queue.h"
#include "filecrypt.h"
#include "secret_text.h"
#include "sfx.h"
#include "texts.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sealwick {

// The four edit boxes, by the object names the window gives them; confirm is the second pass-phrase box.
enum class Box : uint8_t { CInFileBox, COutFileBox, CPassphraseBox, confirm };

// The controls whose captions come from Language.cfg.
enum class Caption : uint8_t {
    Button1,
    CInFileLbl,
    COutFileLbl,
    CAlgorithmLbl,
    CPassphraseLbl,
    CConfirm,
    INFO, // the Info button, which opens the about box
    close,
    Encrypt,
    Decrypt,
    CryptGrp,
    Key_size,     // the label under the pass-phrase boxes showing the selected cipher's key size
    CInBrowseBtn, // no caption shown: its name for screen readers and its tool tip
    COutBrowseBtn,
};

// One run of EncryptFile or DecryptFile, given the progress callback to pass on.
using FileWork = std::function<FileCryptResult(const ProgressCallback&)>;
// The work on one file of a queue, by its place among the steps; it keeps its own outcome.
using QueueStep = std::function<void(size_t step, const ProgressCallback&)>;

// The answers to the question before an out file of a queue is replaced.
enum class ReplaceAnswer : uint8_t { Yes, No, YesToAll, NoToAll };

class MainView {
public:
    MainView() = default;
    MainView(const MainView&) = delete;
    MainView& operator=(const MainView&) = delete;
    virtual ~MainView() = default;

    [[nodiscard]] virtual QString Text(Box box) const = 0;
    // Setting CInFileBox to a new text runs CInFileBoxChange, as typing into it does.
    virtual void SetText(Box box, const QString& text) = 0;
    // Whether the user has typed into the box since its text was last set through SetText.
    [[nodiscard]] virtual bool Typed(Box box) const = 0;
    virtual void FocusBox(Box box, bool selectAll) = 0;
    virtual void SetCaption(Caption control, const QString& text) = 0;
    // What a screen reader says about a control; for a label, about the box the label names.
    virtual void SetDescription(Caption control, const QString& text) = 0;

    virtual void AddAlgorithm(const QString& name) = 0;
    [[nodiscard]] virtual int AlgorithmIndex() const = 0;
    virtual void SetAlgorithmIndex(int index) = 0;
    [[nodiscard]] virtual QString AlgorithmText() const = 0;
    virtual void SetMakeSfxEnabled(bool enabled) = 0;
    // The choice beside Make SFX: its two entries' texts and what a screen reader says of it.
    virtual void SetSfxSystemTexts(const QString& forLinux, const QString& forWindows, const QString& description) = 0;
    [[nodiscard]] virtual SfxSystem SfxSystemChoice() const = 0;

    // The chosen full file names (several when the user picks several), or nullopt when the user cancels.
    [[nodiscard]] virtual std::optional<QStringList> RunOpenDialog() = 0;
    [[nodiscard]] virtual std::optional<QString> RunSaveDialog() = 0;

    // Modal boxes: the information box (information icon, OK), the plain box (no icon, OK, the
    // window's caption) and the error box for failures that end a command.
    virtual void InformationBox(const QString& text) = 0;
    virtual void PlainBox(const QString& text) = 0;
    virtual void ErrorBox(const QString& text) = 0;
    virtual void ShowAbout() = 0;

    // A question box with Yes and No, No the default; true for Yes.
    [[nodiscard]] virtual bool ConfirmBox(const QString& text) = 0;
    // The same with "Yes to all" and "No to all" beside them, for the files of a queue.
    [[nodiscard]] virtual ReplaceAnswer AskReplace(const QString& text) = 0;
    // While a queue is loaded the out-file box only tells where the outputs go: it cannot be typed
    // into or browsed for.
    virtual void SetQueueShown(bool shown) = 0;
    // The strength bar under the pass phrase: its fill (0 to 100), whether it counts as weak, the
    // time in words on it and the longer explanation beside it. An empty text clears it.
    virtual void ShowStrength(int percent, bool weak, const QString& text, const QString& details) = 0;

    // Runs the work to its end and returns its result; an exception it raises is raised here. The
    // window runs it off its own thread and offers a Cancel when it takes long.
    virtual FileCryptResult RunFileWork(const FileWork& work) = 0;
    // Runs step 0, 1, ... in turn, as RunFileWork runs one work, under one progress display whose
    // caption is that of the step running. After a Cancel the running step stops at its next chunk
    // and no further step starts. Returns how many steps were started.
    virtual size_t RunQueueWork(const QStringList& captions, const QueueStep& step) = 0;
};

class MainLogic {
public:
    explicit MainLogic(MainView& view);
    MainLogic(const MainLogic&) = delete;
    MainLogic& operator=(const MainLogic&) = delete;
    ~MainLogic();

    // arguments: the command line without the program's name.
    void FormCreate(const QStringList& arguments);

    void CInFileBoxChange();
    void CInBrowseBtnClick();
    void COutBrowseBtnClick();
    // The drop target's current list while a drag moves over the in-file box (empty until the drop).
    void DropFileTarget1DragOver(const QStringList& currentList);
    void DropFileTarget1Drop(const QStringList& files);
    // Enter in a pass-phrase box: Decrypt for an encrypted in file, Encrypt otherwise.
    void PassphraseReturnPressed();
    void CAlgorithmCBxChange();
    void CPassphraseBoxChange(); // estimates the pass phrase's strength for the bar
    void INFOClick();            // the Info button: shows the about box
    void CEncryptBtnClick();
    void CDecryptBtnClick();
    void Button1Click(); // the Make SFX button: builds with blowf or twof, or says which ciphers it serves
    void blowf();        // Make SFX for a Blowfish file, with the blowfish.bin stub
    void twof();         // Make SFX for a Twofish file, with the twofish.bin stub

    // The one place where a command's exception ends: its text goes to an error box and the window
    // stays usable. Every event of the window runs through here.
    void RunCommand(const std::function<void()>& command);

    // The cipher instance of a list index, owned for the window's lifetime; null when out of range.
    [[nodiscard]] BlockCipher* CipherAt(int index) const;

private:
    // notFoundText: shown when the copied program cannot be opened to finish it; cipherIndex: the list
    // index of the stub's cipher, which must open the encrypted file before anything is built.
    void BuildSfxWith(const SfxStub& stub, const char* notFoundText, int cipherIndex);
    // How the out file may be written: an existing entry only after the user said Yes, a socket or a
    // block device never. nullopt when nothing is to be written (the reason was shown). Without
    // followLinks a link or special file at the name is an entry to replace, not to write through.
    [[nodiscard]] std::optional<OutputRules> AskOutputRules(const QString& out, bool followLinks = true);
    void ShowKeySize(int bits);
    // A message with one %s from Language.cfg; nullopt (and the error shown) when the text there
    // does not fit.
    [[nodiscard]] std::optional<QString> FormatMessage(const texts::LanguageText& text, const QString& argument);
    // The list index of the cipher and the pass-phrase bytes that open inPath, the selected cipher
    // tried first; nullopt when none does. When the file's CheckBlock cannot be read, the selected
    // index and the bytes as typed, so that DecryptFile reports why.
    struct Opening {
        int index;
        std::string passphrase;
        ~Opening() { WipeText(passphrase); }
    };
    [[nodiscard]] std::optional<Opening> FindOpening(const std::string& inPath, int selected,
                                                     const std::string& passphrase) const;
    // Decrypt of a self-extracting program: the file it carries is restored straight out of it,
    // into the out box's file, or, when that box holds only the name proposed for encryption, under
    // the carried name beside the program. False when inPath is no program of ours.
    [[nodiscard]] bool DecryptCarried(const QString& in, const QString& out, const std::string& passphrase);
    // Files named on the command line or dropped: one goes into the in-file box (an encrypted one
    // with its plain name proposed beside it; a folder is told), several become a queue.
    void TakeFiles(const QStringList& names);
    // Several files handed over together: shown in the in-file box, their outputs beside them.
    void LoadQueue(const QStringList& files);
    // Back to one file, when the in-file box gets a text of its own.
    void EndQueue();
    // Encrypt or Decrypt over the queue once the pass phrase is checked: every file's checks and
    // questions first, then one run over the files that passed them, then the summary.
    void RunQueue(bool encrypting, const std::string& passphrase);
    // The checks of one file of the queue; a failing file is marked with its reason. toAll: the
    // answer given for every file, once the user chose one.
    void CheckQueued(size_t index, int selected, const std::string& passphrase, std::optional<ReplaceAnswer>& toAll);
    // The question about a weak pass phrase, when it is weak; true to go on.
    [[nodiscard]] bool WeakPassAccepted(const std::string& passphrase);
    // Tells and focuses the box when one of the names is a folder.
    [[nodiscard]] bool FolderNamed(const QString& in, const QString& out);
    void Inform(const texts::LanguageText& text);
    // The first failed check of a table: its message and where the input focus goes.
    void FailCheck(const texts::LanguageText& text, Box focus, bool selectAll = false);
    // Exactly equal texts, or two names of one existing file.
    [[nodiscard]] bool SameName(const QString& a, const QString& b) const;
    void ReportFileResult(FileCryptResult result, const texts::LanguageText& doneText, const QString& out);
    // Decrypt asks before it writes plain text under a name ending in .DPc; true to go on.
    [[nodiscard]] bool PlainNameAccepted(const QString& out);

    MainView& view;
    struct ListEntry {
        QString name;
        int keySize;
        std::unique_ptr<BlockCipher> cipher;
    };
    std::vector<ListEntry> list; // in the list's order
    std::optional<FileQueue> queue;
    bool sfxReady = false; // an encryption succeeded, so Make SFX is on when one file is shown
};

} // namespace sealwick
