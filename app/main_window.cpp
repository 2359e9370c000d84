#include "main_window.h"

#include "about.h"
#include "language.h"
#include "main_logic.h"
#include "picture.h"
#include "progress.h"
#include "run_notice.h"
#include "texts.h"
#include "widget_layout.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QToolButton>
#include <QUrl>

#include <algorithm>

namespace sealwick {

namespace {

QLineEdit* MaskedBox(QWidget* parent)
{
    auto* box = new QLineEdit(parent);
    box->setEchoMode(QLineEdit::Password);
    box->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    return box;
}

// Reached with Tab like any control, and from anywhere in the window with its shortcut.
QToolButton* BrowseButton(QWidget* parent, QKeySequence::StandardKey shortcut)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setShortcut(QKeySequence(shortcut));
    return button;
}

// The group's place reaches the window's right edge. Its frame stops short of the edge by the
// margin the window keeps above the group, and the room it gives its controls ends inside the frame.
class CryptGroup : public QGroupBox {
public:
    static constexpr int RightMargin = 8;

    CryptGroup(const QString& title, QWidget* parent) : QGroupBox(title, parent) { FitContentsToFrame(); }

protected:
    void initStyleOption(QStyleOptionGroupBox* option) const override
    {
        QGroupBox::initStyleOption(option);
        option->rect.setRight(option->rect.right() - RightMargin);
    }

    bool event(QEvent* event) override
    {
        const bool handled = QGroupBox::event(event);
        // A new title, font or style sets the margins again, measured from the frame's right edge.
        if (event->type() == QEvent::ContentsRectChange) {
            FitContentsToFrame();
        }
        return handled;
    }

private:
    void FitContentsToFrame()
    {
        QStyleOptionGroupBox option;
        initStyleOption(&option);
        const QRect contents = style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxContents, this);
        QMargins margins = contentsMargins();
        if (margins.right() != rect().right() - contents.right()) {
            margins.setRight(rect().right() - contents.right());
            setContentsMargins(margins);
        }
    }
};

QProgressBar* StrengthBar(QWidget* parent)
{
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(true);
    bar->setFormat(QString());
    bar->setAlignment(Qt::AlignCenter);
    // Smaller than the dialog font, so the longest time in words fits the bar's width.
    QFont font = bar->font();
    font.setPixelSize(10);
    bar->setFont(font);
    return bar;
}

// A caption as a screen reader should say it: without the accelerator's "&" ("&&" is a real one)
// and with the underscores of the built-in captions ("In_File") read as spaces.
QString SpokenName(const QString& caption)
{
    QString spoken;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == QLatin1Char('&') && i + 1 < caption.size()) {
            ++i;
        }
        spoken += caption.at(i) == QLatin1Char('_') ? QLatin1Char(' ') : caption.at(i);
    }
    return spoken.trimmed();
}

// A label widened to its caption, so a longer text from Language.cfg is never cut, but never
// narrower than the place it was given.
void FitLabel(QLabel* label, const QString& text)
{
    // Language.cfg is anyone's text: "<h1>" in it is shown as typed, never rendered.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    const QSize hint = label->sizeHint();
    label->resize(std::max(label->width(), hint.width()), label->height());
}

// Like a label, a button widens by what its caption lacks and keeps its left edge; a caption that
// fits leaves the designed width alone.
void FitButton(QAbstractButton* button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    const int room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
    // The style draws an icon and its text side by side, 4 pixels apart.
    const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
    const int needed = icon + button->fontMetrics().size(Qt::TextShowMnemonic, button->text()).width();
    if (needed > room) {
        button->resize(button->width() + needed - room, button->height());
    }
}

QStringList LocalFiles(const QMimeData* data)
{
    QStringList files;
    if (data != nullptr) {
        for (const QUrl& url : data->urls()) {
            if (url.isLocalFile()) {
                files.append(url.toLocalFile());
            }
        }
    }
    return files;
}

void ShowBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption, const QString& text)
{
    QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
    // Texts come from Language.cfg and file names: never read them as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// Qt reads a drop-down list on Linux by its value alone, so "Blowfish" would be all a screen reader
// says. This one answers its own name, its value as the value, and keeps the list as its child.
class NamedListAccessible : public QAccessibleWidget {
public:
    explicit NamedListAccessible(QComboBox* list) : QAccessibleWidget(list, QAccessible::ComboBox) {}

    [[nodiscard]] QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value) {
            return List()->currentText();
        }
        if (kind == QAccessible::Name && !List()->accessibleName().isEmpty()) {
            return List()->accessibleName();
        }
        return QAccessibleWidget::text(kind);
    }
    [[nodiscard]] int childCount() const override { return 1; }
    [[nodiscard]] QAccessibleInterface* child(int index) const override
    {
        return index == 0 ? QAccessible::queryAccessibleInterface(List()->view()) : nullptr;
    }
    [[nodiscard]] int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child != nullptr && child->object() == List()->view() ? 0 : -1;
    }

private:
    [[nodiscard]] QComboBox* List() const { return static_cast<QComboBox*>(widget()); }
};

const char* const NamedListProperty = "sealwickNamedList";

QAccessibleInterface* AccessibleFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("QComboBox") && object != nullptr && object->property(NamedListProperty).toBool()) {
        return new NamedListAccessible(static_cast<QComboBox*>(object));
    }
    // A plain widget as a window is a "filler" to Qt, which a screen reader passes over without
    // saying the title: this one is the program's window.
    if (className == QLatin1String("sealwick::MainFrm") && object != nullptr) {
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    }
    return nullptr;
}

} // namespace

