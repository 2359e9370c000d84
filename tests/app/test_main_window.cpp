// The main window and the about box on an off-screen display: controls and captions, keyboard
// accelerators, drag and drop, the real dialogs and boxes, runs through the window with every
// cipher, cancelling a long run, the links, and screenshots for a look by eye.
#include "about.h"
#include "language.h"
#include "main_logic.h"
#include "main_window.h"
#include "modal_watcher.h"
#include "progress.h"
#include "registry.h"
#include "test_files.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPalette>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegion>
#include <QRegularExpression>
#include <QSet>
#include <QStyle>
#include <QStyleOption>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>

using sealwick::MainFrm;
using sealwick::test::ModalWatcher;
using sealwick::test::ReadFile;
using sealwick::test::SeenBox;
using sealwick::test::WriteFile;

namespace {

// How long a window or a run may take to reach the state a test waits for: generous, because the
// suite runs in parallel on loaded two-core machines, where Qt's five-second default has run out.
constexpr int StateCeilingMs = 60000;

// A failing QCOMPARE leaves the function it stands in, which here is this helper and not the
// calling test: the failure is recorded, but the test runs on after the call. The count is
// compared first because front() on an empty vector is undefined. The demand for exactly one box
// means a test with several steps has to clear watcher.boxes between them.
void CompareBoxes(const std::vector<SeenBox>& seen, const QString& title, QMessageBox::Icon icon, const QString& text)
{
    QCOMPARE(seen.size(), size_t{1});
    QCOMPARE(seen.front().text, text);
    QCOMPARE(seen.front().title, title);
    QCOMPARE(seen.front().icon, icon);
}

// Left and top, then width and height, in the order the geometry rows are written in: QRect(16,
// 32, 201, 24) reads "16,32 201x24". QRect::right() would give 216 here, one less than left plus
// width, and would be harder to match against a row.
QString RectText(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.left()).arg(r.top()).arg(r.width()).arg(r.height());
}

// A dark desktop's palette, with the link colours of the complaint: purple and blue on the dark face.
QPalette DarkPalette()
{
    // Roles not set below keep what a default-constructed palette gives them. The Button colour is
    // also the number darkPalette() compares the about box's face with at its end, so the two
    // change together.
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    dark.setColor(QPalette::WindowText, QColor(0xe0, 0xe0, 0xe0));
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::Text, QColor(0xe0, 0xe0, 0xe0));
    dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::ButtonText, QColor(0xe0, 0xe0, 0xe0));
    dark.setColor(QPalette::Highlight, QColor(0x3d, 0x7a, 0xc8));
    dark.setColor(QPalette::Link, QColor(0x00, 0x00, 0xff));
    dark.setColor(QPalette::LinkVisited, QColor(0x80, 0x00, 0x80));
    return dark;
}

// The weakest contrast of an icon's solid pixels against the background it is drawn on, as the
// button shows it; 1 when the icon has no solid pixel at all.
double IconContrast(const QIcon& icon, const QColor& background)
{
    const QImage image = icon.pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32);
    // 21 to 1 is the top of the usual contrast scale, black on white, so the first solid pixel can
    // only lower it. The result is the worst pixel, not an average: one faint stroke in a strong
    // sign is enough to bring the value down.
    double weakest = 21;
    bool solid = false;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // Edges blend into the background; the sign's body is what must be read.
            if (qAlpha(pixel) >= 250) {
                solid = true;
                weakest = std::min(weakest, sealwick::Contrast(QColor(pixel), background));
            }
        }
    }
    // An icon that is missing or fully transparent leaves weakest at 21, which would pass as
    // perfect. Returning 1, the contrast of a colour with itself, puts it below the 4.5 that
    // iconContrast() asks for.
    return solid ? weakest : 1;
}

// The pairs of controls that are placed one upon the other: the Info button lies on the picture,
// and each browse button on its box's right border.
bool MeantToOverlap(const QWidget* a, const QWidget* b)
{
    // The inner sets make a pair unordered, so it does not matter which of the two controls
    // Misplaced() meets first. The names are object names; renaming a control in the window turns
    // its wanted overlap into a reported one until the name is changed here too.
    static const QSet<QSet<QString>> pairs = {{QStringLiteral("Image1"), QStringLiteral("INFO")},
                                              {QStringLiteral("CInFileBox"), QStringLiteral("CInBrowseBtn")},
                                              {QStringLiteral("COutFileBox"), QStringLiteral("COutBrowseBtn")}};
    return pairs.contains({a->objectName(), b->objectName()});
}

// The shown controls placed directly on parent.
QList<QWidget*> ControlsOn(const QWidget* parent)
{
    QList<QWidget*> controls;
    // Children that are windows of their own, such as dialogs, are placed on the screen and not on
    // the parent, so they are left out. isVisibleTo() asks whether the child would show if the
    // parent did; isVisible() would give an empty list for the about box, which layoutRelations()
    // measures while it is hidden.
    for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isWindow() && child->isVisibleTo(parent)) {
            controls.append(child);
        }
    }
    return controls;
}

// The controls on parent that run out of the room inside it, or onto one another.
QStringList Misplaced(const QWidget* parent, const QRect& inside)
{
    // Both checks work in the parent's coordinates, so inside has to be given in them as well. The
    // result is a list of sentences, empty when nothing is wrong, which lets a test gather the
    // faults of many captions and report them together.
    QStringList faults;
    const QList<QWidget*> controls = ControlsOn(parent);
    for (qsizetype i = 0; i < controls.size(); ++i) {
        const QWidget* a = controls.at(i);
        if (!inside.contains(a->geometry())) {
            faults.append(QStringLiteral("%1 %2 runs out of %3")
                              .arg(a->objectName(), RectText(a->geometry()), parent->objectName()));
        }
        // Starting at i + 1 compares each pair once and keeps a control from being compared with
        // itself, which would count as an overlap.
        for (qsizetype j = i + 1; j < controls.size(); ++j) {
            const QWidget* b = controls.at(j);
            // Rectangles that merely touch do not intersect, but one shared column is enough.
            // CInFileBox starts at 16 and is 201 wide, so its last column is 216, which is also
            // the first column of CInBrowseBtn; that pair passes through MeantToOverlap(). Encrypt
            // ends at 120 and Decrypt starts at 136, so they need no exception.
            if (a->geometry().intersects(b->geometry()) && !MeantToOverlap(a, b)) {
                faults.append(
                    QStringLiteral("%1 %2 overlaps %3 %4")
                        .arg(a->objectName(), RectText(a->geometry()), b->objectName(), RectText(b->geometry())));
            }
        }
    }
    return faults;
}

// The title of a group as its style places it.
QRect GroupTitle(const QGroupBox* group)
{
    // initFrom() copies only what any widget has, such as its rectangle, font, palette and state.
    // Title, alignment and the parts to be drawn are the group box's own and have to be filled in,
    // or the style would place an empty label.
    QStyleOptionGroupBox option;
    option.initFrom(group);
    option.text = group->title();
    option.textAlignment = group->alignment();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    return group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
}

// Where the controls of a group belong: below its title and within the margins its style keeps
// inside the frame.
QRect GroupInside(const QGroupBox* group)
{
    // QRect::bottom() is the last row that still belongs to the title, so the first free row is
    // one further down. setTop() moves the upper edge alone and leaves the bottom where
    // contentsRect() put it.
    QRect inside = group->contentsRect();
    inside.setTop(GroupTitle(group).bottom() + 1);
    return inside;
}

// The window keeps a margin on every side, as wide as the one below its bottom row of buttons, in
// which nothing but the window's background is drawn.
constexpr int WindowMargin = 7;

QStringList DrawnInMargin(QWidget* window)
{
    // The check looks at the drawn picture and not at the geometries, so it also finds focus
    // frames, shadows or text that a control paints near its edge. Image pixels are used as widget
    // coordinates in childAt() below, which holds at a device pixel ratio of 1.
    const QImage image = window->grab().toImage();
    // The corner pixel stands for the background, so nothing may be drawn at 0,0; otherwise the
    // whole margin would count as drawn on.
    const QRgb background = image.pixel(0, 0);
    // For the window of 521 by 328 the inner part runs from 7 to 513 across and from 7 to 320
    // down. The bottom buttons start at 296 and are 25 high, so their last row is 320, the last
    // one allowed.
    const QRect inner = image.rect().adjusted(WindowMargin, WindowMargin, -WindowMargin, -WindowMargin);
    // One rectangle for each control keeps the report to one line however many pixels are hit, and
    // the map's sorting by name gives the same order in each run.
    std::map<QString, QRect> drawn; // by the control drawn there
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (!inner.contains(x, y) && image.pixel(x, y) != background) {
                const QWidget* at = window->childAt(x, y);
                // The first pixel of a control makes an empty QRect in the map, and uniting an
                // empty rectangle with a pixel gives that pixel. Later ones stretch it, so pixels
                // at 515,10 and 518,12 end as "515,10 4x3". Pixels that lie on no child are booked
                // on the window itself.
                QRect& where = drawn[at != nullptr ? at->objectName() : QStringLiteral("the window")];
                where |= QRect(x, y, 1, 1);
            }
        }
    }
    QStringList faults;
    for (const auto& [control, where] : drawn) {
        faults.append(QStringLiteral("%1 drawn at %2, within %3 pixels of the window's edge")
                          .arg(control, RectText(where))
                          .arg(WindowMargin));
    }
    return faults;
}

// How wide a caption is drawn, its accelerator's "&" not counted.
int CaptionWidth(const QFont& font, const QString& text)
{
    // With Qt::TextShowMnemonic the "&" takes no room, as on the drawn control, so "&Make Sfx" is
    // measured as "Make Sfx". The font has to be the control's own, since the about box sets
    // larger and bold fonts on some labels.
    return QFontMetrics(font).size(Qt::TextShowMnemonic, text).width();
}

// Where each control's caption cannot be read whole: what it needs against the room its control
// gives it, in the font and style it is drawn with.
QStringList CutCaptions(QWidget* window)
{
    QStringList cut;
    // A caption exactly as wide as its room still fits. The lambda captures the list by reference,
    // so the loops below add to one report whatever kind of control they look at.
    const auto check = [&cut](const QWidget* control, const QString& text, int needed, int room) {
        if (needed > room) {
            cut.append(
                QStringLiteral("%1 \"%2\": %3 pixels in %4").arg(control->objectName(), text).arg(needed).arg(room));
        }
    };
    // The visibility is asked relative to the window, so this works for a dialog that has not been
    // shown. Labels without text, such as one that holds a picture, have nothing to cut.
    for (auto* label : window->findChildren<QLabel*>()) {
        if (label->isVisibleTo(window) && !label->text().isEmpty()) {
            check(label, label->text(), CaptionWidth(label->font(), label->text()), label->contentsRect().width());
        }
    }
    for (auto* button : window->findChildren<QPushButton*>()) {
        if (!button->isVisibleTo(window)) {
            continue;
        }
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        // The contents rectangle is what the style leaves inside the button's frame and padding.
        // Measuring against the button's full width would let a caption pass that runs into its
        // border.
        const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        // The style draws an icon and its text side by side, 4 pixels apart.
        const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
        // The icon's share counts as needed room: with an icon 16 pixels wide, a caption of 40
        // pixels needs 16 + 4 + 40 = 60.
        check(button, button->text(), icon + CaptionWidth(button->font(), button->text()), room.width());
    }
    for (auto* list : window->findChildren<QComboBox*>()) {
        if (!list->isVisibleTo(window)) {
            continue;
        }
        QStyleOptionComboBox option;
        option.initFrom(list);
        const QRect room =
            list->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, list);
        // A list shows one entry at a time, but the user can choose another, so the widest has to
        // fit into the edit field, which is the box without its arrow.
        for (int i = 0; i < list->count(); ++i) {
            check(list, list->itemText(i), CaptionWidth(list->font(), list->itemText(i)), room.width());
        }
    }
    for (auto* bar : window->findChildren<QProgressBar*>()) {
        if (bar->isVisibleTo(window) && !bar->text().isEmpty()) {
            // The label rectangle depends on the text and on whether text is shown at all, so both
            // are set in the option before the style is asked. A bar without text is skipped.
            QStyleOptionProgressBar option;
            option.initFrom(bar);
            option.text = bar->text();
            option.textVisible = true;
            const QRect room = bar->style()->subElementRect(QStyle::SE_ProgressBarLabel, &option, bar);
            check(bar, bar->text(), CaptionWidth(bar->font(), bar->text()), room.width());
        }
    }
    for (auto* group : window->findChildren<QGroupBox*>()) {
        // The style measures the title in the font it draws it with (bold in some styles).
        check(group, group->title(), GroupTitle(group).right() + 1, group->contentsRect().right() + 1);
    }
    return cut;
}

