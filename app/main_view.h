// What MainLogic asks of a window: the boxes and captions it reads and sets, the dialogs and boxes
// it opens, and the runs of file work it hands over. The window implements it with Qt widgets; the
// tests implement it with plain texts and recorded boxes, and drive MainLogic without a display.
#pragma once

#include "filecrypt.h"
#include "sfx.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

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
    // folder: where the dialog opens; empty leaves it where it was last.
    [[nodiscard]] virtual std::optional<QStringList> RunOpenDialog(const QString& folder) = 0;
    [[nodiscard]] virtual std::optional<QString> RunSaveDialog(const QString& folder) = 0;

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
    // Marks the command Enter in a pass-phrase box runs: Encrypt, or Decrypt.
    virtual void ShowEnterCommand(bool encrypt) = 0;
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

    // Whether one of the tool's windows is in front, where the user sees a run end.
    [[nodiscard]] virtual bool WindowActive() const = 0;
    // A word on the desktop, for a run that ended while the user looked elsewhere.
    virtual void Notify(const QString& text) = 0;
};

} // namespace sealwick