MainFrm::MainFrm(const QStringList& arguments, Direction direction, QWidget* parent, Settings* settings)
    : QWidget(parent), progressDelay(DefaultProgressDelay), logic(std::make_unique<MainLogic>(*this, settings))
{
    // First of all: a control's accessible interface is made once, at the first event a screen
    // reader could hear, and kept.
    static const bool accessibleFactoryReady = [] {
        QAccessible::installFactory(AccessibleFactory);
        return true;
    }();
    (void)accessibleFactoryReady;
    setObjectName(QStringLiteral("MainFrm"));
    setWindowTitle(QString::fromLatin1(fixedtexts::WindowCaption));
    setWindowIcon(QIcon(SealIcon(QSize(64, 64))));
    setFont(DialogFont());

    Image1 = Place(new QLabel(this), "Image1", 24, 8, 217, 273);
    Image1->setPixmap(SealPicture(Image1->size()));
    Image1->setScaledContents(true);
    Image1->setAlignment(Qt::AlignCenter);
    // The picture is the program's emblem and carries nothing to act on, but a screen reader that
    // meets an image names it: this is what it shows.
    Image1->setAccessibleName(ReadLanguageText(texts::PictureName));

    CryptGrp = Place(new CryptGroup(QStringLiteral("Encrypt / Decrypt"), this), "CryptGrp", 264, 8, 257, 281);
    CInFileLbl = Place(new QLabel(QStringLiteral("&In File"), CryptGrp), "CInFileLbl", 16, 16, 35, 16);
    CInFileBox = Place(new QLineEdit(CryptGrp), "CInFileBox", 16, 32, 201, 24);
    CInBrowseBtn = Place(BrowseButton(CryptGrp, QKeySequence::Open), "CInBrowseBtn", 216, 32, 25, 25);
    COutFileLbl = Place(new QLabel(QStringLiteral("&Out File"), CryptGrp), "COutFileLbl", 16, 56, 46, 16);
    COutFileBox = Place(new QLineEdit(CryptGrp), "COutFileBox", 16, 72, 201, 24);
    COutBrowseBtn = Place(BrowseButton(CryptGrp, QKeySequence::Save), "COutBrowseBtn", 216, 72, 25, 25);
    CAlgorithmLbl = Place(new QLabel(QStringLiteral("&Algorithm"), CryptGrp), "CAlgorithmLbl", 16, 96, 55, 16);
    CAlgorithmCBx = Place(new QComboBox(CryptGrp), "CAlgorithmCBx", 16, 112, 225, 24);
    CAlgorithmCBx->setProperty(NamedListProperty, true);
    CPassphraseLbl = Place(new QLabel(QStringLiteral("&Password"), CryptGrp), "CPassphraseLbl", 16, 136, 57, 16);
    CPassphraseBox = Place(MaskedBox(CryptGrp), "CPassphraseBox", 16, 152, 225, 24);
    CConfirm = Place(new QLabel(QStringLiteral("&Confirm"), CryptGrp), "CConfirm", 16, 176, 44, 16);
    confirm = Place(MaskedBox(CryptGrp), "confirm", 16, 192, 225, 24);
    Key_size =
        Place(new QLabel(QString::fromLatin1(fixedtexts::InitialKeySize), CryptGrp), "Key_size", 73, 216, 96, 16);
    // Wrapped by the tool tip as a paragraph, in whatever language it comes.
    Key_size->setToolTip(Qt::convertFromPlainText(ReadLanguageText(texts::KeySizeHint), Qt::WhiteSpaceNormal));
    ShowPassphraseAct = CPassphraseBox->addAction(QIcon(), QLineEdit::TrailingPosition);
    ShowPassphraseAct->setObjectName(QStringLiteral("ShowPassphrase"));
    ShowPassphraseAct->setCheckable(true);
    ShowPassphraseAct->setToolTip(ReadLanguageText(texts::ShowPass));
    ShowPassphraseBtn = EyeButton(ShowPassphraseAct);
    // Between the key-size label and the command buttons, the one free row under the pass phrase.
    PassphraseStrength = Place(StrengthBar(CryptGrp), "PassphraseStrength", 16, 233, 225, 14);
    // Left to Qt, the bar would be announced by its group's title.
    PassphraseStrength->setAccessibleName(ReadLanguageText(texts::StrengthName));
    PassphraseStrength->setAccessibleDescription(ReadLanguageText(texts::StrengthHint));
    // Raised push buttons: the two main commands must look like buttons before the pointer finds them.
    Encrypt = Place(new QPushButton(QStringLiteral("&Encrypt"), CryptGrp), "Encrypt", 16, 248, 105, 22);
    Decrypt = Place(new QPushButton(QStringLiteral("&Decrypt"), CryptGrp), "Decrypt", 136, 248, 97, 22);

    INFO = Place(new QPushButton(QStringLiteral("&Info"), this), "INFO", 80, 232, 75, 25);
    closeButton = Place(new QPushButton(QStringLiteral("&Close"), this), "close", 184, 296, 75, 25);
    Button1 = Place(new QPushButton(QStringLiteral("Make SFX"), this), "Button1", 16, 296, 105, 25);
    Button1->setEnabled(false);
    // In Make SFX's row, in the one free place under the group box, behind its own label: named by
    // its value alone, a screen reader would say "Linux" and nothing of what it chooses.
    SfxSystemLbl = Place(new QLabel(this), "SfxSystemLbl", 272, 300, 64, 16);
    SfxSystemCBx = Place(new QComboBox(this), "SfxSystemCBx", 340, 296, 121, 25);
    // Before the first item: adding one makes Qt build the list's accessible interface for good.
    SfxSystemCBx->setProperty(NamedListProperty, true);
    SfxSystemCBx->addItems({QStringLiteral("Linux"), QStringLiteral("Windows")});
    SfxSystemLbl->setBuddy(SfxSystemCBx);
    const QString systemCaption = ReadLanguageText(texts::SfxSystem);
    FitLabel(SfxSystemLbl, systemCaption);
    SfxSystemCBx->setAccessibleName(SpokenName(systemCaption));
    ApplyGlyphs();

    CInFileLbl->setBuddy(CInFileBox);
    COutFileLbl->setBuddy(COutFileBox);
    CAlgorithmLbl->setBuddy(CAlgorithmCBx);
    CPassphraseLbl->setBuddy(CPassphraseBox);
    CConfirm->setBuddy(confirm);

    // Keyboard order: the fields top to bottom, then the commands.
    setTabOrder(CInFileBox, CInBrowseBtn);
    setTabOrder(CInBrowseBtn, COutFileBox);
    setTabOrder(COutFileBox, COutBrowseBtn);
    setTabOrder(COutBrowseBtn, CAlgorithmCBx);
    setTabOrder(CAlgorithmCBx, CPassphraseBox);
    setTabOrder(CPassphraseBox, ShowPassphraseBtn);
    setTabOrder(ShowPassphraseBtn, confirm);
    setTabOrder(confirm, Encrypt);
    setTabOrder(Encrypt, Decrypt);
    setTabOrder(Decrypt, INFO);
    setTabOrder(INFO, Button1);
    setTabOrder(Button1, SfxSystemCBx);
    setTabOrder(SfxSystemCBx, closeButton);

    connect(CInFileBox, &QLineEdit::textChanged, this, [this] { Command(&MainLogic::CInFileBoxChange); });
    connect(CInBrowseBtn, &QToolButton::clicked, this, [this] { Command(&MainLogic::CInBrowseBtnClick); });
    connect(COutBrowseBtn, &QToolButton::clicked, this, [this] { Command(&MainLogic::COutBrowseBtnClick); });
    // Only a choice of the user updates the key-size label; filling the list at start-up leaves its
    // initial text.
    connect(CAlgorithmCBx, &QComboBox::activated, this, [this] { Command(&MainLogic::CAlgorithmCBxChange); });
    connect(CPassphraseBox, &QLineEdit::textChanged, this, [this] { Command(&MainLogic::CPassphraseBoxChange); });
    connect(ShowPassphraseAct, &QAction::toggled, this, [this](bool shown) { ShowPassphrase(shown); });
    connect(Encrypt, &QPushButton::clicked, this, [this] { Command(&MainLogic::CEncryptBtnClick); });
    connect(Decrypt, &QPushButton::clicked, this, [this] { Command(&MainLogic::CDecryptBtnClick); });
    // Enter after typing the pass phrase runs the command the in file calls for. Escape is left
    // alone: the window is no dialog, so it closes nothing and keeps what was typed.
    for (QLineEdit* box : {CPassphraseBox, confirm}) {
        connect(box, &QLineEdit::returnPressed, this, [this] { Command(&MainLogic::PassphraseReturnPressed); });
    }
    connect(INFO, &QPushButton::clicked, this, [this] { Command(&MainLogic::INFOClick); });
    connect(Button1, &QPushButton::clicked, this, [this] { Command(&MainLogic::Button1Click); });
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);

    // The in-file box is the drop place for files.
    CInFileBox->setAcceptDrops(true);
    CInFileBox->installEventFilter(this);

    setFixedSize(521, 328);
    logic->RunCommand([this, &arguments, direction] { logic->FormCreate(arguments, direction); });

    aboutBox = new AboutBox(this, settings);
    aboutBox->hide();
}