// The expected titles are written out here instead of being read from the text table, so a changed
// title in the window makes the box comparisons fail.
const QString Information = QStringLiteral("Information");
const QString Sealwick = QStringLiteral("SEALWICK");

} // namespace

// Stands in for the desktop's browser and mail program.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // QDesktopServices::setUrlHandler() finds this method by the name given to it as a string,
    // through the meta-object. It therefore has to stay a slot taking one QUrl, and a renaming has
    // to reach the strings in links() too, since no compiler checks them.
    void Open(const QUrl& url) { urls.append(url); }
};

// Qt Test runs the private slots as tests: a slot ending in _data fills the table of the slot
// named without that ending, which then runs once for each row. init() and cleanup() are run
// around each row, so no window or file passes from one row to the next. What stands under
// private: at the end is not a slot and is not run as a test.
class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    // The new temporary folder becomes the program folder, where the window looks for
    // Language.cfg. A test that wants such a file writes it into dir before it calls Open().
    // Open() is left to the tests, because some of them have to set up a watcher, a palette or
    // LANG before the window is built.
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        sealwick::SetProgramFolder(dir->path());
    }
    // This also runs after a failed check, which leaves the test early, so tests need not close
    // their window themselves. The window goes first, while the folder and the files it may refer
    // to still exist; the folder and its content are deleted last.
    void cleanup()
    {
        window.reset();
        sealwick::SetProgramFolder({});
        dir.reset();
    }

    // The window's designed places and sizes, which it keeps whatever the captions: the rows repeat
    // the numbers the window places its controls at, on purpose.
    void layout_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("caption"); // without Language.cfg
        QTest::addColumn<QString>("buddy");

        // The name does three jobs: it tags the row, it is the object name looked up in layout(),
        // and it is what a failure report shows. An empty caption means that a label's or button's
        // text is not compared, while an empty buddy demands that a label has none.
        const auto row = [](const char* name, const char* parent, QRect geometry, const char* caption = "",
                            const char* buddy = "") {
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(parent) << geometry
                                << QString::fromLatin1(caption) << QString::fromLatin1(buddy);
        };
        const char* w = "MainFrm";
        const char* g = "CryptGrp";
        row("Image1", w, QRect(24, 8, 217, 273));
        row("CryptGrp", w, QRect(264, 8, 257, 281), "Encrypt / Decrypt");
        // Geometries are relative to the parent given in the row. The five captioned rows of the
        // group repeat every 40 pixels, a label of 16 above a box of 24: labels at 16, 56, 96, 136
        // and 176, boxes 16 lower. Moving one row means moving those below it.
        row("CInFileLbl", g, QRect(16, 16, 35, 16), "&In_File", "CInFileBox");
        row("CInFileBox", g, QRect(16, 32, 201, 24));
        row("CInBrowseBtn", g, QRect(216, 32, 25, 25));
        row("COutFileLbl", g, QRect(16, 56, 46, 16), "&Out_File", "COutFileBox");
        row("COutFileBox", g, QRect(16, 72, 201, 24));
        row("COutBrowseBtn", g, QRect(216, 72, 25, 25));
        row("CAlgorithmLbl", g, QRect(16, 96, 55, 16), "&Algorithm", "CAlgorithmCBx");
        row("CAlgorithmCBx", g, QRect(16, 112, 225, 24));
        row("CPassphraseLbl", g, QRect(16, 136, 57, 16), "&Password", "CPassphraseBox");
        row("CPassphraseBox", g, QRect(16, 152, 225, 24));
        row("CConfirm", g, QRect(16, 176, 44, 16), "Co&nfirm", "confirm");
        row("confirm", g, QRect(16, 192, 225, 24));
        row("Key_size", g, QRect(73, 216, 96, 16), "448 Bit Key size");
        // The bar fills the gap between its neighbours with one free pixel row on each side:
        // Key_size ends before 216 + 16 = 232, the bar covers 233 to 246, and Encrypt starts at
        // 248. A bar two pixels higher would already touch the button.
        row("PassphraseStrength", g, QRect(16, 233, 225, 14));
        row("Encrypt", g, QRect(16, 248, 105, 22), "&Encrypt");
        row("Decrypt", g, QRect(136, 248, 97, 22), "&Decrypt");
        row("INFO", w, QRect(80, 232, 75, 25), "In&fo");
        row("close", w, QRect(184, 296, 75, 25), "&Close");
        row("Button1", w, QRect(16, 296, 105, 25), "&Make Sfx");
        // The width of a label is a lower limit in layout(), so a longer caption may grow to the
        // right. The gap to the list is small: the label's 64 pixels end before 336 and
        // SfxSystemCBx starts at 340. layoutRelations() finds a translation that outgrows it.
        row("SfxSystemLbl", w, QRect(272, 300, 64, 16), "Sys&tem", "SfxSystemCBx");
        row("SfxSystemCBx", w, QRect(340, 296, 121, 25));
    }
    void layout()
    {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QRect, geometry);
        QFETCH(QString, caption);
        QFETCH(QString, buddy);

        Open();
        QCOMPARE(window->windowTitle(), Sealwick);
        QCOMPARE(window->size(), QSize(521, 328));
        auto* control = window->findChild<QWidget*>(name);
        QVERIFY(control != nullptr);
        QCOMPARE(control->parentWidget()->objectName(), parent);
        // Labels are tested apart from the other controls because their width follows the caption
        // and the font of the machine, so just position and height can be compared exactly.
        if (auto* label = qobject_cast<QLabel*>(control)) {
            // Labels grow with a longer caption, never shrink below their place.
            QCOMPARE(label->pos(), geometry.topLeft());
            QCOMPARE(label->height(), geometry.height());
            QVERIFY(label->width() >= geometry.width());
            QVERIFY(label->width() >= label->sizeHint().width());
            if (!caption.isEmpty()) {
                QCOMPARE(label->text(), caption);
            }
            // A label's accelerator moves the focus to its buddy, so a wrong buddy would send Alt
            // and the letter to the wrong box. The comparison also runs for labels without one,
            // such as Key_size, and then expects an empty name.
            QCOMPARE(label->buddy() != nullptr ? label->buddy()->objectName() : QString(), buddy);
        } else {
            QCOMPARE(control->geometry(), geometry);
        }
        if (auto* button = qobject_cast<QAbstractButton*>(control); button != nullptr && !caption.isEmpty()) {
            QCOMPARE(button->text(), caption);
        }
        if (auto* group = qobject_cast<QGroupBox*>(control)) {
            QCOMPARE(group->title(), caption);
        }
    }

    // The places above are the window's fixed design; these relations hold for any caption the
    // design is filled with, built-in or from a shipped language file, for every cipher's key size.
    void layoutRelations_data()
    {
        QTest::addColumn<QString>("language"); // a file of share/lang, or none for the built-in texts
        QTest::addColumn<QByteArray>("own");   // else a Language.cfg of a user's own
        QTest::newRow("built-in") << QString() << QByteArray();
        // The folder comes from the build as a string literal. Its files are listed when the tests
        // run, so a language added there gets a row of its own without a change here.
        const QDir shipped(QStringLiteral(SEALWICK_LANG_SOURCE_DIR));
        for (const QString& file : shipped.entryList({QStringLiteral("*.cfg")}, QDir::Files, QDir::Name)) {
            // baseName() cuts at the first dot, turning "de.cfg" into "de", and layoutRelations()
            // adds ".cfg" again. The names in the folder may therefore hold no other dot.
            QTest::newRow(qPrintable(file)) << QFileInfo(file).baseName() << QByteArray();
        }
        QTest::newRow("buttons with longer captions")
            << QString() << QByteArray("[Program]\nInfo=&Información\nMake_SFX=Crear &SFX ahora\n");
    }
    void layoutRelations()
    {
        QFETCH(QString, language);
        QFETCH(QByteArray, own);
        if (!language.isEmpty()) {
            // The language file has to be in place before Open(), because the captions are checked
            // right after the window has been built. Copying also keeps the source folder
            // untouched by the test.
            QVERIFY(QFile::copy(QStringLiteral(SEALWICK_LANG_SOURCE_DIR "/%1.cfg").arg(language),
                                dir->filePath(QStringLiteral("Language.cfg"))));
        } else if (!own.isEmpty()) {
            WriteFile(dir->filePath(QStringLiteral("Language.cfg")), own);
        }
        Open();
        auto* group = Find<QGroupBox>("CryptGrp");
        auto* list = Find<QComboBox>("CAlgorithmCBx");
        QStringList faults;
        for (int index = 0; index < list->count(); ++index) {
            list->setCurrentIndex(index);
            // setCurrentIndex() does not send activated(), which QComboBox keeps for a choice made
            // by the user. It is sent by hand so that the window reacts as to a click and Key_size
            // shows the text of this cipher before the captions are measured.
            emit list->activated(index);
            faults.append(Misplaced(window.get(), window->rect()));
            faults.append(Misplaced(group, GroupInside(group)));
            faults.append(CutCaptions(window.get()));
        }
        // The strength bar says how soon a pass phrase falls, from instantly to in centuries.
        constexpr double Day = 86400;
        QSet<QString> spans;
        // One value for each span, placed at its beginning: 60 for a minute, 3600 for an hour,
        // 86400 for a day, then 30 days, 365.25 days and a hundred times that, about 3.16 billion
        // seconds. The zero stands for the instant case.
        for (const double seconds : {0.0, 1.0, 60.0, 3600.0, Day, 30 * Day, 365.25 * Day, 100 * 365.25 * Day}) {
            const QString text = sealwick::CrackedText(sealwick::texts::CrackedOnGpu, seconds);
            spans.insert(text);
            window->ShowStrength(50, seconds < Day, text, text);
            faults.append(CutCaptions(window.get()));
        }
        // Eight values have to give as many different texts as the table has entries. A span added
        // to the table without a value above, or two values that fall into one span, fails here
        // instead of leaving a text unmeasured.
        QCOMPARE(spans.size(), qsizetype(std::size(sealwick::texts::TimeSpanTexts)));
        // The about box is a child of the window and stays hidden here. The helpers ask for
        // visibility relative to the box, so its controls are measured all the same.
        auto* about = Find<QDialog>("AboutBox");
        auto* panel = about->findChild<QWidget*>(QStringLiteral("Panel1"));
        faults.append(Misplaced(about, about->rect()));
        faults.append(Misplaced(panel, panel->contentsRect()));
        faults.append(CutCaptions(about));
        // The margin is looked at once, after the loops, in the state they leave behind: the last
        // cipher chosen and the longest span on the strength bar.
        faults.append(DrawnInMargin(window.get()));
        // A misplaced control is found again for each cipher in the list, so without this one
        // fault would fill the report with copies of itself.
        faults.removeDuplicates();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    void controlsAtStart()
    {
        Open();
        auto* list = Find<QComboBox>("CAlgorithmCBx");
        QVERIFY(!list->isEditable());
        QStringList items;
        for (int i = 0; i < list->count(); ++i) {
            items.append(list->itemText(i));
        }
        QStringList registered;
        for (const sealwick::AlgorithmEntry& entry : sealwick::Algorithms()) {
            // The name is passed with its length, as a view into text need not end in a zero byte.
            registered.append(QString::fromUtf8(entry.name.data(), static_cast<qsizetype>(entry.name.size())));
        }
        QCOMPARE(items, registered);
        QCOMPARE(list->currentIndex(), 1);
        QVERIFY(!Find<QPushButton>("Button1")->isEnabled());
        QCOMPARE(Find<QLineEdit>("CPassphraseBox")->echoMode(), QLineEdit::Password);
        QCOMPARE(Find<QLineEdit>("confirm")->echoMode(), QLineEdit::Password);
        QVERIFY(Find<QLineEdit>("CInFileBox")->text().isEmpty());
        QVERIFY(Find<QLineEdit>("COutFileBox")->text().isEmpty());

        // A choice of the user updates the key-size label.
        const int rc6 = static_cast<int>(items.indexOf(QStringLiteral("RC6")));
        // indexOf() gives -1 for a missing name, and 0 would leave no entry above RC6 to start
        // from. Both have to be ruled out before the step back by one in the next lines.
        QVERIFY(rc6 > 0);
        list->setFocus();
        list->setCurrentIndex(rc6 - 1);
        // The arrow key moves from the entry above onto RC6 and sends the signals of a user's
        // choice. Selecting RC6 directly by setCurrentIndex() would not show that the label
        // follows the user.
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentText(), QStringLiteral("RC6"));
        QCOMPARE(Find<QLabel>("Key_size")->text(), QStringLiteral("2048 Bit Key size"));
    }

    // Alt and a letter from the middle of typing a pass phrase: each letter reaches its own control.
    void accelerators_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("target"); // the box focused or the button clicked
        QTest::newRow("In_File") << int(Qt::Key_I) << "CInFileBox";
        QTest::newRow("Out_File") << int(Qt::Key_O) << "COutFileBox";
        QTest::newRow("Algorithm") << int(Qt::Key_A) << "CAlgorithmCBx";
        QTest::newRow("Password") << int(Qt::Key_P) << "CPassphraseBox";
        QTest::newRow("Confirm") << int(Qt::Key_N) << "confirm";
        QTest::newRow("Info") << int(Qt::Key_F) << "INFO";
        QTest::newRow("Close") << int(Qt::Key_C) << "close";
        QTest::newRow("Encrypt") << int(Qt::Key_E) << "Encrypt";
        QTest::newRow("Decrypt") << int(Qt::Key_D) << "Decrypt";
        QTest::newRow("Make SFX") << int(Qt::Key_M) << "Button1";
        QTest::newRow("System") << int(Qt::Key_T) << "SfxSystemCBx";
    }
    void accelerators()
    {
        QFETCH(int, key);
        QFETCH(QString, target);
        // Some accelerators open a dialog, Info for example the about box, and a modal dialog
        // would hold up the test until someone closed it. The watcher stands before Open() and
        // rejects whatever dialog it is handed.
        ModalWatcher watcher([](QWidget* modal) {
            if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                dialog->reject();
            }
        });
        Open();
        // Make Sfx is disabled until a file has been encrypted, and a disabled button does not
        // answer its accelerator.
        Find<QPushButton>("Button1")->setEnabled(true);
        QStringList clicked;
        for (auto* button : window->findChildren<QAbstractButton*>()) {
            connect(button, &QAbstractButton::clicked, this,
                    [&clicked, button] { clicked.append(button->objectName()); });
        }
        // The focus starts in a box that takes text, where a plain letter would be typed. For the
        // row whose target is this box, the focus simply has to stay.
        Find<QLineEdit>("confirm")->setFocus();
        QTest::keyClick(window.get(), static_cast<Qt::Key>(key), Qt::AltModifier);
        // The kind of the target decides what to expect: a button has to be clicked, and no other
        // one with it, while a label's letter moves the focus to its buddy and clicks nothing.
        if (qobject_cast<QAbstractButton*>(window->findChild<QWidget*>(target)) != nullptr) {
            // An accelerator clicks its button after showing it pressed for a moment.
            QTRY_COMPARE_WITH_TIMEOUT(clicked, QStringList{target}, StateCeilingMs);
        } else {
            QVERIFY(clicked.isEmpty());
            QCOMPARE(QApplication::focusWidget()->objectName(), target);
        }
    }

    void browseShortcuts_data()
    {
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<QString>("dialog");
        QTest::newRow("Ctrl+O") << QKeySequence(QKeySequence::Open) << "OpenDlg";
        QTest::newRow("Ctrl+S") << QKeySequence(QKeySequence::Save) << "SaveDlg";
    }
    void browseShortcuts()
    {
        QFETCH(QKeySequence, keys);
        QFETCH(QString, dialog);
        // The dialogs are opened for their names alone and closed again without a choice, so the
        // window's boxes stay as they were. The watcher keeps the object names of modal widgets
        // that are not message boxes in others, which is what the test compares below.
        ModalWatcher watcher([](QWidget* modal) {
            if (auto* file = qobject_cast<QFileDialog*>(modal)) {
                static_cast<QDialog*>(file)->reject();
            }
        });
        Open();
        Find<QLineEdit>("CPassphraseBox")->setFocus();
        QTest::keySequence(window.get(), keys);
        QTRY_COMPARE_WITH_TIMEOUT(watcher.others, QStringList{dialog}, StateCeilingMs);
        // And Tab reaches both browse buttons right after their boxes.
        QCOMPARE(Find<QLineEdit>("CInFileBox")->nextInFocusChain()->objectName(), QStringLiteral("CInBrowseBtn"));
        QCOMPARE(Find<QLineEdit>("COutFileBox")->nextInFocusChain()->objectName(), QStringLiteral("COutBrowseBtn"));
    }

    // Enter in either pass-phrase box runs Decrypt for an encrypted in file and Encrypt otherwise;
    // Escape closes nothing and keeps every text.
    void enterAndEscape_data()
    {
        QTest::addColumn<QString>("box");
        QTest::newRow("pass phrase") << "CPassphraseBox";
        QTest::newRow("confirmation") << "confirm";
    }
    void enterAndEscape()
    {
        QFETCH(QString, box);
        const QString plain = dir->filePath(QStringLiteral("a.txt"));
        WriteFile(plain, "plain text");
        ModalWatcher watcher;
        Open();
        Find<QLineEdit>("CInFileBox")->setText(plain);
        // The pass phrase is one the window does not question. A weak one would bring up the
        // question of weakPassphraseAsks() first, and CompareBoxes() would then not find just the
        // one box it expects.
        Find<QLineEdit>("CPassphraseBox")->setText(QStringLiteral("Tr0ub4dor & 3"));
        Find<QLineEdit>("confirm")->setText(QStringLiteral("Tr0ub4dor & 3"));
        auto* typedInto = Find<QLineEdit>(qPrintable(box));
        // A dialog closes on Escape by default, so this would be the first thing to break if the
        // window's handling of keys changed. The key goes to the pass-phrase box because that is
        // where a user's focus would be.
        QTest::keyClick(typedInto, Qt::Key_Escape);
        QVERIFY(window->isVisible());
        QCOMPARE(Find<QLineEdit>("CPassphraseBox")->text(), QStringLiteral("Tr0ub4dor & 3"));
        QCOMPARE(Find<QLineEdit>("CInFileBox")->text(), plain);

        QTest::keyClick(typedInto, Qt::Key_Return);
        CompareBoxes(watcher.boxes, Information, QMessageBox::Information, QStringLiteral("File encrypted"));
        // The list of boxes only grows, so it is emptied before the second run; otherwise "File
        // encrypted" would still be its first entry.
        watcher.boxes.clear();
        Find<QLineEdit>("CInFileBox")->setText(plain + QStringLiteral(".DPc"));
        // The name proposed for a.txt.DPc is a.txt, which still exists. Another name avoids the
        // question about replacing it and shows that the decrypted bytes come from the new run and
        // not from the old file.
        Find<QLineEdit>("COutFileBox")->setText(dir->filePath(QStringLiteral("back.txt")));
        // Qt sends Key_Return for the main key and Key_Enter for the one on the number pad. Using
        // one for each run covers both with the same test.
        QTest::keyClick(typedInto, Qt::Key_Enter);
        CompareBoxes(watcher.boxes, Information, QMessageBox::Information, QStringLiteral("File decrypted"));
        QCOMPARE(ReadFile(dir->filePath(QStringLiteral("back.txt"))), QByteArray("plain text"));
    }

    // What a screen reader hears, asked the way it asks: through Qt's accessibility interface.
    void accessibleNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("spoken");
        QTest::addColumn<QString>("description");
        // The spoken name differs from the caption on screen: the label reads "&In_File", but the
        // reader is to say "In File", without the accelerator mark and the underscore.
        const auto row = [](const char* name, const char* spoken, const char* description) {
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(spoken)
                                << QString::fromLatin1(description);
        };
        row("CInFileBox", "In File", "The file to encrypt or decrypt. Drop a file here, or choose one with Ctrl+O.");
        row("CInBrowseBtn", "Choose the in file", "Opens a dialog to choose the file to encrypt or decrypt.");
        row("COutFileBox", "Out File", "The file to write, other than the in file. Choose one with Ctrl+S.");
        row("COutBrowseBtn", "Choose the out file", "Opens a dialog to choose the file to write.");
        row("CAlgorithmCBx", "Algorithm", "The cipher. Decrypt finds the one the file was encrypted with.");
        row("CPassphraseBox", "Password",
            "The pass phrase. Enter runs Decrypt for a .DPc in file and Encrypt otherwise.");
        row("confirm", "Confirm", "The pass phrase again, to catch a typing error.");
        row("Encrypt", "Encrypt", "Encrypts the in file into the out file.");
        row("Decrypt", "Decrypt", "Decrypts the in file into the out file.");
        row("Button1", "Make Sfx",
            "Turns the encrypted file into a self-extracting program. Needs Blowfish or Twofish.");
        row("INFO", "Info", "Shows the version and the makers' addresses.");
        row("close", "Close", "Closes SEALWICK.");
        // The controls without a caption of their own, and a list named by its label, not its value.
        row("ShowPassphraseBtn", "Show the pass phrase",
            "Shows what was typed in both pass-phrase boxes, or hides it again.");
        row("PassphraseStrength", "Pass phrase strength",
            "How long one graphics card would need to guess the pass phrase.");
        row("Image1", "SEALWICK: a padlock pressed into a wax seal", "");
        row("SfxSystemCBx", "System", "The system the self-extracting program is made to run on.");
    }
    void accessibleNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, spoken);
        QFETCH(QString, description);
        Open();
        // A null widget gives a null interface, so a misspelt name ends at the check below. Qt
        // keeps the interface in its own cache, and the test must not delete it.
        QAccessibleInterface* control = QAccessible::queryAccessibleInterface(window->findChild<QWidget*>(name));
        QVERIFY(control != nullptr);
        QCOMPARE(control->text(QAccessible::Name), spoken);
        QCOMPARE(control->text(QAccessible::Description), description);
    }

    // Tab from the in file walks every control a user acts on, in the form's order, and comes back.
    void tabOrder()
    {
        Open();
        auto* start = Find<QLineEdit>("CInFileBox");
        start->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY_WITH_TIMEOUT(start->hasFocus(), StateCeilingMs);
        // The start is noted before the first step, because the walk ends on coming back to it and
        // does not add it again.
        QStringList walked{start->objectName()};
        // A ceiling against a chain that never comes back: twice the window's controls.
        const qsizetype ceiling = 2 * window->findChildren<QWidget*>().size();
        for (qsizetype step = 0; step < ceiling; ++step) {
            // The key goes to whatever has the focus now, as a real key press would. Sending it to
            // the start each time would not follow the chain.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* focused = QApplication::focusWidget();
            QVERIFY(focused != nullptr);
            // A chain that never returns uses up the ceiling instead and fails in the comparison
            // below, because walked then holds names over and over.
            if (focused == start) {
                break;
            }
            walked.append(focused->objectName());
        }
        // Make SFX waits for an encrypted file and is passed over until then.
        const QStringList expected = {QStringLiteral("CInFileBox"),
                                      QStringLiteral("CInBrowseBtn"),
                                      QStringLiteral("COutFileBox"),
                                      QStringLiteral("COutBrowseBtn"),
                                      QStringLiteral("CAlgorithmCBx"),
                                      QStringLiteral("CPassphraseBox"),
                                      QStringLiteral("ShowPassphraseBtn"),
                                      QStringLiteral("confirm"),
                                      QStringLiteral("Encrypt"),
                                      QStringLiteral("Decrypt"),
                                      QStringLiteral("INFO"),
                                      QStringLiteral("SfxSystemCBx"),
                                      QStringLiteral("close")};
        QCOMPARE(walked, expected);
        // And nothing a user acts on is left out, whatever its kind.
        QStringList unreached;
        for (QWidget* control : window->findChildren<QWidget*>()) {
            // The second check goes from the controls to the walk, so a new button, box or list
            // that is missing from the tab order is reported even if nobody adds it to the
            // expected names. Controls of the about box are found as descendants too, and
            // comparing window() leaves them out.
            const bool acted = qobject_cast<QAbstractButton*>(control) != nullptr ||
                               qobject_cast<QLineEdit*>(control) != nullptr ||
                               qobject_cast<QComboBox*>(control) != nullptr;
            if (acted && control->isVisible() && control->isEnabled() && control->window() == window.get() &&
                !walked.contains(control->objectName())) {
                unreached.append(control->objectName() + QLatin1Char(' ') +
                                 QLatin1String(control->metaObject()->className()));
            }
        }
        QVERIFY2(unreached.isEmpty(), qPrintable(unreached.join(QStringLiteral(", "))));

        // The eye, once reached, shows the pass phrase with Space and hides it again.
        auto* eye = Find<QToolButton>("ShowPassphraseBtn");
        eye->setFocus(Qt::TabFocusReason);
        // The order of the two modes is the order of the two key presses: the first Space shows
        // the text, the second hides it. Both boxes have to change together.
        for (const QLineEdit::EchoMode mode : {QLineEdit::Normal, QLineEdit::Password}) {
            QTest::keyClick(eye, Qt::Key_Space);
            QTRY_COMPARE_WITH_TIMEOUT(Find<QLineEdit>("CPassphraseBox")->echoMode(), mode, StateCeilingMs);
            QCOMPARE(Find<QLineEdit>("confirm")->echoMode(), mode);
        }
    }

    // Each sign on a button is drawn at 4.5:1 or more against what lies behind it, in the style's own
    // light palette and in a dark one, also when the desktop turns dark while the window is open.
    void iconContrast_data()
    {
        QTest::addColumn<QPalette>("palette");
        QTest::addColumn<bool>("whileOpen");
        QTest::newRow("light") << QApplication::style()->standardPalette() << false;
        QTest::newRow("dark") << DarkPalette() << false;
        QTest::newRow("dark while open") << DarkPalette() << true;
    }
    void iconContrast()
    {
        QFETCH(QPalette, palette);
        QFETCH(bool, whileOpen);
        // The palette belongs to the whole application, so it would carry over into later tests.
        // It is kept here and put back before the final check can leave the function.
        const QPalette before = QApplication::palette();
        if (!whileOpen) {
            QApplication::setPalette(palette);
        }
        Open();
        // In this case the icons have been made for the old palette already, so the test passes
        // just if the window makes them anew when the palette changes.
        if (whileOpen) {
            QApplication::setPalette(palette);
        }
        // The eye's icon is held by an action and not by a button, so it is looked up as one.
        // ShowPassphraseBtn is the button that tabOrder() reaches for the same function.
        auto* eye = window->findChild<QAction*>(QStringLiteral("ShowPassphrase"));
        QVERIFY(eye != nullptr);
        struct Sign {
            const char* name;
            QIcon icon;
            QColor background;
        };
        // The background is read from the control's palette at this moment, after a possible
        // change, so an icon made for the light palette is measured against the dark one. The role
        // has to be the one the sign really lies on: Window and Button differ in the dark palette.
        const auto face = [this](const char* name, QPalette::ColorRole role) {
            return Find<QWidget>(name)->palette().color(role);
        };
        // The flat browse buttons lie on the window, Info and Close have a face, the eye lies in its box.
        const Sign signs[] = {
            {"CInBrowseBtn", Find<QToolButton>("CInBrowseBtn")->icon(), face("CInBrowseBtn", QPalette::Window)},
            {"COutBrowseBtn", Find<QToolButton>("COutBrowseBtn")->icon(), face("COutBrowseBtn", QPalette::Window)},
            {"INFO", Find<QPushButton>("INFO")->icon(), face("INFO", QPalette::Button)},
            {"close", Find<QPushButton>("close")->icon(), face("close", QPalette::Button)},
            {"ShowPassphrase", eye->icon(), face("CPassphraseBox", QPalette::Base)},
        };
        QStringList faint;
        for (const Sign& sign : signs) {
            const double contrast = IconContrast(sign.icon, sign.background);
            // 4.5 to 1 is the limit for normal text in the WCAG guidelines. Signs below it are
            // gathered, so that one run names them all with their values.
            if (contrast < 4.5) {
                faint.append(QStringLiteral("%1 %2:1").arg(QLatin1String(sign.name)).arg(contrast, 0, 'f', 1));
            }
        }
        // The window goes before the palette comes back, so it does not have to follow another
        // change. The list of faint signs has been filled by then and no longer needs it.
        window.reset();
        QApplication::setPalette(before);
        QVERIFY2(faint.isEmpty(), qPrintable(faint.join(QStringLiteral(", "))));
    }

    void languageFile()
    {
        // Section and keys are written in mixed case on purpose of the comparison below: [PROGRAM]
        // and make_sfx still have to be found. The last line holds %s where a number is filled in,
        // so it must be refused while the other lines of the same file take effect.
        WriteFile(dir->filePath(QStringLiteral("Language.cfg")),
                  "[PROGRAM]\nmake_sfx=Build SFX\nin_file=&Source\nOut_File=&Target\nAlgorithm=Ci&pher\n"
                  "Password=Pass &phrase\nConfirm=&Again\nInfo=&About\nClose=&Quit\nEncrypt=&Lock\n"
                  "Decrypt=&Unlock\nEnc_Dec=Work\nKey_Size=%s Bit\n");
        ModalWatcher watcher;
        Open();
        // The message comes up while Open() builds the window, which is why the watcher is created
        // before it. The refused text costs one box, and Key_size falls back to the built-in
        // caption, as the last row of the table shows.
        CompareBoxes(watcher.boxes, Sealwick, QMessageBox::Critical,
                     QStringLiteral("The text \"%s Bit\" of \"Key_Size\" in Language.cfg cannot be used: it must hold "
                                    "exactly one %d and no other placeholder."));
        const std::pair<const char*, const char*> expected[] = {
            {"Button1", "Build SFX"},
            {"CInFileLbl", "&Source"},
            {"COutFileLbl", "&Target"},
            {"CAlgorithmLbl", "Ci&pher"},
            {"CPassphraseLbl", "Pass &phrase"},
            {"CConfirm", "&Again"},
            {"INFO", "&About"},
            {"close", "&Quit"},
            {"Encrypt", "&Lock"},
            {"Decrypt", "&Unlock"},
            {"CryptGrp", "Work"},
            {"Key_size", "448 Bit Key size"},
        };
        for (const auto& [name, text] : expected) {
            QWidget* control = window->findChild<QWidget*>(QLatin1String(name));
            QVERIFY2(control != nullptr, name);
            // The text is held differently by labels, buttons and groups. A control of another
            // kind would leave shown empty and fail the comparison.
            QString shown;
            if (auto* label = qobject_cast<QLabel*>(control)) {
                shown = label->text();
            } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
                shown = button->text();
            } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
                shown = group->title();
            }
            QCOMPARE(shown, QLatin1String(text));
        }
    }

    // Every text the window, its boxes, dialogs and about box show comes from Language.cfg: with a
    // file that gives each key of the table a text naming its key, no English is left anywhere.
    void everyTextFromTheLanguageFile()
    {
        QByteArray content;
        const QRegularExpression placeholder(QStringLiteral("%[0-9a-zA-Z]"));
        // The outer loop writes each section heading once, followed by the keys that belong to it.
        // A key of the table under a third section would not be written, and its English text
        // would turn up in the check at the end.
        for (const QByteArray section : {"Program", "Message"}) {
            content += "[" + section + "]\n";
            for (const sealwick::texts::LanguageText* text : sealwick::texts::All) {
                if (section != text->section) {
                    continue;
                }
                // The placeholders kept, so each format text is used, and an accelerator where there was one.
                QByteArray value =
                    QByteArray(std::strchr(text->defaultText, '&') != nullptr ? "&" : "") + "[" + text->key + "]";
                // For the key In_File with the default "&In_File" the line becomes
                // "In_File=&[In_File]". For Key_Size the placeholder is added, giving "[Key_Size]
                // %d". Without it the window would refuse the text, as languageFile() shows, and
                // go on using the English one.
                for (const QRegularExpressionMatch& match : placeholder.globalMatch(QLatin1String(text->defaultText))) {
                    value += " " + match.captured().toLatin1();
                }
                content += QByteArray(text->key) + "=" + value + "\n";
            }
        }
        WriteFile(dir->filePath(QStringLiteral("Language.cfg")), content);

        QStringList dialogFilters;
        // The name filters are read while the dialog is open, because they are part of what the
        // user sees. Rejecting it afterwards lets the click that opened it return.
        ModalWatcher watcher([&dialogFilters](QWidget* modal) {
            if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
                dialogFilters += dialog->nameFilters();
                dialog->reject();
            }
        });
        Open();
        // Some texts exist only after an action: typing fills the strength bar and its tool tip,
        // the question gives a box with a title, and the browse button opens the dialog with its
        // filters. The question's own text is made up here, so just its title is checked.
        QTest::keyClicks(Find<QLineEdit>("CPassphraseBox"), QStringLiteral("abc"));
        Find<QAction>("ShowPassphrase")->trigger();
        window->ConfirmBox(QStringLiteral("[question]"));
        Find<QToolButton>("CInBrowseBtn")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!dialogFilters.isEmpty(), StateCeilingMs);

        // What is not a text of the table: the product's name and the about box's two addresses.
        const auto ownName = [](const QString& text) {
            return text == Sealwick || text.contains(QLatin1String("://")) || text.contains(QLatin1Char('@'));
        };
        QStringList shown;
        auto* about = Find<QDialog>("AboutBox");
        // Qt's own dialogs (the file dialog's buttons) speak Qt's translations, not these.
        for (QWidget* top : {static_cast<QWidget*>(window.get()), static_cast<QWidget*>(about)}) {
            shown << top->windowTitle();
            for (auto* widget : top->findChildren<QWidget*>()) {
                // The about box's widgets are descendants of the main window as well. They are
                // skipped in the window's turn and looked at in the turn of the about box.
                if (widget->window() != top) {
                    continue;
                }
                shown << widget->toolTip();
                if (auto* label = qobject_cast<QLabel*>(widget)) {
                    shown << label->text();
                } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
                    shown << button->text();
                } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
                    shown << group->title();
                }
            }
        }
        // Entries of a list are no widgets of their own, so the loop above does not meet them. The
        // list of ciphers is left out: its entries are the names from the registry, not texts of
        // the table.
        auto* system = Find<QComboBox>("SfxSystemCBx");
        for (int i = 0; i < system->count(); ++i) {
            shown << system->itemText(i);
        }
        shown << Find<QAction>("ShowPassphrase")->toolTip() << Find<QProgressBar>("PassphraseStrength")->text();
        shown << dialogFilters;
        QVERIFY(!watcher.boxes.empty());
        shown << watcher.boxes.front().title;

        // A text counts as translated if it holds a key in square brackets anywhere, since
        // placeholders and other text may stand around it. What is left after the product name and
        // the addresses is English that did not come from the file.
        const QRegularExpression fromFile(QStringLiteral("\\[[A-Za-z_]+\\]"));
        QStringList english;
        for (const QString& text : shown) {
            if (!text.isEmpty() && !ownName(text) && !text.contains(fromFile)) {
                english.append(text);
            }
        }
        QVERIFY2(english.isEmpty(), qPrintable(english.join(QStringLiteral(" | "))));
    }

    // Markup in Language.cfg is shown as typed: a caption cannot grow into a headline or hide
    // behind a tag.
    void languageMarkupShownAsTyped()
    {
        WriteFile(dir->filePath(QStringLiteral("Language.cfg")),
                  "[Program]\nIn_File=<h1>&Big</h1>\nKey_Size=<b>%d</b> bits\nBrowse_In=<i>pick</i>\n");
        Open();
        for (const char* name : {"CInFileLbl", "Key_size"}) {
            const auto* label = window->findChild<QLabel*>(QLatin1String(name));
            QVERIFY2(label != nullptr, name);
            // A QLabel set to its default format guesses from the text whether it is markup.
            // Comparing text() alone would not show the difference, as it returns the tags either
            // way, so the format is checked too.
            QCOMPARE(label->textFormat(), Qt::PlainText);
        }
        QCOMPARE(window->findChild<QLabel*>(QStringLiteral("CInFileLbl"))->text(), QStringLiteral("<h1>&Big</h1>"));
        // A tool tip has no format setting and Qt guesses whether it is rich text, so here the
        // tags have to be escaped in the string itself: "<i>" arrives as "&lt;i&gt;".
        QVERIFY(window->findChild<QToolButton*>(QStringLiteral("CInBrowseBtn"))
                    ->toolTip()
                    .contains(QStringLiteral("&lt;i&gt;pick&lt;/i&gt;")));
    }

    void commandLine()
    {
        const QString encrypted = dir->filePath(QStringLiteral("report.doc.DPc"));
        WriteFile(encrypted, QByteArray(40, 'x'));
        // A file named on the command line fills both boxes as if it had been chosen: the in box
        // gets the path and the out box the same path without .DPc.
        Open({encrypted});
        QCOMPARE(Find<QLineEdit>("CInFileBox")->text(), encrypted);
        QCOMPARE(Find<QLineEdit>("COutFileBox")->text(), dir->filePath(QStringLiteral("report.doc")));
    }

    void dragAndDrop()
    {
        ModalWatcher watcher;
        Open();
        auto* in = Find<QLineEdit>("CInFileBox");
        auto* out = Find<QLineEdit>("COutFileBox");
        const QPoint inside = in->rect().center();

        // Something other than files is not taken.
        in->setText(QStringLiteral("/kept"));
        QMimeData text;
        text.setText(QStringLiteral("not a file"));
        // The events are built by hand and sent straight to the box, so no real drag takes place.
        // Each one just points to the mime data, which therefore has to live until the event has
        // been handled.
        QDragEnterEvent textEnter(inside, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(in, &textEnter);
        QVERIFY(!textEnter.isAccepted());
        QCOMPARE(in->text(), QStringLiteral("/kept"));

        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(QStringLiteral("/d/first.txt")),
                       QUrl::fromLocalFile(QStringLiteral("/d/second.txt")),
                       QUrl::fromLocalFile(QStringLiteral("/d/third.txt"))});
        QDragEnterEvent enter(inside, Qt::CopyAction | Qt::MoveAction, &files, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(in, &enter);
        QVERIFY(enter.isAccepted());
        // The source offers both copy and move. Had the window accepted a move, the program the
        // files came from could delete them after the drop, so the answer has to be copy here and
        // again at the drop.
        QCOMPARE(enter.dropAction(), Qt::CopyAction);
        // The names are known only at the drop: while dragging, the box shows the empty list.
        QCOMPARE(in->text(), QString());
        // The out name is the in name with .DPc added, and with an empty in name nothing but the
        // ending is left.
        QCOMPARE(out->text(), QStringLiteral(".DPc"));

        QDropEvent drop(inside, Qt::CopyAction | Qt::MoveAction, &files, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(in, &drop);
        QVERIFY(drop.isAccepted());
        QCOMPARE(drop.dropAction(), Qt::CopyAction);
        // Three files make a queue: the out-file box only says where the outputs go.
        QCOMPARE(in->text(), QStringLiteral("\"first.txt\" \"second.txt\" \"third.txt\""));
        QCOMPARE(out->text(), QString::fromLatin1(sealwick::texts::QueueOut.defaultText));
        QVERIFY(out->isReadOnly());
        QVERIFY(!Find<QToolButton>("COutBrowseBtn")->isEnabled());
        QVERIFY(watcher.boxes.empty());

        // One file dropped after them is one file again.
        DropFiles(in, {QUrl::fromLocalFile(QStringLiteral("/d/first.txt"))});
        QCOMPARE(in->text(), QStringLiteral("/d/first.txt"));
        QCOMPARE(out->text(), QStringLiteral("/d/first.txt.DPc"));
        QVERIFY(!out->isReadOnly());
        QVERIFY(Find<QToolButton>("COutBrowseBtn")->isEnabled());
    }

    // A queue through the real window: the replace question, one progress dialog naming the file
    // at work, a Cancel in the second file, and the summary. The first output stays, nothing of the
    // cancelled one is left, and the declined one keeps its bytes.
    void queueCancelledInTheSecondFile()
    {
        const QString small = dir->filePath(QStringLiteral("a.bin"));
        const QString big = dir->filePath(QStringLiteral("big.bin"));
        const QString declined = dir->filePath(QStringLiteral("c.bin"));
        WriteFile(small, "small");
        WriteFile(declined, "declined");
        // An output that is there already brings up the question about replacing it. Its three
        // bytes are compared at the end to show that No left the file alone.
        WriteFile(declined + QStringLiteral(".DPc"), "old");
        WriteFile(big, QByteArray(1 << 20, 'b'), 96);
        QStringList labels;
        QString barName; // what a screen reader says for the bar
        ModalWatcher watcher([&labels, &barName](QWidget* widget) {
            if (auto* progress = qobject_cast<QProgressDialog*>(widget)) {
                // The watcher can call this many times while the same dialog is open, so a label
                // is added only when it differs from the last. That leaves the sequence of files
                // the dialog named.
                if (labels.isEmpty() || labels.back() != progress->labelText()) {
                    labels.append(progress->labelText());
                }
                barName = QAccessible::queryAccessibleInterface(progress->findChild<QProgressBar*>())
                              ->text(QAccessible::Name);
                // Cancel waits for the label of the second file, so the first one has been
                // finished by then. The dialog has a single push button, which is why it can be
                // found without a name.
                if (progress->labelText() == QStringLiteral("File 2 of 3: big.bin")) {
                    if (auto* cancel = progress->findChild<QPushButton*>()) {
                        cancel->click();
                    }
                }
            }
        });
        // The answer has to be set before the click, as the question comes up within the run. The
        // pass phrase is strong, so the question about replacing the file is the only one answered
        // with it.
        watcher.questionAnswer = QMessageBox::No;
        Open();
        // The dialog shows at once: however slow the machine, the run is still under way to cancel.
        window->SetProgressDelay(std::chrono::milliseconds(0));
        DropFiles(Find<QLineEdit>("CInFileBox"),
                  {QUrl::fromLocalFile(small), QUrl::fromLocalFile(big), QUrl::fromLocalFile(declined)});
        Find<QLineEdit>("CPassphraseBox")->setText(QStringLiteral("Tr0ub4dor & 3"));
        Find<QLineEdit>("confirm")->setText(QStringLiteral("Tr0ub4dor & 3"));
        QTest::mouseClick(Find<QPushButton>("Encrypt"), Qt::LeftButton);

        // The click returns when the run is over, so the results can be compared without waiting.
        // The question is the first box, although it concerns the third file, and the summary of
        // the whole queue is the second.
        QCOMPARE(watcher.boxes.size(), size_t{2});
        QCOMPARE(watcher.boxes.front().icon, QMessageBox::Question);
        QCOMPARE(watcher.boxes.front().text, QStringLiteral("\"%1.DPc\" already exists. Replace it?").arg(declined));
        QCOMPARE(watcher.boxes.back().title, Information);
        QCOMPARE(watcher.boxes.back().text,
                 QStringLiteral("1 of 3 files encrypted.\n%1: The operation was cancelled. No out file was written."
                                "\n%2: \"%2.DPc\" already exists and was kept.")
                     .arg(big, declined));
        QCOMPARE(watcher.others, QStringList{QStringLiteral("ProgressDlg")});
        QCOMPARE(labels.back(), QStringLiteral("File 2 of 3: big.bin"));
        QCOMPARE(barName, QStringLiteral("File 2 of 3: big.bin"));
        // Hidden files are listed too, so a temporary file left behind by the cancelled run would
        // show up. big.bin has no output, while a.bin.DPc from before the cancel is still there.
        QCOMPARE(QDir(dir->path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{"a.bin", "a.bin.DPc", "big.bin", "c.bin", "c.bin.DPc"}));
        // An encrypted file is 32 bytes longer than its source, so the five bytes of "small" give
        // 37. roundTripEveryCipher() relies on the same number for each cipher.
        QCOMPARE(QFileInfo(small + QStringLiteral(".DPc")).size(), 32 + QFileInfo(small).size());
        QCOMPARE(ReadFile(declined + QStringLiteral(".DPc")), QByteArray("old"));
    }

    void fileDialogs()
    {
        const QString plain = dir->filePath(QStringLiteral("a.txt"));
        const QString other = dir->filePath(QStringLiteral("b.DPc"));
        WriteFile(plain, "plain");
        WriteFile(other, "old");
        QString answer = plain;
        // The answer is captured by reference: changing the variable between two clicks changes
        // what the next dialog is told, without a new watcher.
        ModalWatcher watcher([&answer](QWidget* modal) {
            if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
                // selectFile leaves the name box alone while it has the focus, as it has in a
                // save dialog: type the answer there as a user would.
                dialog->selectFile(answer);
                if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
                    name->setText(answer);
                }
                // The dialog is accepted only after it has taken the name, so a call that comes
                // too early does nothing and a later one tries again. QFileDialog declares
                // accept() protected; through QDialog it is public, and the virtual call still
                // runs the file dialog's own version.
                if (dialog->selectedFiles().value(0) == answer) {
                    static_cast<QDialog*>(dialog)->accept();
                }
            }
        });
        Open();
        QTest::mouseClick(Find<QToolButton>("CInBrowseBtn"), Qt::LeftButton);
        QCOMPARE(watcher.others, QStringList{QStringLiteral("OpenDlg")});
        CompareBoxes(watcher.boxes, Sealwick, QMessageBox::NoIcon, plain);
        QCOMPARE(Find<QLineEdit>("CInFileBox")->text(), plain);
        QCOMPARE(Find<QLineEdit>("COutFileBox")->text(), plain + QStringLiteral(".DPc"));

        // The save dialog may not name the in-file.
        watcher.boxes.clear();
        // Here answer is still the in file, so the save dialog is given exactly the name that must
        // be refused. The out box has to keep the proposal it had before.
        watcher.others.clear();
        QTest::mouseClick(Find<QToolButton>("COutBrowseBtn"), Qt::LeftButton);
        QCOMPARE(watcher.others, QStringList{QStringLiteral("SaveDlg")});
        CompareBoxes(watcher.boxes, Information, QMessageBox::Information,
                     QStringLiteral("Input and Outfile are equal. Please changed it."));
        QCOMPARE(Find<QLineEdit>("COutFileBox")->text(), plain + QStringLiteral(".DPc"));

        // Another name is taken, even of an existing file: the command decides about it.
        answer = other;
        watcher.boxes.clear();
        QTest::mouseClick(Find<QToolButton>("COutBrowseBtn"), Qt::LeftButton);
        // The condition in the message guards front(), since the message may be worked out even
        // when the check passes and the list is empty.
        QVERIFY2(watcher.boxes.empty(), watcher.boxes.empty() ? "" : qPrintable(watcher.boxes.front().text));
        QCOMPARE(Find<QLineEdit>("COutFileBox")->text(), answer);
    }

    // Several files picked together in the open dialog make a queue.
    void openDialogPicksSeveral()
    {
        WriteFile(dir->filePath(QStringLiteral("a.txt")), "a");
        WriteFile(dir->filePath(QStringLiteral("b.txt")), "b");
        ModalWatcher watcher([this](QWidget* modal) {
            if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
                // The folder is set first because the two names typed below are relative to it.
                // Names in quotes separated by a space are how Qt's dialog takes several files,
                // and it is accepted only once both have been recognised.
                dialog->setDirectory(dir->path());
                if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
                    name->setText(QStringLiteral("\"a.txt\" \"b.txt\""));
                }
                if (dialog->selectedFiles().size() == 2) {
                    static_cast<QDialog*>(dialog)->accept();
                }
            }
        });
        Open();
        QTest::mouseClick(Find<QToolButton>("CInBrowseBtn"), Qt::LeftButton);
        QCOMPARE(watcher.others, QStringList{QStringLiteral("OpenDlg")});
        QVERIFY(watcher.boxes.empty());
        QCOMPARE(Find<QLineEdit>("CInFileBox")->text(), QStringLiteral("\"a.txt\" \"b.txt\""));
        QVERIFY(Find<QLineEdit>("COutFileBox")->isReadOnly());
    }

    void checksShowTheirMessage()
    {
        ModalWatcher watcher;
        Open();
        // The focus is put elsewhere first, so that finding it in the pass-phrase box shows that
        // the check moved it there. The file boxes are empty as well at this point, so the missing
        // password is reported ahead of the missing names.
        Find<QLineEdit>("COutFileBox")->setFocus();
        QTest::mouseClick(Find<QPushButton>("Encrypt"), Qt::LeftButton);
        CompareBoxes(watcher.boxes, Information, QMessageBox::Information, QStringLiteral("Please enter a password"));
        QCOMPARE(window->focusWidget(), Find<QLineEdit>("CPassphraseBox"));

        watcher.boxes.clear();
        auto* out = Find<QLineEdit>("COutFileBox");
        Find<QLineEdit>("CInFileBox")->setText(QStringLiteral("/same"));
        out->setText(QStringLiteral("/same"));
        QTest::keyClicks(Find<QLineEdit>("CPassphraseBox"), QStringLiteral("pw"));
        QTest::keyClicks(Find<QLineEdit>("confirm"), QStringLiteral("pw"));
        QTest::mouseClick(Find<QPushButton>("Decrypt"), Qt::LeftButton);
        CompareBoxes(watcher.boxes, Information, QMessageBox::Information,
                     QStringLiteral("The out filename must be different from the in filename"));
        QCOMPARE(window->focusWidget(), out);
        // The refused name is selected as well as focused, so the user's next key press replaces
        // it.
        QCOMPARE(out->selectedText(), QStringLiteral("/same"));
    }

    void roundTripEveryCipher_data()
    {
        QTest::addColumn<int>("index");
        int index = 0;
        // The rows come from the registry, so a new cipher is tested as soon as it is registered.
        // The index is the entry's place in the list on the window too, which controlsAtStart()
        // makes sure of by comparing the two orders.
        for (const sealwick::AlgorithmEntry& entry : sealwick::Algorithms()) {
            QTest::newRow(std::string(entry.name).c_str()) << index++;
        }
    }
    void roundTripEveryCipher()
    {
        QFETCH(int, index);
        QByteArray content;
        // The length of 20001 is one more than a multiple of 16, so the last block is not full.
        // Adding i / 256 shifts the pattern after each 256 bytes: byte 0 is 0, while byte 256 is
        // 1792 + 1, which is 1 as a char. Swapped or repeated blocks therefore do not go
        // unnoticed.
        for (int i = 0; i < 20001; ++i) {
            content.append(static_cast<char>(i * 7 + i / 256));
        }
        const QString plain = dir->filePath(QStringLiteral("plain.bin"));
        const QString encrypted = plain + QStringLiteral(".DPc");
        const QString restored = dir->filePath(QStringLiteral("restored.bin"));
        WriteFile(plain, content);

        ModalWatcher watcher;
        Open();
        Find<QComboBox>("CAlgorithmCBx")->setCurrentIndex(index);
        QTest::keyClicks(Find<QLineEdit>("CInFileBox"), plain);
        QCOMPARE(Find<QLineEdit>("COutFileBox")->text(), encrypted);
        QTest::keyClicks(Find<QLineEdit>("CPassphraseBox"), QStringLiteral("Tr0ub4dor & 3"));
        QTest::keyClicks(Find<QLineEdit>("confirm"), QStringLiteral("Tr0ub4dor & 3"));
        QTest::mouseClick(Find<QPushButton>("Encrypt"), Qt::LeftButton);
        CompareBoxes(watcher.boxes, Information, QMessageBox::Information, QStringLiteral("File encrypted"));
        QVERIFY(Find<QPushButton>("Button1")->isEnabled());
        // 20001 bytes become 20033. Nothing is padded to the block size, so the length of the
        // source can be seen from the encrypted file.
        QCOMPARE(QFileInfo(encrypted).size(), content.size() + 32);
        // Made with the chosen cipher: a fresh instance of it reads the file.
        const std::unique_ptr<sealwick::BlockCipher> chosen =
            sealwick::Algorithms()[static_cast<size_t>(index)].create();
        const std::string check = QFile::encodeName(dir->filePath(QStringLiteral("check.bin"))).toStdString();
        // The file is decrypted once without the window, by an object that has not been used
        // before. This shows that the file depends on the chosen cipher and the pass phrase, and
        // not on state the window keeps.
        QCOMPARE(sealwick::DecryptFile(QFile::encodeName(encrypted).toStdString(), check, "Tr0ub4dor & 3", *chosen,
                                       sealwick::OutputRules{}),
                 sealwick::FileCryptResult::frDone);

        // Decrypt with another cipher selected: the file's own is found, selected and named.
        watcher.boxes.clear();
        auto* list = Find<QComboBox>("CAlgorithmCBx");
        // The next entry is chosen, and the remainder brings the last one back to the first. This
        // needs at least two ciphers in the list; with one, the selection would already be right
        // and the first box would not appear.
        list->setCurrentIndex((index + 1) % list->count());
        Find<QLineEdit>("CInFileBox")->setText(encrypted);
        Find<QLineEdit>("COutFileBox")->setText(restored);
        QTest::mouseClick(Find<QPushButton>("Decrypt"), Qt::LeftButton);
        // The first box names the cipher that was found, the second reports the result. The list
        // has to stay on the found cipher afterwards, which the index below confirms.
        QCOMPARE(watcher.boxes.size(), size_t{2});
        QCOMPARE(
            watcher.boxes.front().text,
            QStringLiteral("The file was encrypted with %1. This cipher is now selected.").arg(list->itemText(index)));
        QCOMPARE(watcher.boxes.back().text, QStringLiteral("File decrypted"));
        QCOMPARE(list->currentIndex(), index);
        QCOMPARE(ReadFile(restored), content);
        // Short runs finish without a progress dialog.
        QVERIFY(watcher.others.isEmpty());
    }

    void cancelLongRun()
    {
        const QString plain = dir->filePath(QStringLiteral("big.bin"));
        WriteFile(plain, QByteArray(1 << 20, 'b'), 96);
        bool modal = false;
        QString title;
        // What the test wants to know about the dialog is noted before Cancel is clicked, because
        // the dialog is gone when the click on Encrypt returns.
        ModalWatcher watcher([&](QWidget* widget) {
            if (auto* progress = qobject_cast<QProgressDialog*>(widget)) {
                modal = progress->windowModality() == Qt::ApplicationModal;
                title = progress->windowTitle();
                if (auto* cancel = progress->findChild<QPushButton*>()) {
                    cancel->click();
                }
            }
        });
        Open();
        // The dialog shows at once: however slow the machine, the run is still under way to cancel.
        window->SetProgressDelay(std::chrono::milliseconds(0));
        Find<QComboBox>("CAlgorithmCBx")->setCurrentIndex(0);
        Find<QLineEdit>("CInFileBox")->setText(plain);
        Find<QLineEdit>("CPassphraseBox")->setText(QStringLiteral("Tr0ub4dor & 3"));
        Find<QLineEdit>("confirm")->setText(QStringLiteral("Tr0ub4dor & 3"));
        QTest::mouseClick(Find<QPushButton>("Encrypt"), Qt::LeftButton);

        QCOMPARE(watcher.others, QStringList{QStringLiteral("ProgressDlg")});
        QVERIFY(modal);
        QCOMPARE(title, Sealwick);
        CompareBoxes(watcher.boxes, Sealwick, QMessageBox::NoIcon,
                     QString::fromLatin1(sealwick::texts::Cancelled.defaultText));
        // Cancelling has to leave the folder as it was: no output and, as hidden files are listed,
        // no temporary file. Make Sfx stays disabled, since there is no encrypted file to turn
        // into a program.
        QCOMPARE(QDir(dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("big.bin")});
        QVERIFY(!Find<QPushButton>("Button1")->isEnabled());
    }

    // A run that fails reaches the command, whether it ended before the progress dialog was due or
    // while the dialog was up. Neither case races the machine's speed: the first gives the run a
    // delay it cannot outlast, the second shows the dialog at once and fails only once it is up.
    void runFailureReachesTheCommand_data()
    {
        QTest::addColumn<bool>("dialogUp");
        QTest::newRow("within the delay") << false;
        QTest::newRow("with the progress dialog up") << true;
    }
    void runFailureReachesTheCommand()
    {
        QFETCH(bool, dialogUp);
        Open();
        // The flag is set by the watcher and read by the run. It is atomic because the two are on
        // different threads: the run waits with msleep() and handles no events, so the dialog
        // could not appear if both shared one.
        std::atomic<bool> shown = false;
        ModalWatcher watcher([&shown](QWidget* modal) {
            if (qobject_cast<QProgressDialog*>(modal) != nullptr) {
                shown = true;
            }
        });
        const auto failing = [dialogUp, &shown](const sealwick::ProgressCallback&) -> sealwick::FileCryptResult {
            // In the first case the condition is false at once and the run fails immediately. In
            // the second it waits in steps of 10 milliseconds until the dialog is seen. The
            // ceiling ends the wait if none appears, so the test fails in the check below instead
            // of hanging.
            for (QDeadlineTimer ceiling(StateCeilingMs); dialogUp && !shown && !ceiling.hasExpired();) {
                QThread::msleep(10);
            }
            throw sealwick::FileIoError("read failed: input/output error");
        };
        const std::chrono::milliseconds showAfter(dialogUp ? 0 : StateCeilingMs);
        // The exception is thrown inside the run but has to arrive here, at the caller of
        // RunWithProgress(), with its type intact. If it left the run's own thread uncaught, the
        // whole program would end.
        QVERIFY_THROWS_EXCEPTION(sealwick::FileIoError, sealwick::RunWithProgress(window.get(), failing, showAfter));
        QCOMPARE(watcher.others.isEmpty(), !dialogUp);
        // A second run on the same window returns its result as usual, so the failed one has left
        // nothing behind that stands in the way. frSameFile is chosen to show that a result other
        // than frDone is passed on unchanged.
        QCOMPARE(
            sealwick::RunWithProgress(
                window.get(), [](const sealwick::ProgressCallback&) { return sealwick::FileCryptResult::frSameFile; }),
            sealwick::FileCryptResult::frSameFile);
    }

    void aboutBox()
    {
        int shown = 0;
        // OK is clicked in the same call that counts the box, so the counter goes up once for each
        // opening. The button is clicked twice to show that the box can be opened again after it
        // was closed.
        ModalWatcher watcher([&shown](QWidget* widget) {
            if (widget->objectName() == QStringLiteral("AboutBox")) {
                ++shown;
                QCOMPARE(widget->windowTitle(), QStringLiteral("About"));
                QCOMPARE(widget->size(), QSize(298, 213));
                widget->findChild<QPushButton*>(QStringLiteral("OKButton"))->click();
            }
        });
        Open();
        QTest::mouseClick(Find<QPushButton>("INFO"), Qt::LeftButton);
        QTest::mouseClick(Find<QPushButton>("INFO"), Qt::LeftButton);
        QCOMPARE(shown, 2);
        QCOMPARE(watcher.others, (QStringList{QStringLiteral("AboutBox"), QStringLiteral("AboutBox")}));
    }

    void aboutLayout_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        QTest::newRow("Panel1") << "Panel1" << QRect(8, 8, 281, 161) << "";
        QTest::newRow("ProgramIcon") << "ProgramIcon" << QRect(8, 8, 49, 41) << "";
        QTest::newRow("ProductName") << "ProductName" << QRect(104, 16, 115, 24) << "SEALWICK";
        // "Version 1.05" is the about box's own fixed text, not the build's version.
        QTest::newRow("Version") << "Version" << QRect(112, 48, 94, 19) << "Version 1.05";
        QTest::newRow("Label1") << "Label1" << QRect(16, 104, 55, 13) << "Homepage:";
        QTest::newRow("Label3") << "Label3" << QRect(16, 128, 28, 13) << "Email:";
        QTest::newRow("OKButton") << "OKButton" << QRect(111, 180, 75, 25) << "OK";
    }
    void aboutLayout()
    {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        Open();
        auto* control = window->About()->findChild<QWidget*>(name);
        QVERIFY(control != nullptr);
        // Labels with a text may be wider than the row says, as in layout(). Rows without a text,
        // for the panel and the icon, and the button are compared exactly. ProgramIcon takes the
        // second branch even if it is a label, because its text is empty.
        if (auto* label = qobject_cast<QLabel*>(control); label != nullptr && !text.isEmpty()) {
            QCOMPARE(label->text(), text);
            QCOMPARE(label->pos(), geometry.topLeft());
            QVERIFY(label->width() >= std::max(geometry.width(), label->sizeHint().width()));
        } else {
            QCOMPARE(control->geometry(), geometry);
        }
        if (auto* button = qobject_cast<QPushButton*>(control)) {
            QCOMPARE(button->text(), text);
            QVERIFY(button->isDefault());
        }
    }

    void aboutLooks()
    {
        Open();
        sealwick::AboutBox* about = window->About();
        QVERIFY(about->isHidden());
        const QColor purple(0x80, 0x00, 0x80);
        for (const auto& [name, pixels] : {std::pair{"ProductName", 21}, std::pair{"Version", 16}}) {
            auto* label = about->findChild<QLabel*>(QLatin1String(name));
            QCOMPARE(label->font().pixelSize(), pixels);
            QVERIFY(label->font().bold());
            // The colour is read through foregroundRole(), the role the label is drawn with, so
            // the test does not depend on which role the about box uses for it. These are the
            // colours under the light palette; darkPalette() checks the same labels for contrast
            // instead.
            QCOMPARE(label->palette().color(label->foregroundRole()), purple);
        }
        for (const char* name : {"Label2", "Label4"}) {
            auto* link = about->findChild<QLabel*>(QLatin1String(name));
            QVERIFY(link->font().bold());
            QVERIFY(link->font().underline());
            QCOMPARE(link->palette().color(link->foregroundRole()), QColor(Qt::blue));
            QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
            QVERIFY(link->width() >= link->sizeHint().width());
        }
        QCOMPARE(about->findChild<QLabel*>(QStringLiteral("Label2"))->pos(), QPoint(77, 106));
        QCOMPARE(about->findChild<QLabel*>(QStringLiteral("Label4"))->pos(), QPoint(80, 128));
    }

    void links()
    {
        Open();
        sealwick::AboutBox* about = window->About();
        auto* home = about->findChild<QLabel*>(QStringLiteral("Label2"));
        auto* mail = about->findChild<QLabel*>(QStringLiteral("Label4"));
        UrlCatcher catcher;
        // The scheme is taken from the label's own text, so the catcher is registered for whatever
        // kind of address stands there.
        const QString homeScheme = QUrl(home->text()).scheme();
        QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &catcher, "Open");
        QDesktopServices::setUrlHandler(homeScheme, &catcher, "Open");
        about->show();
        QVERIFY(QTest::qWaitForWindowExposed(about, StateCeilingMs));

        QTest::mouseClick(mail, Qt::LeftButton);
        QTest::mouseClick(home, Qt::LeftButton);
        // A press that leaves the label before the release is no click.
        QTest::mousePress(mail, Qt::LeftButton);
        // The point lies outside the label, above and to the left of it. The release still goes to
        // the label, which has to compare the position itself; counting two addresses below shows
        // that no third one was opened.
        QTest::mouseRelease(mail, Qt::LeftButton, {}, QPoint(-5, -5));

        // Handlers belong to the whole application and catcher ends with this function. They are
        // taken back before the first comparison, because a failing one returns at once and would
        // leave handlers that point to a dead object.
        QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
        QDesktopServices::unsetUrlHandler(homeScheme);
        about->hide();
        QCOMPARE(catcher.urls.size(), 2);
        // The subject, "sealwick 1.05" included, is the about box's own fixed text.
        QCOMPARE(catcher.urls.at(0).toString(),
                 QStringLiteral("mailto:") + mail->text() + QStringLiteral("?subject=Your Program sealwick 1.05"));
        QCOMPARE(catcher.urls.at(1).toString(), home->text());
    }

    void strengthBarAndEye()
    {
        Open();
        auto* bar = Find<QProgressBar>("PassphraseStrength");
        auto* pass = Find<QLineEdit>("CPassphraseBox");
        auto* again = Find<QLineEdit>("confirm");
        // Without a pass phrase there is nothing to rate, so the bar is without text.
        QCOMPARE(bar->format(), QString());
        QTest::keyClicks(pass, QStringLiteral("window pass"));
        QCOMPARE(bar->format(), QStringLiteral("cracked instantly on a graphics card"));
        // The tool tip gives a second estimate for a slower machine, so its span may be longer
        // than the bar's for the same pass phrase: instantly on a graphics card, in seconds on one
        // core.
        QVERIFY(bar->toolTip().contains(QStringLiteral("cracked in seconds on one processor core")));
        const int weak = bar->value();
        // The text is set from the program this time and not typed, and the bar has to follow that
        // as well.
        pass->setText(QStringLiteral("Quartz lantern 91 velvet orbit"));
        QCOMPARE(bar->format(), QStringLiteral("cracked in centuries on a graphics card"));
        QVERIFY(bar->value() > weak);

        // The eye shows both boxes' texts and hides them again.
        auto* eye = window->findChild<QAction*>(QStringLiteral("ShowPassphrase"));
        QVERIFY(eye != nullptr);
        QCOMPARE(pass->echoMode(), QLineEdit::Password);
        eye->trigger();
        QCOMPARE(pass->echoMode(), QLineEdit::Normal);
        QCOMPARE(again->echoMode(), QLineEdit::Normal);
        eye->trigger();
        QCOMPARE(pass->echoMode(), QLineEdit::Password);
        QCOMPARE(again->echoMode(), QLineEdit::Password);

        QVERIFY(Find<QLabel>("Key_size")->toolTip().contains(QStringLiteral("160-bit SHA-1")));
        QCOMPARE(Find<QLabel>("Key_size")->text(), QStringLiteral("448 Bit Key size"));
    }

    // Encrypting with a weak pass phrase asks first; No, the default, writes nothing.
    void weakPassphraseAsks()
    {
        const QString plain = dir->filePath(QStringLiteral("p.txt"));
        WriteFile(plain, "text");
        ModalWatcher watcher;
        Open();
        QTest::keyClicks(Find<QLineEdit>("CInFileBox"), plain);
        QTest::keyClicks(Find<QLineEdit>("CPassphraseBox"), QStringLiteral("password"));
        QTest::keyClicks(Find<QLineEdit>("confirm"), QStringLiteral("password"));
        QTest::mouseClick(Find<QPushButton>("Encrypt"), Qt::LeftButton);
        // No answer has been set, so the watcher gives its default, which is No. The missing
        // output shows that the question comes before anything is written.
        CompareBoxes(watcher.boxes, QStringLiteral("Confirm"), QMessageBox::Question,
                     QStringLiteral("This pass phrase would be cracked instantly on a graphics card. "
                                    "Encrypt with it anyway?"));
        QVERIFY(!QFileInfo::exists(plain + QStringLiteral(".DPc")));

        watcher.boxes.clear();
        // The same click with Yes goes on to encrypt. Question and result are two boxes, and the
        // result is the last.
        watcher.questionAnswer = QMessageBox::Yes;
        QTest::mouseClick(Find<QPushButton>("Encrypt"), Qt::LeftButton);
        QCOMPARE(watcher.boxes.size(), size_t{2});
        QCOMPARE(watcher.boxes.back().text, QStringLiteral("File encrypted"));
        QVERIFY(QFileInfo::exists(plain + QStringLiteral(".DPc")));
    }

    // A person typing an encrypted file's name letter by letter, or pasting it over an earlier name,
    // gets its plain name in the out box and Decrypt writes the plain text there; an out name ending
    // in .DPc is asked about first, and No (the default) writes nothing.
    void encryptedNameTypedOrPasted()
    {
        const QString pass = QStringLiteral("Tr0ub4dor & 3");
        const QByteArray content("the plain text");
        const QString plain = dir->filePath(QStringLiteral("tw.bin"));
        const QString encrypted = plain + QStringLiteral(".DPc");
        WriteFile(plain, content);
        // The encrypted file is made without the window and with a cipher that need not be the
        // selected one, so the window starts with no knowledge of it. The source is then removed:
        // if it is there again later, Decrypt has written it, and no question about replacing it
        // comes up.
        const auto twofish = sealwick::FindAlgorithm("Twofish")->create();
        QCOMPARE(sealwick::EncryptFile(QFile::encodeName(plain).toStdString(),
                                       QFile::encodeName(encrypted).toStdString(), pass.toStdString(), *twofish,
                                       sealwick::OutputRules{}),
                 sealwick::FileCryptResult::frDone);
        QVERIFY(QFile::remove(plain));

        ModalWatcher watcher;
        Open();
        auto* in = Find<QLineEdit>("CInFileBox");
        auto* out = Find<QLineEdit>("COutFileBox");
        // While the name is being typed it passes through "tw.bin.DP", for which an out name of
        // "tw.bin.DP.DPc" is proposed. The last letter has to turn that into "tw.bin". The name
        // chopped by one letter below is that intermediate proposal, which must not exist as a
        // file.
        QTest::keyClicks(in, encrypted);
        QCOMPARE(out->text(), plain);
        QTest::keyClicks(Find<QLineEdit>("CPassphraseBox"), pass);
        QTest::keyClicks(Find<QLineEdit>("confirm"), pass);
        QTest::mouseClick(Find<QPushButton>("Decrypt"), Qt::LeftButton);
        // The last box is read instead of the only one, because a box naming the cipher may come
        // before the result.
        QCOMPARE(watcher.boxes.back().text, QStringLiteral("File decrypted"));
        QCOMPARE(ReadFile(plain), content);
        QVERIFY(!QFileInfo::exists(encrypted.chopped(1) + QStringLiteral(".DPc")));

        // Pasted over the name of a plain file, whose out name was proposed with .DPc.
        QVERIFY(QFile::remove(plain));
        in->selectAll();
        QTest::keyClicks(in, dir->filePath(QStringLiteral("report.txt")));
        QCOMPARE(out->text(), dir->filePath(QStringLiteral("report.txt.DPc")));
        QApplication::clipboard()->setText(encrypted);
        in->selectAll();
        QTest::keyClick(in, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(in->text(), encrypted);
        QCOMPARE(out->text(), plain);

        // An out name the user typed stays, and one ending in .DPc is asked about.
        const QString copy = dir->filePath(QStringLiteral("copy.DPc"));
        QVERIFY(QFile::copy(encrypted, copy));
        // From here the out name is the user's own, and pasting another in name must not replace
        // it. The lower-case .dpc has to bring up the question just as .DPc would.
        out->selectAll();
        QTest::keyClicks(out, dir->filePath(QStringLiteral("mine.dpc")));
        QApplication::clipboard()->setText(copy);
        in->selectAll();
        QTest::keyClick(in, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(in->text(), copy);
        QCOMPARE(out->text(), dir->filePath(QStringLiteral("mine.dpc")));
        watcher.boxes.clear();
        QTest::mouseClick(Find<QPushButton>("Decrypt"), Qt::LeftButton);
        CompareBoxes(watcher.boxes, QStringLiteral("Confirm"), QMessageBox::Question,
                     QStringLiteral("\"%1\" ends in .DPc, the mark of an encrypted file, but Decrypt writes the plain "
                                    "text. Write it under this name anyway?")
                         .arg(dir->filePath(QStringLiteral("mine.dpc"))));
        // The question was answered with No by default, so mine.dpc must be missing. tw.bin was
        // removed above and has not been written again.
        QCOMPARE(QDir(dir->path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{QStringLiteral("copy.DPc"), QStringLiteral("tw.bin.DPc")}));
    }

    void questionDefaultsToNo()
    {
        Open();
        bool answer = true;
        // ConfirmBox() does not return until it is answered, so the answer has to be scheduled
        // beforehand; the timer fires in the box's own event loop. No ModalWatcher is used, since
        // the point is what the Return key does with the box's default button.
        QTimer::singleShot(0, window.get(), [] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box != nullptr);
            QCOMPARE(box->defaultButton(), box->button(QMessageBox::No));
            QTest::keyClick(box, Qt::Key_Return);
        });
        answer = window->ConfirmBox(QStringLiteral("Sure?"));
        QVERIFY(!answer);
    }

    void screenshots()
    {
        Open();
        Find<QLineEdit>("CInFileBox")->setText(QStringLiteral("/home/user/report.doc"));
        Find<QLineEdit>("CPassphraseBox")->setText(QStringLiteral("secret"));
        Find<QLineEdit>("confirm")->setText(QStringLiteral("secret"));
        // The build gives the folder as a string literal. Just the saving is checked; whether the
        // picture looks right is left to the person who opens it.
        QVERIFY(window->grab().save(QStringLiteral(SCREENSHOT_DIR "/main_window.png")));
        Find<QLineEdit>("CPassphraseBox")->setText(QStringLiteral("Quartz lantern 91 velvet orbit"));
        QVERIFY(window->findChild<QAction*>(QStringLiteral("ShowPassphrase")) != nullptr);
        window->findChild<QAction*>(QStringLiteral("ShowPassphrase"))->trigger();
        QVERIFY(window->grab().save(QStringLiteral(SCREENSHOT_DIR "/main_window_strong.png")));
        // The eye reached with Tab wears its focus frame.
        Find<QLineEdit>("CPassphraseBox")->setFocus(Qt::TabFocusReason);
        // The key press goes through the real tab chain from the pass-phrase box, where the eye is
        // the next stop, so the frame is drawn as for a keyboard user.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_VERIFY_WITH_TIMEOUT(Find<QToolButton>("ShowPassphraseBtn")->hasFocus(), StateCeilingMs);
        QVERIFY(window->grab().save(QStringLiteral(SCREENSHOT_DIR "/main_window_eye_focus.png")));
        sealwick::AboutBox* about = window->About();
        about->show();
        QVERIFY(QTest::qWaitForWindowExposed(about, StateCeilingMs));
        QVERIFY(about->grab().save(QStringLiteral(SCREENSHOT_DIR "/about_box.png")));
        about->hide();
    }

    // A dark desktop: every text of the about box stays readable, and both windows are saved for a
    // look by eye.
    void darkPalette()
    {
        const QPalette light = QApplication::palette();
        // The application's palette is changed before the window is built and stays in force until
        // it is put back below. Results are kept in variables until then, because a check that
        // fails in between would leave the later tests dark.
        QApplication::setPalette(DarkPalette());

        Open();
        Find<QLineEdit>("CInFileBox")->setText(QStringLiteral("/home/user/report.doc"));
        Find<QLineEdit>("CPassphraseBox")->setText(QStringLiteral("secret"));
        Find<QLineEdit>("confirm")->setText(QStringLiteral("secret"));
        const bool windowSaved = window->grab().save(QStringLiteral(SCREENSHOT_DIR "/main_window_dark.png"));
        sealwick::AboutBox* about = window->About();
        about->show();
        QVERIFY(QTest::qWaitForWindowExposed(about, StateCeilingMs));
        const bool aboutSaved = about->grab().save(QStringLiteral(SCREENSHOT_DIR "/about_box_dark.png"));
        // The background is the box's own role, whichever that is. The last line of the test
        // expects 0x35, the Button colour of DarkPalette(), and not the Window colour 0x2b.
        const QColor face = about->palette().color(about->backgroundRole());
        QStringList unreadable;
        for (const char* name : {"ProductName", "Version", "Label1", "Label2", "Label3", "Label4", "Copyright"}) {
            auto* label = about->findChild<QLabel*>(QLatin1String(name));
            // The colour the label is drawn in, whatever role that is.
            const double contrast = sealwick::Contrast(label->palette().color(label->foregroundRole()), face);
            if (contrast < 4.5) {
                unreadable.append(QStringLiteral("%1 %2:1").arg(QLatin1String(name)).arg(contrast, 0, 'f', 1));
            }
        }
        about->hide();
        window.reset();
        QApplication::setPalette(light);
        QVERIFY(windowSaved);
        QVERIFY(aboutSaved);
        QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join(QStringLiteral(", "))));
        QCOMPARE(face, QColor(0x35, 0x35, 0x35));
    }

    // The shipped German file, installed where an installed sealwick finds it, chosen by LANG.
    void germanWindow()
    {
        const QString bin = dir->filePath(QStringLiteral("bin"));
        // The installed folder is given relative to the folder of the program, so the path is
        // built from bin. cleanPath() resolves any step upwards in it before the folder is
        // created.
        const QString translations = QDir::cleanPath(bin + QStringLiteral("/" SEALWICK_INSTALLED_LANG_DIR));
        QVERIFY(QDir().mkpath(bin) && QDir().mkpath(translations));
        QVERIFY(
            QFile::copy(QStringLiteral(SEALWICK_LANG_SOURCE_DIR "/de.cfg"), translations + QStringLiteral("/de.cfg")));
        sealwick::SetProgramFolder(bin);
        // The variable belongs to the whole process and is read for the window built next, so it
        // is set before Open() and put back to "C" before the first comparison can end the test.
        // No Language.cfg is written here, which leaves the choice to LANG.
        qputenv("LANG", "de_DE.UTF-8");
        ModalWatcher watcher;
        Open();
        const QString label = Find<QLabel>("CInFileLbl")->text();
        const QString encrypt = Find<QPushButton>("Encrypt")->text();
        const QString keySize = Find<QLabel>("Key_size")->text();
        const QString spoken =
            QAccessible::queryAccessibleInterface(Find<QLineEdit>("confirm"))->text(QAccessible::Name);
        const bool saved = window->grab().save(QStringLiteral(SCREENSHOT_DIR "/main_window_de.png"));
        // The empty pass-phrase box makes this click end in a message, which shows that boxes
        // opened later speak German too, and not just the captions.
        QTest::mouseClick(Find<QPushButton>("Encrypt"), Qt::LeftButton);
        qputenv("LANG", "C");

        QCOMPARE(label, QStringLiteral("&Eingabedatei"));
        QCOMPARE(encrypt, QStringLiteral("&Verschlüsseln"));
        QCOMPARE(keySize, QStringLiteral("Schlüssellänge 448 Bit"));
        QCOMPARE(spoken, QStringLiteral("Bestätigen"));
        QVERIFY(saved);
        CompareBoxes(watcher.boxes, Information, QMessageBox::Information,
                     QStringLiteral("Bitte geben Sie ein Passwort ein."));
    }

