// The main window's handlers without a window: the field checks and their messages, the output-name
// rules, the cipher list and its key-size label, the command line, drag and drop, and the Encrypt,
// Decrypt and Make SFX commands. The window is a thin view (MainView) that forwards its events
// here; the tests drive the same handlers through a view of their own.
#pragma once

#include "carried.h"
#include "file_io.h"
#include "file_queue.h"
#include "filecrypt.h"
#include "main_view.h"
#include "run_notice.h"
#include "secret_text.h"
#include "settings.h"
#include "sfx.h"
#include "texts.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sealwick {

// How soon a pass phrase falls, in the language file's words: `where` is CrackedOnGpu or
// CrackedOnCore, filled with the time span that `seconds` falls in.
[[nodiscard]] QString CrackedText(const texts::LanguageText& where, double seconds);

// What the files handed over at start are opened for: the command a file manager's "Encrypt" or
// "Decrypt" entry chose, or, without one, whatever their names call for.
enum class Direction : uint8_t { ByName, Encrypt, Decrypt };

class MainLogic {
public:
    // settings: the choices kept from one start to the next; none are kept when null.
    explicit MainLogic(MainView& view, Settings* settings = nullptr);
    MainLogic(const MainLogic&) = delete;
    MainLogic& operator=(const MainLogic&) = delete;
    ~MainLogic();

    // arguments: the files named on the command line. A direction other than ByName holds for
    // them (the out names proposed, what Enter runs) until the user names other files.
    void FormCreate(const QStringList& arguments, Direction direction = Direction::ByName);

    void CInFileBoxChange();
    void CInBrowseBtnClick();
    // Opened for a command but without files (the launcher's "Encrypt files…"): the open dialog
    // asks for them first, and the files chosen there take that command.
    void ChooseStartFiles();
    void COutBrowseBtnClick();
    // The drop target's current list while a drag moves over the in-file box (empty until the drop).
    void DropFileTarget1DragOver(const QStringList& currentList);
    void DropFileTarget1Drop(const QStringList& files);
    // Enter in a pass-phrase box: the direction chosen at start, or else Decrypt for an encrypted
    // in file (for a queue: when every file is one) and Encrypt otherwise.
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

    // What Enter would run and the files it would run on, one line each: "encrypt" or "decrypt",
    // "in " and "out " with the boxes' texts, then "file " with each file's absolute name (the
    // queue's, or the one in the in-file box). For tests that start the program as a user does.
    [[nodiscard]] QString Describe() const;

private:
    // notFoundText: shown when the stub is missing or unreadable (a program that cannot be created
    // and a name that exists have texts of their own); cipherIndex: the list
    // index of the stub's cipher, which must open the encrypted file before anything is built.
    void BuildSfxWith(const SfxStub& stub, const texts::LanguageText& notFoundText, int cipherIndex);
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
    // A self-extracting program opened for Decrypt: the file it carries, found under the pass
    // phrase, and the program positioned behind that file's CheckBlock. isProgram is false for a
    // file that is no program of ours; carried is nullopt when the pass phrase opens none.
    struct CarriedOpening {
        UniqueFd program;
        bool isProgram = false;
        std::optional<CarriedFile> carried;
        int cipher = -1;        // the list index of the stub's cipher; -1 when the list lacks it
        std::string passphrase; // the pass-phrase bytes that open it
        CarriedOpening() = default;
        CarriedOpening(CarriedOpening&&) = default;
        CarriedOpening& operator=(CarriedOpening&&) = delete;
        ~CarriedOpening() { WipeText(passphrase); }
    };
    [[nodiscard]] CarriedOpening OpenCarried(const QString& in, const std::string& passphrase) const;
    // The carried name beside the program, taken as its stub takes it; nullopt for a name no stub
    // would restore.
    [[nodiscard]] static std::optional<QString> CarriedTarget(const QString& in, const CarriedFile& carried);
    // A program in a decrypting queue: its item set up to restore what it carries (under the carried
    // name when the item has no out name); the reason when it cannot be.
    [[nodiscard]] std::optional<QString> QueueProgram(FileQueue::Item& item, const std::string& passphrase) const;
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
    // The open dialog's files into the in-file box, or a queue, for the command chosen.
    void ChooseInFiles(Direction command);
    // Whether Enter runs Encrypt for what the in-file box holds now; shown on the buttons.
    [[nodiscard]] bool EnterEncrypts() const;
    void ShowEnterCommand() { view.ShowEnterCommand(EnterEncrypts()); }
    // Exactly equal texts, or two names of one existing file.
    [[nodiscard]] bool SameName(const QString& a, const QString& b) const;
    void ReportFileResult(FileCryptResult result, const texts::LanguageText& doneText, const QString& out);
    // Decrypt asks before it writes plain text under a name ending in .DPc; true to go on.
    [[nodiscard]] bool PlainNameAccepted(const QString& out);
    // The view's run of one file, with a word on the desktop when it ends unseen. plain: the plain
    // file's name, which the word gives; out: the out file, which a failure's text may name.
    FileCryptResult RunFile(const FileWork& work, bool encrypting, const QString& plain, const QString& out);
    void TellRunEnd(const RunEnd& end);
    // The remembered choices, when there are settings.
    [[nodiscard]] QString KeptFolder(DialogFolder dialog) const;
    void KeepFolderOf(DialogFolder dialog, const QString& chosenFile);
    void KeepCipher(int index);

    MainView& view;
    Settings* settings;
    RunNotice notice;
    struct ListEntry {
        QString name;
        int keySize;
        std::unique_ptr<BlockCipher> cipher;
    };
    std::vector<ListEntry> list; // in the list's order
    std::optional<FileQueue> queue;
    Direction direction = Direction::ByName;
    bool sfxReady = false; // an encryption succeeded, so Make SFX is on when one file is shown
};

} // namespace sealwick