void MainFrm::ChooseStartFiles()
{
    Command(&MainLogic::ChooseStartFiles);
}

QString MainFrm::Describe() const
{
    return logic->Describe();
}

MainFrm::~MainFrm()
{
    CInFileBox->removeEventFilter(this);
    if (ShowPassphraseBtn != nullptr) {
        ShowPassphraseBtn->removeEventFilter(this);
    }
}

QToolButton* MainFrm::EyeButton(QAction* action)
{
    // The line edit draws the action as a button of its own, which Qt keeps out of the Tab chain
    // and leaves without a name: a keyboard or screen-reader user could not show the pass phrase.
    QToolButton* button = nullptr;
    for (QObject* shown : action->associatedObjects()) {
        if (auto* candidate = qobject_cast<QToolButton*>(shown)) {
            button = candidate;
        }
    }
    if (button == nullptr) {
        return nullptr;
    }
    button->setObjectName(QStringLiteral("ShowPassphraseBtn"));
    // Tab only: a click on the eye leaves the focus in the box being typed into.
    button->setFocusPolicy(Qt::TabFocus);
    button->setAccessibleName(ReadLanguageText(texts::EyeName));
    button->setAccessibleDescription(ReadLanguageText(texts::EyeHint));
    button->installEventFilter(this);
    return button;
}