private:
    // A drag of the files that enters the box and ends there.
    static void DropFiles(QWidget* target, const QList<QUrl>& urls)
    {
        // The box gets an enter event before the drop, as in a real drag, because the window
        // prepares itself on entering. Both events refer to the one object on the stack, so it has
        // to outlive them.
        QMimeData files;
        files.setUrls(urls);
        const QPoint inside = target->rect().center();
        QDragEnterEvent enter(inside, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent drop(inside, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        QVERIFY(drop.isAccepted());
    }

    // A box that comes up while the window is being built has to be answered by a watcher created
    // before this call. Keyboard focus and shortcuts need an active window, so the call waits
    // until it is one. A failed wait is recorded but leaves only this helper, and the test goes
    // on.
    void Open(const QStringList& arguments = {})
    {
        window = std::make_unique<MainFrm>(arguments);
        window->show();
        QApplication::setActiveWindow(window.get());
        QVERIFY(QTest::qWaitForWindowActive(window.get(), StateCeilingMs));
    }

    // Class and name both have to match. A missing widget ends the whole test program through
    // qFatal(), so callers use the result without a check; tests that want an ordinary failure
    // call findChild() themselves. The pointer is good until the window is reset or opened anew.
    template <class W>
    W* Find(const char* name) const
    {
        W* widget = window->findChild<W*>(QLatin1String(name));
        if (widget == nullptr) {
            qFatal("no widget %s", name);
        }
        return widget;
    }

    // The folder is declared before the window, so the window is destroyed first even where
    // cleanup() has not done it.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<MainFrm> window;
};

// The macro writes a main() that creates the QApplication the widgets need and runs the slots of
// the class. The .moc file below is required because classes with Q_OBJECT are defined in this
// source file and not in a header.
QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
