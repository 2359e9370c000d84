// The tool's main window: the controls at their fixed places, every event handed to MainLogic, and
// the modal boxes, dialogs and progress display that MainLogic asks for.
#pragma once

#include "main_logic.h"
#include "main_view.h"

#include <QStringList>
#include <QWidget>

#include <chrono>
#include <memory>

class QComboBox;
class QFileDialog;
class QGroupBox;
class QLabel;
class QAction;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace sealwick {

class AboutBox;
class MainLogic;
class Settings;

// Keeps the form's name, MainFrm, as its controls (CInFileBox) and handlers (Button1Click) keep theirs.
class MainFrm : public QWidget, public MainView {
    Q_OBJECT
public:
    // arguments: the files named on the command line, opened for direction; settings: the choices kept
    // from one start to the next, none when null.
    explicit MainFrm(const QStringList& arguments, Direction direction = Direction::ByName, QWidget* parent = nullptr,
                     Settings* settings = nullptr);
    ~MainFrm() override;

    [[nodiscard]] AboutBox* About() const { return aboutBox; }
    // MainLogic::ChooseStartFiles, once the window is shown.
    void ChooseStartFiles();
    // What Enter would run on which files (MainLogic::Describe).
    [[nodiscard]] QString Describe() const;
    // How long a file run may take before the progress dialog appears.
    void SetProgressDelay(std::chrono::milliseconds delay) { progressDelay = delay; }

    // MainView
    [[nodiscard]] QString Text(Box box) const override;
    void SetText(Box box, const QString& text) override;
    [[nodiscard]] bool Typed(Box box) const override;
    void FocusBox(Box box, bool selectAll) override;
    void SetCaption(Caption control, const QString& text) override;
    void SetDescription(Caption control, const QString& text) override;
    void AddAlgorithm(const QString& name) override;
    [[nodiscard]] int AlgorithmIndex() const override;
    void SetAlgorithmIndex(int index) override;
    [[nodiscard]] QString AlgorithmText() const override;
    void SetMakeSfxEnabled(bool enabled) override;
    void SetSfxSystemTexts(const QString& forLinux, const QString& forWindows, const QString& description) override;
    [[nodiscard]] SfxSystem SfxSystemChoice() const override;
    [[nodiscard]] std::optional<QStringList> RunOpenDialog(const QString& folder) override;
    [[nodiscard]] std::optional<QString> RunSaveDialog(const QString& folder) override;
    void InformationBox(const QString& text) override;
    void PlainBox(const QString& text) override;
    void ErrorBox(const QString& text) override;
    void ShowAbout() override;
    [[nodiscard]] bool ConfirmBox(const QString& text) override;
    [[nodiscard]] ReplaceAnswer AskReplace(const QString& text) override;
    void SetQueueShown(bool shown) override;
    void ShowEnterCommand(bool encrypt) override;
    void ShowStrength(int percent, bool weak, const QString& text, const QString& details) override;
    FileCryptResult RunFileWork(const FileWork& work) override;
    size_t RunQueueWork(const QStringList& captions, const QueueStep& step) override;
    [[nodiscard]] bool WindowActive() const override;
    void Notify(const QString& text) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Command(void (MainLogic::*handler)());
    [[nodiscard]] QLineEdit* BoxWidget(Box box) const;
    [[nodiscard]] QWidget* CaptionWidget(Caption control) const;
    [[nodiscard]] std::optional<QStringList> RunFileDialog(QFileDialog*& dialog, const char* name, bool save,
                                                           const QString& folder);
    void ShowPassphrase(bool shown);
    // The button the pass-phrase box shows for the eye action, made reachable and named.
    [[nodiscard]] QToolButton* EyeButton(QAction* action);
    // Draws the buttons' signs in the colours of the palette in use.
    void ApplyGlyphs();

    QLabel* Image1;
    QGroupBox* CryptGrp;
    QLabel* CInFileLbl;
    QLineEdit* CInFileBox;
    QToolButton* CInBrowseBtn;
    QLabel* COutFileLbl;
    QLineEdit* COutFileBox;
    QToolButton* COutBrowseBtn;
    QLabel* CAlgorithmLbl;
    QComboBox* CAlgorithmCBx;
    QLabel* CPassphraseLbl;
    QLineEdit* CPassphraseBox;
    QLabel* CConfirm;
    QLineEdit* confirm;                       // the second pass-phrase box, which must repeat the first
    QLabel* Key_size;                         // the selected cipher's key size in bits
    QAction* ShowPassphraseAct;               // the eye in the pass-phrase box: shows both boxes' texts
    QToolButton* ShowPassphraseBtn = nullptr; // the button the box draws for the eye
    QProgressBar* PassphraseStrength;         // under the pass phrase: the time a graphics card needs
    QPushButton* Encrypt;
    QPushButton* Decrypt;
    QPushButton* INFO;                  // the Info button, which opens the about box
    QPushButton* closeButton = nullptr; // the "close" button; the name close is QWidget's
    QPushButton* Button1;
    QLabel* SfxSystemLbl;    // the system choice's caption, with its Alt key
    QComboBox* SfxSystemCBx; // the system Make SFX builds for: Linux (first) or Windows
    QFileDialog* OpenDlg = nullptr;
    QFileDialog* SaveDlg = nullptr;
    AboutBox* aboutBox = nullptr;

    // The drop target's list of file names: emptied when a drag enters, filled at the drop.
    QStringList dropFiles;
    std::chrono::milliseconds progressDelay;
    std::unique_ptr<MainLogic> logic;
};

} // namespace sealwick