void MainFrm::Command(void (MainLogic::*handler)())
{
    logic->RunCommand([this, handler] { (logic.get()->*handler)(); });
}

QLineEdit* MainFrm::BoxWidget(Box box) const
{
    switch (box) {
    case Box::CInFileBox:
        return CInFileBox;
    case Box::COutFileBox:
        return COutFileBox;
    case Box::CPassphraseBox:
        return CPassphraseBox;
    case Box::confirm:
        return confirm;
    }
    return CInFileBox;
}

QString MainFrm::Text(Box box) const
{
    return BoxWidget(box)->text();
}

void MainFrm::SetText(Box box, const QString& text)
{
    BoxWidget(box)->setText(text);
}

bool MainFrm::Typed(Box box) const
{
    // QLineEdit sets its modified flag on every edit by the user and clears it on setText.
    return BoxWidget(box)->isModified();
}

void MainFrm::FocusBox(Box box, bool selectAll)
{
    QLineEdit* edit = BoxWidget(box);
    edit->setFocus(Qt::OtherFocusReason);
    if (selectAll) {
        edit->selectAll();
    }
}

QWidget* MainFrm::CaptionWidget(Caption control) const
{
    switch (control) {
    case Caption::Button1:
        return Button1;
    case Caption::CInFileLbl:
        return CInFileLbl;
    case Caption::COutFileLbl:
        return COutFileLbl;
    case Caption::CAlgorithmLbl:
        return CAlgorithmLbl;
    case Caption::CPassphraseLbl:
        return CPassphraseLbl;
    case Caption::CConfirm:
        return CConfirm;
    case Caption::INFO:
        return INFO;
    case Caption::close:
        return closeButton;
    case Caption::Encrypt:
        return Encrypt;
    case Caption::Decrypt:
        return Decrypt;
    case Caption::CryptGrp:
        return CryptGrp;
    case Caption::Key_size:
        return Key_size;
    case Caption::CInBrowseBtn:
        return CInBrowseBtn;
    case Caption::COutBrowseBtn:
        return COutBrowseBtn;
    }
    return Key_size;
}

void MainFrm::SetCaption(Caption control, const QString& text)
{
    QWidget* widget = CaptionWidget(control);
    // Set on every control: left to Qt, a list would be announced by its value and a button
    // without text by its group's title.
    widget->setAccessibleName(SpokenName(text));
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        FitLabel(label, text);
        if (label->buddy() != nullptr) {
            label->buddy()->setAccessibleName(SpokenName(text));
        }
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        group->setTitle(text);
    } else if (auto* browse = qobject_cast<QToolButton*>(widget)) {
        // A tool tip renders whatever looks like markup; this one shows the text as typed.
        browse->setToolTip(Qt::convertFromPlainText(
            text + QStringLiteral(" (") + browse->shortcut().toString(QKeySequence::NativeText) + QLatin1Char(')')));
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(text);
        FitButton(button);
    }
}

void MainFrm::SetDescription(Caption control, const QString& text)
{
    QWidget* widget = CaptionWidget(control);
    if (auto* label = qobject_cast<QLabel*>(widget); label != nullptr && label->buddy() != nullptr) {
        widget = label->buddy();
    }
    widget->setAccessibleDescription(text);
}

void MainFrm::AddAlgorithm(const QString& name)
{
    CAlgorithmCBx->addItem(name);
}

int MainFrm::AlgorithmIndex() const
{
    return CAlgorithmCBx->currentIndex();
}

