/*
 * Carries out the window's commands: it reads the boxes through the view, checks them, asks the
 * user what must be settled, runs the encryption, decryption or program build, and reports the
 * result. FormCreate fills the cipher list first, because later commands use its indexes. The
 * commands work on the single pair of names in the boxes or, while a queue is loaded, on the
 * queue's items, whose box texts are no file names. Either way the questions come before the work,
 * which the view runs with a callback. An exception that escapes a command is turned into an error
 * box by RunCommand.
 */
#include "main_logic.h"

#include "carried.h"
#include "detect.h"
#include "language.h"
#include "passphrase_strength.h"
#include "registry.h"
#include "sfx.h"
#include "stub_location.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <iterator>
#include <string>
#include <utility>

#include <unistd.h>

namespace sealwick {

namespace {

// A program of a queue, opened again for its turn: what it carries is read from behind the
// CheckBlock the checks found.
FileCryptResult DecryptQueuedProgram(const FileQueue::Item& item, const std::string& inPath, const std::string& outPath,
                                     BlockCipher& cipher, const ProgressCallback& progress)
{
    // The descriptor belongs to this function and closes when it returns; DecryptOpened gets the
    // bare number, so the UniqueFd has to live until that call is over.
    const UniqueFd program = OpenForReading(inPath);
    if (!program.Valid()) {
        return FileCryptResult::frUnableOpen;
    }
    // The CheckBlock was already read during the checks and is handed on as stored, so reading
    // resumes right behind it: a payloadOffset of 1000 seeks to 1000 + CheckBlockBytes. A failed
    // seek throws, and RunQueue records it against this one file.
    if (::lseek(program.Get(), static_cast<off_t>(item.program->payloadOffset + CheckBlockBytes), SEEK_SET) < 0) {
        ThrowIoError("cannot read", inPath, errno);
    }
    return DecryptOpened({program.Get(), inPath, outPath, UniqueFd()}, item.program->stored, item.passphrase, cipher,
                         item.rules, progress);
}

// Up to and including the last folder separator; empty for a bare name.
QString ExtractFilePath(const QString& path)
{
    // Without a separator lastIndexOf gives -1, so left(0) is empty. For "/a/b.txt" it gives 2,
    // and left(3) is "/a/".
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

std::string FileSystemName(const QString& path)
{
    // Qt's file-name encoding, as the functions taking std::string paths need the bytes the file
    // system uses. QFile::decodeName is the way back.
    return QFile::encodeName(path).toStdString();
}

QString Latin1(const char* text)
{
    return QString::fromLatin1(text);
}

QString FromView(std::string_view text)
{
    // The length is passed along because a string_view need not end with a zero byte.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The names without repeats, by their absolute form: a file dropped twice is worked on once.
QStringList DistinctFiles(const QStringList& names)
{
    // The first spelling of a repeated file stays, in the given order: with /home/u as the current
    // folder, "a.txt" and "/home/u/a.txt" leave "a.txt". absoluteFilePath does not resolve
    // symbolic links, so a link and its target count as two files.
    QStringList files;
    QStringList seen;
    for (const QString& name : names) {
        const QString absolute = QFileInfo(name).absoluteFilePath();
        if (!seen.contains(absolute)) {
            seen.append(absolute);
            files.append(name);
        }
    }
    return files;
}

// What stands at an out name, as the commands treat it.
enum class OutTarget : uint8_t { Free, Taken, Unwritable };

// Folds the output kinds into what a command has to do: go on, ask before replacing, or refuse. A
// dangling link counts as taken, so the user is asked about it although no file stands behind it.
OutTarget ClassifyOut(const QString& out, bool followLinks)
{
    switch (ClassifyOutput(FileSystemName(out), followLinks)) {
    case OutputKind::okNew:
    case OutputKind::okDirect:
        return OutTarget::Free;
    case OutputKind::okFile:
    case OutputKind::okOther:
    case OutputKind::okDanglingLink:
        return OutTarget::Taken;
    case OutputKind::okNotAFile:
        break;
    }
    return OutTarget::Unwritable;
}

// The message for a run's result; doneText for frDone.
QString ResultText(FileCryptResult result, const texts::LanguageText& doneText, const QString& out)
{
    // Callers that have dealt with frDone beforehand, RunFile and RunQueue, pass some done text
    // merely to fill the parameter. The out name appears in two of the messages and is ignored for
    // the others.
    switch (result) {
    case FileCryptResult::frDone:
        return ReadLanguageText(doneText);
    case FileCryptResult::frUnableOpen:
        return ReadLanguageText(texts::UnableOpen);
    case FileCryptResult::frUnableOut:
        return ReadLanguageText(texts::UnableOut);
    case FileCryptResult::frOutputExists:
        return ReadLanguageText(texts::OutTaken).arg(out);
    case FileCryptResult::frOutputNotFile:
        return ReadLanguageText(texts::NotAFile).arg(out);
    case FileCryptResult::frIncorrectPass:
        return ReadLanguageText(texts::IncorrectPass);
    case FileCryptResult::frNotEncrypted:
        return ReadLanguageText(texts::NotEncrypted);
    case FileCryptResult::frSameFile:
        return ReadLanguageText(texts::SameFile);
    case FileCryptResult::frCancelled:
        break;
    }
    return ReadLanguageText(texts::Cancelled);
}

} // namespace

QString CrackedText(const texts::LanguageText& where, double seconds)
{
    // TimeSpan(seconds) picks an entry of the table, so the table must have one text for each
    // span; a span added without its text stops the build here. The chosen span text then replaces
    // the placeholder in the surrounding one.
    static_assert(std::size(texts::TimeSpanTexts) == TimeSpans);
    return ReadLanguageText(where).arg(ReadLanguageText(*texts::TimeSpanTexts[TimeSpan(seconds)]));
}

// keptChoices may be null, which means that nothing is remembered between runs. The places that
// use settings test for it. Neither object is owned here, so the view and the settings must
// outlive this one.
MainLogic::MainLogic(MainView& mainView, Settings* keptChoices) : view(mainView), settings(keptChoices) {}

MainLogic::~MainLogic() = default;

void MainLogic::FormCreate(const QStringList& arguments, Direction chosen)
{
    // The direction has to be set before TakeFiles, which reads it to decide whether a name that
    // looks encrypted gets its plain name as out name. The existence test covers the first
    // argument; the others are judged when their turn in the queue comes.
    direction = chosen;
    // A name that is not there opens the window empty, as a start without arguments does.
    if (!arguments.isEmpty() && QFileInfo::exists(arguments.front())) {
        TakeFiles(arguments);
        // Opened from a file manager's entry, only the pass phrase is left to type.
        if (direction != Direction::ByName) {
            view.FocusBox(Box::CPassphraseBox, false);
        }
    }
    ShowEnterCommand();

    view.SetCaption(Caption::Button1, ReadLanguageText(texts::MakeSfx));
    view.SetCaption(Caption::CInFileLbl, ReadLanguageText(texts::InFile));
    view.SetCaption(Caption::COutFileLbl, ReadLanguageText(texts::OutFile));
    view.SetCaption(Caption::CAlgorithmLbl, ReadLanguageText(texts::Algorithm));
    view.SetCaption(Caption::CPassphraseLbl, ReadLanguageText(texts::Password));
    view.SetCaption(Caption::CConfirm, ReadLanguageText(texts::Confirm));
    view.SetCaption(Caption::INFO, ReadLanguageText(texts::Info));
    view.SetCaption(Caption::close, ReadLanguageText(texts::Close));
    view.SetCaption(Caption::Encrypt, ReadLanguageText(texts::Encrypt));
    view.SetCaption(Caption::Decrypt, ReadLanguageText(texts::Decrypt));
    view.SetCaption(Caption::CryptGrp, ReadLanguageText(texts::EncDec));
    view.SetCaption(Caption::CInBrowseBtn, ReadLanguageText(texts::BrowseIn));
    view.SetCaption(Caption::COutBrowseBtn, ReadLanguageText(texts::BrowseOut));
    const std::pair<Caption, const texts::LanguageText&> hints[] = {
        {Caption::CInFileLbl, texts::InFileHint},
        {Caption::COutFileLbl, texts::OutFileHint},
        {Caption::CInBrowseBtn, texts::BrowseInHint},
        {Caption::COutBrowseBtn, texts::BrowseOutHint},
        {Caption::CAlgorithmLbl, texts::AlgorithmHint},
        {Caption::CPassphraseLbl, texts::PasswordHint},
        {Caption::CConfirm, texts::ConfirmHint},
        {Caption::Encrypt, texts::EncryptHint},
        {Caption::Decrypt, texts::DecryptHint},
        {Caption::Button1, texts::MakeSfxHint},
        {Caption::INFO, texts::InfoHint},
        {Caption::close, texts::CloseHint},
    };
    for (const auto& [control, hint] : hints) {
        view.SetDescription(control, ReadLanguageText(hint));
    }
    view.SetSfxSystemTexts(ReadLanguageText(texts::SfxForLinux), ReadLanguageText(texts::SfxForWindows),
                           ReadLanguageText(texts::SfxSystemHint));

    // The registry hands the algorithms in the list's order, so Make SFX finds Blowfish at index 1
    // and Twofish at index 7.
    for (const AlgorithmEntry& entry : Algorithms()) {
        // The list and the view's box get each algorithm in the same step, so an index from
        // AlgorithmIndex() fits both. The cipher object made here is used for the later runs. The
        // loop appends, so a second call of FormCreate would double the entries.
        list.push_back({FromView(entry.name), entry.maxKeySize, entry.create()});
        view.AddAlgorithm(list.back().name);
    }
    // The cipher last chosen for encryption, when one is kept; Blowfish otherwise.
    const QString kept = settings != nullptr ? settings->Cipher() : QString();
    // The kept choice is looked up by name and not by position, so it still fits if the order of
    // the algorithms changes. A name that is no longer in the list falls back to the default
    // below.
    const auto remembered =
        std::find_if(list.begin(), list.end(), [&kept](const ListEntry& entry) { return entry.name == kept; });
    int selected = list.size() > 1 ? 1 : 0;
    if (!kept.isEmpty() && remembered != list.end()) {
        selected = static_cast<int>(remembered - list.begin());
    }
    view.SetAlgorithmIndex(selected);
    // With an empty list selected is 0, which is no valid index; the test keeps the key size from
    // being read past the end.
    if (static_cast<size_t>(selected) < list.size()) {
        ShowKeySize(list[static_cast<size_t>(selected)].keySize);
    }
}

void MainLogic::CInFileBoxChange()
{
    // While a queue is loaded, the queue's own text in this box is no new name, so the queue
    // stays. Other text ends the queue, and the lines below then propose an out name from that
    // text, in place of the queue's note that EndQueue has cleared.
    const QString in = view.Text(Box::CInFileBox);
    // A name the user types is no longer one of the files the direction was chosen for.
    if (view.Typed(Box::CInFileBox)) {
        direction = Direction::ByName;
    }
    if (queue) {
        if (in == queue->BoxText()) {
            return ShowEnterCommand();
        }
        EndQueue();
    }
    ShowEnterCommand();
    // Encrypting an encrypted file again gives it a second extension. To decrypt a file without
    // one, a self-extracting program, the proposal means "the name it carries" (DecryptCarried).
    if (!IsEncryptedName(in) || direction == Direction::Encrypt) {
        view.SetText(Box::COutFileBox, EncryptedName(in));
    } else if (!view.Typed(Box::COutFileBox)) {
        // An encrypted in file: its plain name, as browsing to it proposes. Left as it is, the out
        // box would keep what an earlier text proposed (a ".DPc" name typed on its way, or the
        // previous file's), and Decrypt would write plain text there. Only what the user typed
        // into the out box stays.
        view.SetText(Box::COutFileBox, WithoutExtension(in));
    }
}

void MainLogic::CInBrowseBtnClick()
{
    // Browsing drops a direction chosen at the start: from here on the file's name decides again
    // between encrypting and decrypting.
    ChooseInFiles(Direction::ByName);
}

void MainLogic::ChooseStartFiles()
{
    // Asks for files when the program was started for one direction but no in file was taken. An
    // in box that is already filled, as after TakeFiles, needs no dialog.
    if (direction != Direction::ByName && view.Text(Box::CInFileBox).isEmpty()) {
        ChooseInFiles(direction);
    }
}

void MainLogic::ChooseInFiles(Direction command)
{
    // A cancelled dialog gives no list. It returns before anything is changed, so the earlier
    // direction, the boxes and a loaded queue stay as they were.
    const std::optional<QStringList> names = view.RunOpenDialog(KeptFolder(DialogFolder::InFile));
    if (!names || names->isEmpty()) {
        return;
    }
    KeepFolderOf(DialogFolder::InFile, names->front());
    direction = command;
    ShowEnterCommand();
    // The count is taken after repeats are removed, so one file chosen under two spellings is
    // handled as a single file and not as a queue of one.
    if (const QStringList files = DistinctFiles(*names); files.size() > 1) {
        LoadQueue(files);
        return;
    }
    const QString& chosen = names->front();
    view.PlainBox(chosen);
    view.SetText(Box::CInFileBox, chosen);
    // CInFileBoxChange leaves an out name the user typed when the in file looks encrypted. A file
    // chosen in the dialog sets the out name in either case, so the out name belongs to the file
    // just picked.
    if (IsEncryptedName(chosen) && direction != Direction::Encrypt) {
        view.SetText(Box::COutFileBox, WithoutExtension(chosen));
    } else {
        view.SetText(Box::COutFileBox, EncryptedName(view.Text(Box::CInFileBox)));
    }
}

void MainLogic::COutBrowseBtnClick()
{
    const QString previous = view.Text(Box::COutFileBox);
    const std::optional<QString> chosen = view.RunSaveDialog(KeptFolder(DialogFolder::OutFile));
    if (!chosen) {
        return;
    }
    KeepFolderOf(DialogFolder::OutFile, *chosen);
    view.SetText(Box::COutFileBox, *chosen);
    // The chosen name is put into the box first and taken back when it turns out to be the in
    // file, so an out name that was there before the dialog is not lost. The folder is remembered
    // even then.
    if (SameName(view.Text(Box::CInFileBox), view.Text(Box::COutFileBox))) {
        view.SetText(Box::COutFileBox, previous);
        Inform(texts::InputOutput);
    }
}

void MainLogic::DropFileTarget1DragOver(const QStringList& currentList)
{
    // This is a preview during the drag: two names show as "a\nb\n". The direction and the queue
    // are left to the box's change handler, and the files themselves are taken by
    // DropFileTarget1Drop.
    QString text;
    for (const QString& name : currentList) {
        text += name + QLatin1Char('\n');
    }
    view.SetText(Box::CInFileBox, text);
}

void MainLogic::DropFileTarget1Drop(const QStringList& files)
{
    // A drop without files leaves the window as it is; TakeFiles reads the first name and must not
    // get an empty list. The direction is reset before that call because TakeFiles depends on it.
    if (!files.isEmpty()) {
        direction = Direction::ByName;
        ShowEnterCommand();
        TakeFiles(files);
    }
}

void MainLogic::PassphraseReturnPressed()
{
    if (EnterEncrypts()) {
        CEncryptBtnClick();
    } else {
        CDecryptBtnClick();
    }
}

bool MainLogic::EnterEncrypts() const
{
    // A direction chosen at the start wins over the names, so "a.DPc" can be encrypted again.
    // Otherwise a single name that looks encrypted means decrypting, and a queue is decrypted when
    // AllEncrypted() holds: one plain file among encrypted ones makes Enter encrypt them all.
    if (direction != Direction::ByName) {
        return direction == Direction::Encrypt;
    }
    return !(queue ? queue->AllEncrypted() : IsEncryptedName(view.Text(Box::CInFileBox)));
}

QString MainLogic::Describe() const
{
    // Gives the window's state as lines: "encrypt" or "decrypt", then "in", "out" and a "file"
    // line per input. With a queue the in and out lines hold the box texts, so the real names
    // stand in the file lines. An empty in box gives no file line.
    QString text = QLatin1String(EnterEncrypts() ? "encrypt\n" : "decrypt\n");
    text += QStringLiteral("in ") + view.Text(Box::CInFileBox) + QLatin1Char('\n');
    text += QStringLiteral("out ") + view.Text(Box::COutFileBox) + QLatin1Char('\n');
    const QStringList files = queue ? queue->Inputs() : QStringList{view.Text(Box::CInFileBox)};
    for (const QString& file : files) {
        if (!file.isEmpty()) {
            text += QStringLiteral("file ") + file + QLatin1Char('\n');
        }
    }
    return text;
}

void MainLogic::CAlgorithmCBxChange()
{
    // The entry is found by the text shown, not by its index. A text that matches no entry leaves
    // the key size caption as it was.
    const QString current = view.AlgorithmText();
    for (const ListEntry& entry : list) {
        if (entry.name == current) {
            ShowKeySize(entry.keySize);
            return;
        }
    }
}

void MainLogic::CPassphraseBoxChange()
{
    const QString pass = view.Text(Box::CPassphraseBox);
    // An empty box clears the display instead of being rated as a weak pass phrase.
    if (pass.isEmpty()) {
        view.ShowStrength(0, false, {}, {});
        return;
    }
    // The estimate is made from the UTF-8 bytes, the form that encryption hashes, so the meter and
    // the question in WeakPassAccepted judge the same thing. The longer text has the GPU time on
    // its first line and the single core's on the second.
    const SecretUtf8 bytes(pass);
    const StrengthEstimate estimate = EstimateStrength(bytes.Get());
    const QString onGpu = CrackedText(texts::CrackedOnGpu, estimate.gpuSeconds);
    view.ShowStrength(estimate.percent, estimate.weak, onGpu,
                      onGpu + QStringLiteral(",\n") + CrackedText(texts::CrackedOnCore, estimate.coreSeconds));
}

void MainLogic::INFOClick()
{
    view.ShowAbout();
}

void MainLogic::CEncryptBtnClick()
{
    // The checks run in a fixed order and stop at the first failure, so the user gets one message
    // and the focus lands in the box it concerns.
    const QString pass = view.Text(Box::CPassphraseBox);
    const QString confirm = view.Text(Box::confirm);
    const QString in = view.Text(Box::CInFileBox);
    const QString out = view.Text(Box::COutFileBox);
    // A pass-phrase error sends the user back to the pass phrase, with its text selected for retyping.
    if (pass.isEmpty()) {
        return FailCheck(texts::EnterPassword, Box::CPassphraseBox);
    }
    if (confirm.isEmpty()) {
        return FailCheck(texts::ConfirmPassword, Box::confirm);
    }
    if (confirm != pass) {
        return FailCheck(texts::PassEqual, Box::CPassphraseBox, true);
    }
    // The queue branches off before the in and out checks, because the boxes then hold the queue's
    // texts and not file names. The weak pass-phrase question comes once for the whole queue.
    if (queue) {
        const SecretUtf8 secret(pass);
        if (WeakPassAccepted(secret.Get())) {
            RunQueue(true, secret.Get());
        }
        return;
    }
    if (in.isEmpty()) {
        return FailCheck(texts::EnterInfile, Box::CInFileBox);
    }
    if (out.isEmpty()) {
        return FailCheck(texts::EnterOutfile, Box::COutFileBox);
    }
    if (SameName(in, out)) {
        return FailCheck(texts::Different, Box::COutFileBox);
    }
    if (FolderNamed(in, out)) {
        return;
    }
    // No cipher means no valid selection; the command then ends without a message and without
    // touching a file.
    BlockCipher* cipher = CipherAt(view.AlgorithmIndex());
    if (cipher == nullptr) {
        return;
    }
    // Encryption hashes the pass phrase's UTF-8 bytes.
    const SecretUtf8 secret(pass);
    const std::string& passphrase = secret.Get();
    if (!WeakPassAccepted(passphrase)) {
        return;
    }

    // The out name is settled before the work starts, and the user's answer travels in the rules.
    // No value means the user declined or has already been told why the name cannot be used.
    const std::optional<OutputRules> rules = AskOutputRules(out);
    if (!rules) {
        return;
    }
    // The cipher is remembered once the questions are answered, so a command given up before this
    // point does not change the choice kept for the next start.
    KeepCipher(view.AlgorithmIndex());
    const std::string inPath = FileSystemName(in);
    const std::string outPath = FileSystemName(out);
    // The work captures these locals by reference. That holds because RunFile returns after the
    // work is over; a view that returned earlier would leave the work with dangling references.
    const FileCryptResult result = RunFile(
        [&](const ProgressCallback& progress) {
            return EncryptFile(inPath, outPath, passphrase, *cipher, *rules, progress);
        },
        true, in, out);
    ReportFileResult(result, texts::FileEncrypt, out);
    if (result == FileCryptResult::frDone) {
        // Remembered apart from the button, because LoadQueue disables Make SFX and EndQueue has
        // to know whether to enable it again.
        sfxReady = true;
        view.SetMakeSfxEnabled(true);
    }
}

void MainLogic::CDecryptBtnClick()
{
    const QString pass = view.Text(Box::CPassphraseBox);
    const QString confirm = view.Text(Box::confirm);
    const QString in = view.Text(Box::CInFileBox);
    const QString out = view.Text(Box::COutFileBox);
    // The pass phrase itself is not tested: a non-empty confirmation equal to it says enough.
    if (in.isEmpty()) {
        return FailCheck(texts::EnterInfile, Box::CInFileBox);
    }
    if (confirm.isEmpty()) {
        return FailCheck(texts::ConfirmPassword, Box::confirm);
    }
    if (confirm != pass) {
        return FailCheck(texts::PassEqual, Box::CPassphraseBox, true);
    }
    // Unlike for encrypting there is no question about a weak pass phrase: the one the files were
    // encrypted with cannot be changed now.
    if (queue) {
        const SecretUtf8 secret(pass);
        RunQueue(false, secret.Get());
        return;
    }
    if (out.isEmpty()) {
        return FailCheck(texts::UnableOut, Box::COutFileBox);
    }
    if (SameName(in, out)) {
        return FailCheck(texts::Different, Box::COutFileBox, true);
    }
    if (FolderNamed(in, out)) {
        return;
    }
    // The selection is tested before FindOpening, which puts it into its list of ciphers to try
    // without a test of its own.
    const int selected = view.AlgorithmIndex();
    if (CipherAt(selected) == nullptr) {
        return;
    }

    const std::string inPath = FileSystemName(in);
    const std::string outPath = FileSystemName(out);
    const SecretUtf8 secret(pass);
    const std::optional<Opening> opening = FindOpening(inPath, selected, secret.Get());
    // No opening means a CheckBlock was read but nothing fitted it. The file may still be a
    // self-extracting program, so that is tried before the pass phrase is called wrong.
    // DecryptCarried returns false when it has not dealt with the file, and the message below
    // follows.
    if (!opening && DecryptCarried(in, out, secret.Get())) {
        return;
    }
    if (!opening) {
        Inform(texts::IncorrectPass);
        view.FocusBox(Box::CPassphraseBox, true);
        return;
    }
    // The file fits another cipher than the selected one. The selection and key size move to it,
    // so the window shows what is used. If the message text has a bad format, FormatMessage
    // reports that and decryption still goes on.
    if (opening->index != selected) {
        const ListEntry& found = list[static_cast<size_t>(opening->index)];
        view.SetAlgorithmIndex(opening->index);
        ShowKeySize(found.keySize);
        if (const std::optional<QString> text = FormatMessage(texts::CipherFound, found.name)) {
            view.InformationBox(*text);
        }
    }
    // Asked after FindOpening, so a pass phrase already known to be wrong costs the user no
    // questions about the out name.
    if (!PlainNameAccepted(out)) {
        return;
    }
    const std::optional<OutputRules> rules = AskOutputRules(out);
    if (!rules) {
        return;
    }
    // Taken from the opening and not from the selection, since the two differ when another cipher
    // was found. The pass-phrase bytes come from the opening too, as they may be another form of
    // what was typed.
    BlockCipher* cipher = CipherAt(opening->index);
    const FileCryptResult result = RunFile(
        [&](const ProgressCallback& progress) {
            return DecryptFile(inPath, outPath, opening->passphrase, *cipher, *rules, progress);
        },
        false, out, out);
    ReportFileResult(result, texts::FileDecrypt, out);
    if (result == FileCryptResult::frIncorrectPass) {
        view.FocusBox(Box::CPassphraseBox, true);
    }
}

void MainLogic::Button1Click()
{
    // Stubs exist for the two algorithms at these places in the list, so both numbers depend on
    // the order in which FormCreate filled it. For another algorithm the user is told so.
    const int index = view.AlgorithmIndex();
    if (index == 1) {
        blowf();
    } else if (index == 7) {
        twof();
    } else {
        if (const std::optional<QString> text = FormatMessage(texts::OnlyBlow, Latin1(fixedtexts::OnlyBlowArgument))) {
            view.InformationBox(*text);
        }
    }
}

void MainLogic::blowf()
{
    // The stub, the text for its absence and the cipher index belong together: BuildSfxWith tests
    // the encrypted file with the cipher at that index, so it must be the one the stub decrypts
    // with.
    BuildSfxWith(SfxStubFor(false, view.SfxSystemChoice()), texts::BlowfishStubNotFound, 1);
}

void MainLogic::twof()
{
    BuildSfxWith(SfxStubFor(true, view.SfxSystemChoice()), texts::TwofishStubNotFound, 7);
}

void MainLogic::RunCommand(const std::function<void()>& command)
{
    // RunFile tells of a failure and throws it on, relying on this handler for the error box. An
    // exception that left here would reach Qt's event loop, which does not support that. The text
    // is read as local 8-bit.
    try {
        command();
    } catch (const std::exception& error) {
        view.ErrorBox(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        view.ErrorBox(ReadLanguageText(texts::UnknownError));
    }
}

BlockCipher* MainLogic::CipherAt(int index) const
{
    // An index of -1, as for no selection, gives null like one past the end, so callers test the
    // result and not the index. The list keeps ownership of the cipher.
    if (index < 0 || static_cast<size_t>(index) >= list.size()) {
        return nullptr;
    }
    return list[static_cast<size_t>(index)].cipher.get();
}

void MainLogic::BuildSfxWith(const SfxStub& stub, const texts::LanguageText& notFoundText, int cipherIndex)
{
    BlockCipher* cipher = CipherAt(cipherIndex);
    if (cipher == nullptr) {
        return;
    }
    const QString in = view.Text(Box::CInFileBox);
    const QString out = view.Text(Box::COutFileBox);
    const std::string stubPath = LocateStub(FileSystemName(ProgramFolder()), stub.fileName);

    // The names mean the files they named when the button was clicked: the encrypted file is where
    // Encrypt wrote it. They are made absolute before the in-file's folder becomes the current one
    // (for the names typed later), or a relative name with a folder would point into that folder
    // twice. When the folder cannot be entered the current one stays.
    const QString absoluteIn = QFileInfo(in).absoluteFilePath();
    const QString absoluteOut = QFileInfo(out).absoluteFilePath();
    // A bare name has no folder part, so the current folder stays.
    const QString folder = ExtractFilePath(in);
    if (!folder.isEmpty()) {
        QDir::setCurrent(folder);
    }

    const SfxSystem system = view.SfxSystemChoice();
    // The program is named after the plain in file, while its payload is the file in the out box.
    // Both use the absolute names, as the current folder may have changed just above.
    const std::string target = SfxTargetName(FileSystemName(absoluteIn), system);
    const std::string encrypted = FileSystemName(absoluteOut);
    // A program whose cipher cannot open its payload restores nothing, and building it deletes the
    // encrypted file: the only good copy would be gone. Encryption hashed the boxes' UTF-8 bytes.
    const SecretUtf8 secret(view.Text(Box::CPassphraseBox));
    const std::string& passphrase = secret.Get();
    // The stub tries the pass phrase's older Windows forms too, as Decrypt does.
    switch (CheckEncryptedFileForms(encrypted, passphrase, *cipher)) {
    case FileCryptResult::frDone:
        break;
    case FileCryptResult::frUnableOpen:
        // errno still holds the cause from the check, so no other call may be put between the
        // check and this line.
        view.ErrorBox(QString::fromLocal8Bit(IoErrorText("cannot open", encrypted, errno)));
        return;
    default: {
        const QString stubCipher = list[static_cast<size_t>(cipherIndex)].name;
        // Looks for an algorithm that does fit, so the message can name it. An empty result means
        // none was found, and the message then names the stub's cipher alone.
        const std::string_view match = MatchingAlgorithm(encrypted, passphrase);
        view.PlainBox(match.empty() ? ReadLanguageText(texts::SfxWrongCipher).arg(stubCipher)
                                    : ReadLanguageText(texts::SfxOtherCipher).arg(stubCipher, FromView(match)));
        return;
    }
    }
    const SfxResult built = BuildSfx(stubPath, stub.stubLength, target, encrypted, system);
    const int error = errno; // the cause of sfxUnableOpen and sfxUnableOut, before any text is read
    switch (built) {
    case SfxResult::sfxDone:
        view.InformationBox(ReadLanguageText(texts::SfxDone));
        break;
    case SfxResult::sfxDoneKept:
        view.InformationBox(ReadLanguageText(texts::SfxKept).arg(absoluteOut));
        break;
    case SfxResult::sfxUnableOpen:
        // Not a Language.cfg message: the encrypted file was there when Encrypt finished.
        view.ErrorBox(QString::fromLocal8Bit(IoErrorText("cannot open", encrypted, error)));
        break;
    case SfxResult::sfxOutputExists:
        view.PlainBox(ReadLanguageText(texts::OutExists));
        break;
    case SfxResult::sfxStubMissing:
        view.PlainBox(ReadLanguageText(notFoundText));
        break;
    case SfxResult::sfxUnableOut:
    case SfxResult::sfxTooLarge: // only a page has a size limit, and the window makes programs
        // sfxTooLarge comes from a limit and not from a failed system call, so EFBIG stands in for
        // errno. Both values go into one arg call, which replaces them in a single pass: a "%1" or
        // "%2" inside the file name is not taken for a placeholder.
        view.PlainBox(
            ReadLanguageText(texts::SfxUnableOut)
                .arg(QFile::decodeName(QByteArray::fromStdString(target)),
                     QString::fromLocal8Bit(ErrnoText(built == SfxResult::sfxTooLarge ? EFBIG : error).c_str())));
        break;
    case SfxResult::sfxNameTooLong:
        view.PlainBox(ReadLanguageText(texts::NameTooLong));
        break;
    case SfxResult::sfxNameUnusable:
        view.PlainBox(ReadLanguageText(texts::SfxNameUnusable));
        break;
    }
}

void MainLogic::ShowKeySize(int bits)
{
    // A format "Key: %d bits" with 448 gives "Key: 448 bits". If the text from the language file
    // has an unfit placeholder, the caption keeps its earlier content and the error box names the
    // text, its key and the placeholder expected.
    const QString format = ReadLanguageText(texts::KeySize);
    if (const std::optional<QString> text = FormatWithNumber(format, bits)) {
        view.SetCaption(Caption::Key_size, *text);
    } else {
        view.ErrorBox(ReadLanguageText(texts::BadFormat).arg(format, Latin1(texts::KeySize.key), QStringLiteral("%d")));
    }
}

std::optional<QString> MainLogic::FormatMessage(const texts::LanguageText& text, const QString& argument)
{
    // An empty result has already been reported in an error box, so callers add no message of
    // their own. What follows is up to them: WeakPassAccepted refuses, while decryption continues
    // without the note.
    const QString format = ReadLanguageText(text);
    std::optional<QString> formatted = FormatWithText(format, argument);
    if (!formatted) {
        view.ErrorBox(ReadLanguageText(texts::BadFormat).arg(format, Latin1(text.key), QStringLiteral("%s")));
    }
    return formatted;
}

std::optional<MainLogic::Opening> MainLogic::FindOpening(const std::string& inPath, int selected,
                                                         const std::string& passphrase) const
{
    StoredCheckBlock stored{};
    // Without a readable CheckBlock nothing can be tested here. The selected cipher and the pass
    // phrase as typed are returned untested, so that the decryption itself runs into the cause and
    // reports it. An opening is therefore no proof that the pass phrase fits.
    if (ReadCheckBlock(inPath, stored) != CheckBlockRead::cbOk) {
        return Opening{selected, passphrase};
    }
    // The selected cipher first, then the others in the list's order.
    std::vector<int> order{selected};
    for (int i = 0; i < static_cast<int>(list.size()); ++i) {
        if (i != selected) {
            order.push_back(i);
        }
    }
    std::vector<BlockCipher*> ciphers;
    for (const int i : order) {
        ciphers.push_back(CipherAt(i));
    }
    // The candidates are the forms of the pass phrase to try, and FindCipher tests them with the
    // ciphers in the order given. Its answer is a pair of positions: one in ciphers, one among the
    // candidates.
    const PassphraseCandidates candidates(passphrase);
    const std::optional<CipherMatch> match = FindCipher(stored, candidates, ciphers);
    if (!match) {
        return std::nullopt;
    }
    // The position in ciphers is turned back into a list index. With five ciphers and index 3
    // selected the order is 3, 0, 1, 2, 4, so a match at position 1 means list index 0. The bytes
    // are copied because candidates ends with this call.
    return Opening{order[match->cipher], std::string(candidates.Bytes(match->candidate))};
}

MainLogic::CarriedOpening MainLogic::OpenCarried(const QString& in, const std::string& passphrase) const
{
    CarriedOpening opened;
    // The result tells three cases apart: isProgram false for a file that carries nothing or
    // cannot be opened, a program without carried for a pass phrase that does not fit, and a
    // carried file. The descriptor stays open inside the result, so the caller can read the
    // payload from it.
    const std::string inPath = FileSystemName(in);
    opened.program = OpenForReading(inPath);
    const std::vector<CarriedName> names =
        opened.program.Valid() ? FindCarriedNames(opened.program.Get(), inPath) : std::vector<CarriedName>();
    opened.isProgram = !names.empty();
    if (!opened.isProgram) {
        return opened;
    }
    const PassphraseCandidates candidates(passphrase);
    opened.carried = FindCarriedFile(opened.program.Get(), inPath, names, candidates);
    if (!opened.carried) {
        return opened;
    }
    opened.passphrase = std::string(candidates.Bytes(opened.carried->candidate));
    const QString algorithm = FromView(opened.carried->name.layout.algorithm);
    // The program names its algorithm, and the name is looked up in the list. If it is not there,
    // cipher keeps its initial value and the callers have to test it before use.
    const auto entry = std::find_if(list.begin(), list.end(), [&](const ListEntry& e) { return e.name == algorithm; });
    if (entry != list.end()) {
        opened.cipher = static_cast<int>(entry - list.begin());
    }
    return opened;
}

std::optional<QString> MainLogic::CarriedTarget(const QString& in, const CarriedFile& carried)
{
    // A name the program's maker chose is taken as its stub takes it: only a name the stub would
    // restore, and the entry of that name itself, never a link's target or a special file.
    if (!IsCarriedFileName(carried.name.restoredName)) {
        return std::nullopt;
    }
    // The file goes beside the program: "/d/setup" carrying "a.txt" gives "/d/a.txt". The name is
    // stored as bytes and is decoded like other file names.
    return QFileInfo(in).dir().filePath(QFile::decodeName(QByteArray::fromStdString(carried.name.restoredName)));
}

bool MainLogic::DecryptCarried(const QString& in, const QString& out, const std::string& passphrase)
{
    // The result says whether the matter is settled, not whether it went well: true also after a
    // reported failure or a declined question. It is false for a file that is no program, or whose
    // cipher is not in the list; the caller then gives its own message.
    const CarriedOpening opened = OpenCarried(in, passphrase);
    if (!opened.isProgram) {
        return false;
    }
    if (!opened.carried) {
        Inform(texts::IncorrectPass);
        view.FocusBox(Box::CPassphraseBox, true);
        return true;
    }
    QString target = out;
    // An out box that still holds the name proposed by CInFileBoxChange means the user chose none,
    // so the carried name is used. For "setup" that is the text EncryptedName("setup") gives; a
    // different out name is taken as it stands.
    const bool carriedName = out == EncryptedName(in);
    if (carriedName) {
        const std::optional<QString> restored = CarriedTarget(in, *opened.carried);
        if (!restored) {
            Inform(texts::CarriedNameUnusable);
            view.FocusBox(Box::COutFileBox, true);
            return true;
        }
        target = *restored;
        view.SetText(Box::COutFileBox, target);
    }
    if (SameName(in, target) || FolderNamed(in, target)) {
        return true;
    }
    BlockCipher* cipher = CipherAt(opened.cipher);
    if (cipher == nullptr) {
        return false;
    }
    view.SetAlgorithmIndex(opened.cipher);
    ShowKeySize(list[static_cast<size_t>(opened.cipher)].keySize);
    if (!PlainNameAccepted(target)) {
        return true;
    }
    // Links are followed for an out name the user chose, but not for the carried one: there the
    // link itself is what would be replaced, not the file it points to.
    const std::optional<OutputRules> rules = AskOutputRules(target, !carriedName);
    if (!rules) {
        return true;
    }
    const std::string inPath = FileSystemName(in);
    const std::string outPath = FileSystemName(target);
    const FileCryptResult result = RunFile(
        [&](const ProgressCallback& progress) {
            // There is no seek here, unlike in DecryptQueuedProgram: this is the descriptor
            // FindCarriedFile has just read from. Nothing may read from it or move it between
            // OpenCarried and this call.
            return DecryptOpened({opened.program.Get(), inPath, outPath, UniqueFd()}, opened.carried->stored,
                                 opened.passphrase, *cipher, *rules, progress);
        },
        false, target, target);
    ReportFileResult(result, texts::FileDecrypt, target);
    return true;
}

std::optional<QString> MainLogic::QueueProgram(FileQueue::Item& item, const std::string& passphrase) const
{
    // Returns the reason why the item cannot be decrypted, or nothing when it is ready. The item's
    // cipher, pass phrase and program are filled in at the end, once the tests have passed.
    const CarriedOpening opened = OpenCarried(item.in, passphrase);
    if (!opened.isProgram) {
        // An item without an out name had no encrypted ending, so the missing name is the cause.
        // One with an out name comes here after FindOpening found no fit, which means the pass
        // phrase is wrong.
        return ReadLanguageText(item.out.isEmpty() ? texts::QueueNoOut : texts::IncorrectPass);
    }
    if (!opened.carried || opened.cipher < 0) {
        return ReadLanguageText(texts::IncorrectPass);
    }
    if (item.out.isEmpty()) {
        const std::optional<QString> target = CarriedTarget(item.in, *opened.carried);
        if (!target) {
            return ReadLanguageText(texts::CarriedNameUnusable);
        }
        item.out = *target;
        // The maker of the program chose this name, not the user, so it must not lead through a
        // link to another place. CheckQueued classifies the name under this rule afterwards.
        item.rules.followLinks = false;
    }
    if (SameName(item.in, item.out)) {
        return ReadLanguageText(texts::Different);
    }
    item.cipher = opened.cipher;
    item.passphrase = opened.passphrase;
    // The place and the CheckBlock are kept, but not the descriptor, which closes when this
    // function returns. A long queue thus holds no files open while it waits, and
    // DecryptQueuedProgram opens the program again.
    item.program = FileQueue::Item::Program{opened.carried->payloadOffset, opened.carried->stored};
    return std::nullopt;
}

void MainLogic::Inform(const texts::LanguageText& text)
{
    view.InformationBox(ReadLanguageText(text));
}

void MainLogic::FailCheck(const texts::LanguageText& text, Box focus, bool selectAll)
{
    Inform(text);
    view.FocusBox(focus, selectAll);
}

void MainLogic::TakeFiles(const QStringList& names)
{
    // names must not be empty, as front() is read below; both callers test that. A folder on its
    // own is refused here with the boxes untouched, while folders within a queue fail one by one
    // in CheckQueued.
    const QStringList files = DistinctFiles(names);
    if (files.size() > 1) {
        LoadQueue(files);
        return;
    }
    const QFileInfo first(files.front());
    if (first.isDir()) {
        view.InformationBox(ReadLanguageText(texts::IsFolder).arg(files.front()));
        return;
    }
    // Absolute, so the proposed out file lands beside the in file whatever the current folder is
    // now or becomes after Make SFX.
    const QString in = first.absoluteFilePath();
    view.SetText(Box::CInFileBox, in);
    // A plain in file gets no out name here: CInFileBoxChange proposes it when the text changes.
    if (IsEncryptedName(in) && direction != Direction::Encrypt) {
        view.SetText(Box::COutFileBox, WithoutExtension(in));
    }
}

void MainLogic::LoadQueue(const QStringList& files)
{
    // The queue must exist before its text goes into the in box, because CInFileBoxChange compares
    // the two and would end a queue whose text differs. The out box gets a note, not a name, so
    // commands have to look for a queue before they use that box.
    queue.emplace(files);
    view.SetQueueShown(true);
    view.SetMakeSfxEnabled(false);
    view.SetText(Box::CInFileBox, queue->BoxText());
    view.SetText(Box::COutFileBox, ReadLanguageText(texts::QueueOut));
}

void MainLogic::EndQueue()
{
    queue.reset();
    view.SetQueueShown(false);
    // Make SFX becomes available again if a single encryption has succeeded since the window
    // opened.
    view.SetMakeSfxEnabled(sfxReady);
    // The queue's note is no out name: the in file's text proposes the next one.
    view.SetText(Box::COutFileBox, {});
}

void MainLogic::RunQueue(bool encrypting, const std::string& passphrase)
{
    // Runs in three steps: check the items and ask the questions, work through those still
    // waiting, then record and sum up. A queue must be loaded, as it is used below without a test.
    const int selected = view.AlgorithmIndex();
    if (CipherAt(selected) == nullptr) {
        return;
    }
    FileQueue& files = *queue;
    files.Begin(encrypting);
    if (encrypting) {
        KeepCipher(selected);
    }
    // Each file keeps the pass-phrase bytes that open it until the run is over, however it ends.
    struct Wiper {
        FileQueue& files;
        ~Wiper() { files.WipePassphrases(); }
    } wiper{files};
    // A "to all" answer from one item is kept here for the items after it, and for this run alone.
    std::optional<ReplaceAnswer> toAll;
    for (size_t i = 0; i < files.Items().size(); ++i) {
        CheckQueued(i, selected, passphrase, toAll);
    }

    // These are indexes of the items that passed the checks. If item 1 of four failed, waiting is
    // {0, 2, 3} and step 1 works on item 2. Captions, results and errors go by step, the queue's
    // items by index.
    const std::vector<size_t> waiting = files.Waiting();
    QStringList captions;
    for (const size_t i : waiting) {
        captions.append(files.Caption(i));
    }
    notice.Start();
    // The work thread only records what happened; the texts are looked up here afterwards.
    std::vector<std::optional<FileCryptResult>> results(waiting.size());
    std::vector<std::string> errors(waiting.size());
    // The work thread writes into vectors that already have their full size, one place per step,
    // so nothing is moved while it runs. The return value tells how many steps were started. With
    // nothing waiting the view is not asked at all.
    const size_t started =
        waiting.empty() ? 0 : view.RunQueueWork(captions, [&](size_t step, const ProgressCallback& progress) {
            FileQueue::Item& item = files.Items()[waiting[step]];
            const std::string inPath = FileSystemName(item.in);
            const std::string outPath = FileSystemName(item.out);
            // The index needs no test here: it is the selection tested above, one from
            // FindOpening, or one QueueProgram found in the list.
            BlockCipher& cipher = *CipherAt(item.cipher);
            // One file's read error ends that file, not the queue.
            try {
                if (item.program) {
                    results[step] = DecryptQueuedProgram(item, inPath, outPath, cipher, progress);
                } else {
                    results[step] = encrypting
                                        ? EncryptFile(inPath, outPath, item.passphrase, cipher, item.rules, progress)
                                        : DecryptFile(inPath, outPath, item.passphrase, cipher, item.rules, progress);
                }
            } catch (const std::exception& error) {
                errors[step] = error.what();
            }
        });
    // A step is judged by how far it got. With started at 2 of 3, step 2 was not begun. A begun
    // step without a result ended in an exception, whose text is in errors; otherwise the result
    // itself decides.
    for (size_t step = 0; step < waiting.size(); ++step) {
        const size_t i = waiting[step];
        if (step >= started) {
            files.NotStarted(i);
        } else if (!results[step]) {
            files.Fail(i, errors[step].empty() ? ReadLanguageText(texts::UnknownError)
                                               : QString::fromLocal8Bit(errors[step].c_str()));
        } else if (*results[step] == FileCryptResult::frDone) {
            files.Done(i);
        } else {
            files.Fail(i, ResultText(*results[step], texts::FileEncrypt, files.Items()[i].out));
        }
    }
    // The notice is settled before the summary box opens, so the view is asked about the active
    // window before this program puts up a box of its own.
    TellRunEnd({encrypting, files.Items().size(), files.DoneCount(), {}, {}});
    view.InformationBox(files.Summary());
}

void MainLogic::CheckQueued(size_t index, int selected, const std::string& passphrase,
                            std::optional<ReplaceAnswer>& toAll)
{
    FileQueue& files = *queue;
    FileQueue::Item& item = files.Items()[index];
    // An item that cannot go on is marked as failed with its reason, and that takes it out of the
    // work; one that passes is left with cipher, pass phrase and rules set.
    if (QFileInfo(item.in).isDir()) {
        return files.Fail(index, ReadLanguageText(texts::IsFolder).arg(item.in));
    }
    if (files.Encrypting() && item.out.isEmpty()) {
        return files.Fail(index, ReadLanguageText(texts::QueueNoOut));
    }
    // These values are final for encrypting. For decrypting they are a start, replaced by whatever
    // opens the file.
    item.cipher = selected;
    item.passphrase = passphrase;
    if (!files.Encrypting()) {
        // Decrypting: each file with the cipher and the pass-phrase bytes that open it. A name
        // without .DPc gives no out name, unless the file is a program: it carries its own.
        const std::optional<Opening> opening =
            item.out.isEmpty() ? std::nullopt : FindOpening(FileSystemName(item.in), selected, passphrase);
        if (opening) {
            item.cipher = opening->index;
            item.passphrase = opening->passphrase;
        } else if (const std::optional<QString> reason = QueueProgram(item, passphrase)) {
            return files.Fail(index, *reason);
        }
        // Only a file named twice with .DPc gets such an out name; its plain text may well be
        // encrypted itself, so the user decides.
        if (IsEncryptedName(item.out) && !view.ConfirmBox(ReadLanguageText(texts::PlainAsEncrypted).arg(item.out))) {
            return files.Fail(index, ReadLanguageText(texts::QueuePlainKept).arg(item.out));
        }
    }
    // This comes after the decrypting part, because QueueProgram may have just set the out name
    // and the rule about links.
    switch (ClassifyOut(item.out, item.rules.followLinks)) {
    case OutTarget::Free:
        return;
    case OutTarget::Taken:
        break;
    case OutTarget::Unwritable:
        return files.Fail(index, ReadLanguageText(texts::NotAFile).arg(item.out));
    }
    // An earlier "to all" answer spares the question. After NoToAll at the second item, that item
    // and later ones whose out name is taken fail without being asked about; a plain Yes or No
    // counts for its own item.
    const ReplaceAnswer answer = toAll ? *toAll : view.AskReplace(ReadLanguageText(texts::ReplaceOut).arg(item.out));
    if (answer == ReplaceAnswer::YesToAll || answer == ReplaceAnswer::NoToAll) {
        toAll = answer;
    }
    if (answer == ReplaceAnswer::No || answer == ReplaceAnswer::NoToAll) {
        return files.Fail(index, ReadLanguageText(texts::QueueKept).arg(item.out));
    }
    item.rules.replace = true;
}

bool MainLogic::WeakPassAccepted(const std::string& passphrase)
{
    // A strong pass phrase passes without a question. If the question's text has a bad format,
    // FormatMessage shows the error and the weak pass phrase is refused, since the user could not
    // be asked.
    if (const StrengthEstimate estimate = EstimateStrength(passphrase); estimate.weak) {
        const std::optional<QString> question =
            FormatMessage(texts::WeakPass, CrackedText(texts::CrackedOnGpu, estimate.gpuSeconds));
        return question && view.ConfirmBox(*question);
    }
    return true;
}

bool MainLogic::FolderNamed(const QString& in, const QString& out)
{
    // Each name is paired with its box, so the focus goes to the one at fault. With two folders
    // the in name is reported first. A name that does not exist is no folder and passes.
    for (const auto& [name, box] : {std::pair{in, Box::CInFileBox}, std::pair{out, Box::COutFileBox}}) {
        if (QFileInfo(name).isDir()) {
            view.InformationBox(ReadLanguageText(texts::IsFolder).arg(name));
            view.FocusBox(box, true);
            return true;
        }
    }
    return false;
}

bool MainLogic::SameName(const QString& a, const QString& b) const
{
    // Equal texts settle it without a look at the disk, also for a file that does not exist yet.
    // Two different spellings are left to SameFile.
    return a == b || SameFile(FileSystemName(a), FileSystemName(b));
}

bool MainLogic::PlainNameAccepted(const QString& out)
{
    // Plain text under a name that looks encrypted would be taken for an encrypted file later on,
    // so the user has to agree. On a refusal the out name is selected for retyping.
    if (!IsEncryptedName(out) || view.ConfirmBox(ReadLanguageText(texts::PlainAsEncrypted).arg(out))) {
        return true;
    }
    view.FocusBox(Box::COutFileBox, true);
    return false;
}

std::optional<OutputRules> MainLogic::AskOutputRules(const QString& out, bool followLinks)
{
    // replace stays as OutputRules sets it unless the user agrees to it here. No value tells the
    // caller to stop without a message: the user said no, or has seen that the name is not usable.
    OutputRules rules;
    rules.followLinks = followLinks;
    switch (ClassifyOut(out, rules.followLinks)) {
    case OutTarget::Free:
        return rules;
    case OutTarget::Taken:
        if (!view.ConfirmBox(ReadLanguageText(texts::ReplaceOut).arg(out))) {
            return std::nullopt;
        }
        rules.replace = true;
        return rules;
    case OutTarget::Unwritable:
        break;
    }
    view.InformationBox(ReadLanguageText(texts::NotAFile).arg(out));
    view.FocusBox(Box::COutFileBox, true);
    return std::nullopt;
}

FileCryptResult MainLogic::RunFile(const FileWork& work, bool encrypting, const QString& plain, const QString& out)
{
    notice.Start();
    // The end starts as one file with none done, and is completed when the outcome is known. The
    // name shown is that of the plain file: the in file when encrypting, the out file when
    // decrypting.
    RunEnd end{encrypting, 1, 0, QFileInfo(plain).fileName(), {}};
    FileCryptResult result = FileCryptResult::frCancelled;
    try {
        result = view.RunFileWork(work);
    } catch (const std::exception& error) {
        // A failure by exception is told like the others and then thrown on, so the command stops
        // and RunCommand shows the error box.
        end.failure = QString::fromLocal8Bit(error.what());
        TellRunEnd(end);
        throw;
    }
    if (result == FileCryptResult::frDone) {
        end.done = 1;
    } else {
        end.failure = ResultText(result, texts::FileEncrypt, out);
    }
    TellRunEnd(end);
    return result;
}

void MainLogic::TellRunEnd(const RunEnd& end)
{
    // Finish decides from the active window and the outcome whether there is something to tell;
    // without a text no notification is sent. It belongs to an earlier notice.Start(), which
    // RunFile and RunQueue call before their work.
    if (const std::optional<QString> text = notice.Finish(view.WindowActive(), end)) {
        view.Notify(*text);
    }
}

QString MainLogic::KeptFolder(DialogFolder dialog) const
{
    // An empty text means that no folder is known, and the dialog has to choose its own starting
    // place.
    return settings != nullptr ? settings->Folder(dialog) : QString();
}

void MainLogic::KeepFolderOf(DialogFolder dialog, const QString& chosenFile)
{
    if (settings != nullptr) {
        settings->KeepFolderOf(dialog, chosenFile);
    }
}

void MainLogic::KeepCipher(int index)
{
    // The name is stored, not the index, which is what FormCreate searches for at the next start.
    // An index outside the list is ignored.
    if (settings != nullptr && index >= 0 && static_cast<size_t>(index) < list.size()) {
        settings->KeepCipher(list[static_cast<size_t>(index)].name);
    }
}

void MainLogic::ReportFileResult(FileCryptResult result, const texts::LanguageText& doneText, const QString& out)
{
    // The text comes from ResultText; the switch below merely chooses the kind of box. It has no
    // default case, so a compiler that checks enumerations can point out a new result that is not
    // handled here.
    const QString text = ResultText(result, doneText, out);
    switch (result) {
    case FileCryptResult::frNotEncrypted:
    case FileCryptResult::frSameFile:
    case FileCryptResult::frCancelled:
        view.PlainBox(text);
        break;
    case FileCryptResult::frDone:
    case FileCryptResult::frUnableOpen:
    case FileCryptResult::frUnableOut:
    case FileCryptResult::frOutputExists:
    case FileCryptResult::frOutputNotFile:
    case FileCryptResult::frIncorrectPass:
        view.InformationBox(text);
        break;
    }
}

} // namespace sealwick