void MainFrm::SetAlgorithmIndex(int index)
{
    CAlgorithmCBx->setCurrentIndex(index);
}

QString MainFrm::AlgorithmText() const
{
    return CAlgorithmCBx->currentText();
}

void MainFrm::SetMakeSfxEnabled(bool enabled)
{
    Button1->setEnabled(enabled);
}

void MainFrm::SetSfxSystemTexts(const QString& forLinux, const QString& forWindows, const QString& description)
{
    SfxSystemCBx->setItemText(0, forLinux);
    SfxSystemCBx->setItemText(1, forWindows);
    SfxSystemCBx->setAccessibleDescription(description);
    SfxSystemCBx->setToolTip(description);
}

SfxSystem MainFrm::SfxSystemChoice() const
{
    return SfxSystemCBx->currentIndex() == 1 ? SfxSystem::ssWindows : SfxSystem::ssLinux;
}

std::optional<QStringList> MainFrm::RunFileDialog(QFileDialog*& dialog, const char* name, bool save,
                                                  const QString& folder)
{
    if (dialog == nullptr) {
        dialog = new QFileDialog(this);
        dialog->setObjectName(QLatin1String(name));
        // "*" rather than "*.*": here a name without a dot is a file too.
        dialog->setNameFilter(ReadLanguageText(texts::AllFiles) + QStringLiteral(" (*)"));
        if (save) {
            dialog->setAcceptMode(QFileDialog::AcceptSave);
            // The command itself decides about an existing out file; the dialog only names it.
            dialog->setOption(QFileDialog::DontConfirmOverwrite);
        } else {
            // Several files picked together become a queue.
            dialog->setFileMode(QFileDialog::ExistingFiles);
        }
    }
    if (!folder.isEmpty()) {
        dialog->setDirectory(folder);
    }
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog->selectedFiles();
}

std::optional<QStringList> MainFrm::RunOpenDialog(const QString& folder)
{
    return RunFileDialog(OpenDlg, "OpenDlg", false, folder);
}

std::optional<QString> MainFrm::RunSaveDialog(const QString& folder)
{
    const std::optional<QStringList> chosen = RunFileDialog(SaveDlg, "SaveDlg", true, folder);
    return chosen ? std::optional<QString>(chosen->front()) : std::nullopt;
}

void MainFrm::InformationBox(const QString& text)
{
    ShowBox(this, QMessageBox::Information, ReadLanguageText(texts::Information), text);
}

void MainFrm::PlainBox(const QString& text)
{
    ShowBox(this, QMessageBox::NoIcon, QString::fromLatin1(fixedtexts::WindowCaption), text);
}

void MainFrm::ErrorBox(const QString& text)
{
    ShowBox(this, QMessageBox::Critical, QString::fromLatin1(fixedtexts::WindowCaption), text);
}

bool MainFrm::ConfirmBox(const QString& text)
{
    QMessageBox box(QMessageBox::Question, ReadLanguageText(texts::QuestionTitle), text,
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

ReplaceAnswer MainFrm::AskReplace(const QString& text)
{
    QMessageBox box(QMessageBox::Question, ReadLanguageText(texts::QuestionTitle), text,
                    QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No | QMessageBox::NoToAll, this);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return ReplaceAnswer::Yes;
    case QMessageBox::YesToAll:
        return ReplaceAnswer::YesToAll;
    case QMessageBox::NoToAll:
        return ReplaceAnswer::NoToAll;
    default:
        return ReplaceAnswer::No;
    }
}

void MainFrm::SetQueueShown(bool shown)
{
    COutFileBox->setReadOnly(shown);
    COutBrowseBtn->setEnabled(!shown);
}

void MainFrm::ShowEnterCommand(bool encrypt)
{
    // A default button's frame, though Enter reaches it through the pass-phrase boxes, not as in
    // a dialog.
    Encrypt->setDefault(encrypt);
    Decrypt->setDefault(!encrypt);
}

void MainFrm::ShowStrength(int percent, bool weak, const QString& text, const QString& details)
{
    PassphraseStrength->setValue(percent);
    PassphraseStrength->setFormat(text);
    PassphraseStrength->setToolTip(details);
    QPalette colours = PassphraseStrength->palette();
    colours.setColor(QPalette::Highlight, weak ? QColor(0xC0, 0x30, 0x20) : QColor(0x2E, 0x8B, 0x3A));
    PassphraseStrength->setPalette(colours);
}

void MainFrm::ShowPassphrase(bool shown)
{
    const QLineEdit::EchoMode mode = shown ? QLineEdit::Normal : QLineEdit::Password;
    CPassphraseBox->setEchoMode(mode);
    confirm->setEchoMode(mode);
    ApplyGlyphs();
    ShowPassphraseAct->setToolTip(ReadLanguageText(shown ? texts::HidePass : texts::ShowPass));
}

void MainFrm::ShowAbout()
{
    aboutBox->exec();
}

FileCryptResult MainFrm::RunFileWork(const FileWork& work)
{
    return RunWithProgress(this, work, progressDelay);
}

size_t MainFrm::RunQueueWork(const QStringList& captions, const QueueStep& step)
{
    return RunStepsWithProgress(this, captions, step, progressDelay);
}

bool MainFrm::WindowActive() const
{
    // Any of the tool's windows: the progress dialog or a box may be the one in front.
    return QApplication::activeWindow() != nullptr;
}

void MainFrm::Notify(const QString& text)
{
    (void)SendDesktopNotice(text);
}

void MainFrm::ApplyGlyphs()
{
    // Each sign in the text colour of what lies behind it: the window under the flat browse
    // buttons, the button face under Info and Close, the box's base under the eye.
    const QPalette& colours = palette();
    for (QToolButton* browse : {CInBrowseBtn, COutBrowseBtn}) {
        browse->setIcon(GlyphIcon(Glyph::Folder, colours.color(QPalette::WindowText)));
    }
    INFO->setIcon(GlyphIcon(Glyph::Question, colours.color(QPalette::ButtonText)));
    closeButton->setIcon(GlyphIcon(Glyph::Cross, colours.color(QPalette::ButtonText)));
    // The eye's button draws its icon and nothing else, so its focus frame is part of the icon.
    ShowPassphraseAct->setIcon(GlyphIcon(ShowPassphraseAct->isChecked() ? Glyph::EyeOpen : Glyph::EyeStruck,
                                         CPassphraseBox->palette().color(QPalette::Text),
                                         ShowPassphraseBtn != nullptr && ShowPassphraseBtn->hasFocus()));
}

void MainFrm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange && closeButton != nullptr) {
        ApplyGlyphs();
    }
    QWidget::changeEvent(event);
}

bool MainFrm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ShowPassphraseBtn && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        ApplyGlyphs();
        return QWidget::eventFilter(watched, event);
    }
    if (watched != CInFileBox) {
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto* enter = static_cast<QDragEnterEvent*>(event);
        // Only the kind of data is looked at here; the names are fetched at the drop.
        if (!enter->mimeData()->hasUrls()) {
            enter->ignore();
            return true;
        }
        enter->setDropAction(Qt::CopyAction);
        enter->accept();
        dropFiles.clear();
        logic->RunCommand([this] { logic->DropFileTarget1DragOver(dropFiles); });
        return true;
    }
    case QEvent::DragMove: {
        auto* move = static_cast<QDragMoveEvent*>(event);
        move->setDropAction(Qt::CopyAction);
        move->accept();
        logic->RunCommand([this] { logic->DropFileTarget1DragOver(dropFiles); });
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        dropFiles = LocalFiles(drop->mimeData());
        if (dropFiles.isEmpty()) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        logic->RunCommand([this] { logic->DropFileTarget1Drop(dropFiles); });
        return true;
    }
    default:
        return QWidget::eventFilter(watched, event);
    }
}

} // namespace sealwick
