#include "stub_forms.h"

#include "file_io.h"
#include "stub_icon.h"
#include "stub_texts.h"
#include "terminal.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Native_File_Chooser.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Progress.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Secret_Input.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>

// SEALWICK_SFX_HOMEPAGE, SEALWICK_SFX_MAIL and SEALWICK_SFX_CREDIT are settings of the build
// (stub/CMakeLists.txt).

extern char** environ;

namespace sealwick::stub {

namespace {

// The windows' client areas and the about window's place; the controls sit at fixed pixel places
// inside them. Below the main window's buttons one more row says what the program carries and,
// during a restore, shows its progress and a Cancel button.
constexpr int MainWidth = 327;
constexpr int MainHeight = 146;
constexpr int StatusTop = 114;
constexpr int AboutWidth = 261;
constexpr int AboutHeight = 151;
constexpr int AboutLeft = 407;
constexpr int AboutTop = 288;

constexpr int SmallFont = 10;
constexpr int EditHeight = 22;
constexpr int ButtonWidth = 64;
constexpr int ButtonHeight = 22;

// The program's own file, whatever name or link it was started by.
constexpr const char* OwnProgram = "/proc/self/exe";

// Hands an address to the desktop's opener. The address goes in as one argument, never through a
// shell; when nothing can open it, nothing is shown.
void OpenWithDesktop(const std::string& address)
{
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The stub ignores SIGCHLD so its opener never lingers as a zombie; the opener itself must
    // start with the default, or its own waits for children fail.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    std::string program = "xdg-open";
    std::string argument = address;
    char* const argv[] = {program.data(), argument.data(), nullptr};
    pid_t child = 0;
    posix_spawnp(&child, program.c_str(), nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
}

// A flat push button whose caption moves one pixel right and down while it is held.
class BitButton : public Fl_Button {
public:
    BitButton(int x, int y, const char* caption, int fontSize) : Fl_Button(x, y, 0, 0, caption)
    {
        labelsize(fontSize);
        int w = 0;
        int h = 0;
        fl_font(labelfont(), fontSize);
        fl_measure(caption, w, h, 0);
        size(w + 16, std::max(h + 4, ButtonHeight));
    }

protected:
    void draw() override
    {
        const int shift = value() != 0 ? 1 : 0;
        draw_box(value() != 0 ? (down_box() != FL_NO_BOX ? down_box() : fl_down(box())) : box(), color());
        draw_label(x() + shift, y() + shift, w(), h());
        if (Fl::focus() == this) {
            draw_focus();
        }
    }
};

// A label drawn as plain text. FLTK reads "@" in a label as the start of a symbol name, so an
// address like "sealwick@example.org" would lose everything after the "@".
class TextLabel : public Fl_Box {
public:
    TextLabel(int x, int y, int w, int h, const char* text) : Fl_Box(x, y, w, h, text)
    {
        align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
    }

    // Shrinks or grows the width to the text's.
    void FitWidth()
    {
        int textWidth = 0;
        int textHeight = 0;
        fl_font(labelfont(), labelsize());
        fl_measure(label(), textWidth, textHeight, 0);
        size(textWidth, h());
    }

protected:
    void draw() override
    {
        draw_box();
        fl_font(labelfont(), labelsize());
        fl_color(labelcolor());
        fl_draw(label(), x(), y(), w(), h(), align(), nullptr, 0);
    }
};

// A blue, underlined label that does something when clicked.
class LinkLabel : public TextLabel {
public:
    LinkLabel(int x, int y, int w, int h, const char* text) : TextLabel(x, y, w, h, text)
    {
        labelcolor(fl_rgb_color(0, 0, 255));
        labelsize(SmallFont);
    }

protected:
    int handle(int event) override
    {
        switch (event) {
        case FL_ENTER:
            window()->cursor(FL_CURSOR_HAND);
            return 1;
        case FL_LEAVE:
            window()->cursor(FL_CURSOR_DEFAULT);
            return 1;
        case FL_PUSH:
            return 1;
        case FL_RELEASE:
            if (Fl::event_inside(this) != 0) {
                do_callback();
            }
            return 1;
        default:
            return TextLabel::handle(event);
        }
    }

    void draw() override
    {
        TextLabel::draw();
        const int textWidth = std::min(static_cast<int>(fl_width(label())), w());
        const int baseline = y() + (h() + fl_height()) / 2 - fl_descent() + 1;
        fl_line(x(), baseline, x() + textWidth - 1, baseline);
    }
};

// fl_alert and fl_message draw their text as a label: "@" has to be doubled to stay itself (a path
// or an address in an error message).
std::string EscapeSymbols(std::string_view text)
{
    std::string escaped;
    for (const char c : text) {
        escaped += c;
        if (c == '@') {
            escaped += '@';
        }
    }
    return escaped;
}

// fl_alert and its kind put their box in the middle of the screen: it is moved over the middle of
// the window it is about as soon as it is up (kept on that window's screen). FLTK already makes it
// transient for the program's window, so a window manager keeps it above that one.
class BoxOverWindow {
public:
    explicit BoxOverWindow(const Fl_Window& window) : owner(window), box(fl_message_icon()->window())
    {
        Fl::add_check(Place, this);
    }
    BoxOverWindow(const BoxOverWindow&) = delete;
    BoxOverWindow& operator=(const BoxOverWindow&) = delete;
    ~BoxOverWindow() { Fl::remove_check(Place, this); }

private:
    static void Place(void* data)
    {
        auto* self = static_cast<BoxOverWindow*>(data);
        Fl_Window* box = self->box;
        if (box == nullptr || box->shown() == 0) {
            return;
        }
        Fl::remove_check(Place, data);
        const Fl_Window& owner = self->owner;
        int sx = 0;
        int sy = 0;
        int sw = 0;
        int sh = 0;
        Fl::screen_work_area(sx, sy, sw, sh, owner.x() + owner.w() / 2, owner.y() + owner.h() / 2);
        const int x = std::clamp(owner.x() + (owner.w() - box->w()) / 2, sx, std::max(sx, sx + sw - box->w()));
        const int y = std::clamp(owner.y() + (owner.h() - box->h()) / 2, sy, std::max(sy, sy + sh - box->h()));
        box->position(x, y);
    }

    const Fl_Window& owner;
    Fl_Window* box;
};

// Shows one of FLTK's message boxes (show calls fl_alert, fl_message or fl_choice) over the window.
template <typename Show>
auto OverWindow(const Fl_Window& window, Show show)
{
    const BoxOverWindow placing(window);
    return show();
}

class StubAboutForm : public Fl_Double_Window {
public:
    StubAboutForm() : Fl_Double_Window(AboutLeft, AboutTop, AboutWidth, AboutHeight, texts::AboutTitle)
    {
        MailLink = new LinkLabel(40, 94, 153, 17, SEALWICK_SFX_MAIL);
        MailLink->callback(OpenMail, this);
        auto* credit = new TextLabel(40, 32, 0, 17, SEALWICK_SFX_CREDIT);
        credit->FitWidth();
        HomeLink = new LinkLabel(40, 64, 145, 17, SEALWICK_SFX_HOMEPAGE);
        HomeLink->callback(OpenHome, this);
        AboutCloseButton = new BitButton(104, 128, texts::Close, FL_NORMAL_SIZE);
        AboutCloseButton->callback(EndAbout, this);
        end();
        set_modal();
    }

    // Shows the window modally; its modal result is 1 when it was ended by its Close button.
    int ShowModal()
    {
        show();
        while (shown()) {
            Fl::wait();
        }
        return modalResult;
    }

private:
    static void OpenMail(Fl_Widget* /*widget*/, void* data)
    {
        OpenWithDesktop(MailLinkAddress(static_cast<StubAboutForm*>(data)->MailLink->label()));
    }
    static void OpenHome(Fl_Widget* /*widget*/, void* data)
    {
        OpenWithDesktop(static_cast<StubAboutForm*>(data)->HomeLink->label());
    }
    static void EndAbout(Fl_Widget* /*widget*/, void* data)
    {
        auto* form = static_cast<StubAboutForm*>(data);
        form->modalResult = 1;
        form->hide();
    }

    LinkLabel* MailLink;
    LinkLabel* HomeLink;
    BitButton* AboutCloseButton;
    int modalResult = 0;
};

class StubMainForm : public Fl_Double_Window {
public:
    explicit StubMainForm(const StubBuild& stubBuild)
        : Fl_Double_Window(365, 305, MainWidth, MainHeight, stubBuild.caption.data()), build(stubBuild)
    {
        auto* passwordLabel = new TextLabel(16, 48, 49, 17, texts::PasswordLabel);
        passwordLabel->labelsize(SmallFont);
        auto* pathLabel = new TextLabel(24, 8, 0, 17, texts::DecryptPath);
        pathLabel->labelsize(SmallFont);
        pathLabel->FitWidth();

        // The window background colour of a desktop's palette is the one of its edit fields (white on
        // most), which FLTK calls background2; the tool's fields have it too.
        PathBox = new Fl_Output(24, 24, 273, EditHeight);
        PathBox->color(FL_BACKGROUND2_COLOR);
        PathBox->textsize(SmallFont);
        PathBox->value(terminal::OwnFolder().c_str());
        BrowseButton = new BitButton(296, 24, texts::Browse, FL_NORMAL_SIZE);
        BrowseButton->callback(Browse, this);
        PassBox = new Fl_Secret_Input(72, 48, 225, EditHeight);
        PassBox->color(FL_BACKGROUND2_COLOR);
        PassBox->textsize(SmallFont);
        // Enter in the box decrypts, as the Decrypt button does. (Ctrl+A selects all of it: FLTK's own.)
        PassBox->when(FL_WHEN_ENTER_KEY_ALWAYS);
        PassBox->callback(Decrypt, this);
        DecryptButton = new Fl_Button(24, 80, ButtonWidth, ButtonHeight, texts::Decrypt);
        DecryptButton->labelsize(SmallFont);
        DecryptButton->callback(Decrypt, this);
        AboutButton = new Fl_Button(120, 80, ButtonWidth, ButtonHeight, texts::About);
        AboutButton->labelsize(SmallFont);
        AboutButton->callback(ShowAbout, this);
        CloseButton = new BitButton(224, 80, texts::Close, SmallFont);
        CloseButton->callback(Close, this);

        statusText = CarriedStatus(build, OwnProgram);
        StatusLabel = new TextLabel(24, StatusTop, 273, EditHeight, statusText.c_str());
        StatusLabel->labelsize(SmallFont);
        ProgressBar = new Fl_Progress(24, StatusTop, 192, EditHeight);
        ProgressBar->labelsize(SmallFont);
        ProgressBar->selection_color(fl_rgb_color(0x8C, 0xBE, 0xF2));
        ProgressBar->minimum(0);
        ProgressBar->maximum(1);
        ProgressBar->hide();
        CancelButton = new BitButton(224, StatusTop, texts::Cancel, SmallFont);
        CancelButton->callback(Cancel, this);
        CancelButton->hide();
        end();
        callback(Close, this);

        // Fixed size: no maximize button.
        size_range(MainWidth, MainHeight, MainWidth, MainHeight);
        int sx = 0;
        int sy = 0;
        int sw = 0;
        int sh = 0;
        Fl::screen_work_area(sx, sy, sw, sh);
        position(sx + (sw - MainWidth) / 2, sy + (sh - MainHeight) / 2);
    }

    [[nodiscard]] bool Restored() const noexcept { return restored; }
    void FocusPassBox() { PassBox->take_focus(); }

private:
    static void Browse(Fl_Widget* /*widget*/, void* data)
    {
        auto* form = static_cast<StubMainForm*>(data);
        Fl_Native_File_Chooser FolderDialog(Fl_Native_File_Chooser::BROWSE_DIRECTORY);
        FolderDialog.title("");
        FolderDialog.directory(form->PathBox->value());
        if (FolderDialog.show() != 0 || FolderDialog.filename() == nullptr) {
            return;
        }
        std::string picked = FolderDialog.filename();
        while (picked.size() > 1 && picked.back() == '/') {
            picked.pop_back();
        }
        form->PathBox->value(picked.c_str());
    }

    static void Decrypt(Fl_Widget* /*widget*/, void* data) { static_cast<StubMainForm*>(data)->RunDecrypt(); }

    static void ShowAbout(Fl_Widget* /*widget*/, void* /*data*/)
    {
        // Made anew for every showing and gone afterwards.
        const auto about = std::make_unique<StubAboutForm>();
        (void)about->ShowModal();
    }

    // The Close button, and closing the window (Escape, the window manager). During a restore,
    // Escape cancels it like the Cancel button; closing cancels it and closes once it has ended.
    static void Close(Fl_Widget* /*widget*/, void* data)
    {
        auto* form = static_cast<StubMainForm*>(data);
        if (form->running == nullptr) {
            form->hide();
            return;
        }
        if (Fl::event() != FL_SHORTCUT || Fl::event_key() != FL_Escape) {
            form->closeAfterRun = true;
        }
        Cancel(form, form);
    }

    static void Cancel(Fl_Widget* /*widget*/, void* data)
    {
        auto* form = static_cast<StubMainForm*>(data);
        if (form->running != nullptr) {
            form->running->Cancel();
            form->CancelButton->deactivate();
        }
    }

    enum class Replacing : uint8_t { rpNothingThere, rpAllowed, rpDeclined };

    // Asks before an entry of the restored name is replaced. No is the first button, so Escape and
    // closing the question answer No; Enter chooses nothing (no button is the return button).
    [[nodiscard]] Replacing AskReplace() const
    {
        SfxPayload payload;
        if (InspectSfx(OwnProgram, build.payloadOffset, payload) != SfxExtractResult::sxDone) {
            return Replacing::rpNothingThere; // the extraction itself says what is wrong
        }
        if (!RestoredNameTaken(PathBox->value(), payload.restoredName)) {
            return Replacing::rpNothingThere;
        }
        const std::string question = texts::Filled(texts::ReplaceQuestion, EscapeSymbols(payload.restoredName));
        return OverWindow(*this,
                          [&question] { return fl_choice("%s", texts::No, nullptr, texts::Yes, question.c_str()); }) ==
                       2
                   ? Replacing::rpAllowed
                   : Replacing::rpDeclined;
    }

    // While a restore runs only Cancel (and closing, which cancels) answers; the status row shows
    // the progress instead of what the program carries.
    void ShowRunning(bool busy)
    {
        Fl_Widget* const controls[] = {BrowseButton, PassBox, DecryptButton, AboutButton, CloseButton};
        for (Fl_Widget* control : controls) {
            if (busy) {
                control->deactivate();
            } else {
                control->activate();
            }
        }
        if (busy) {
            StatusLabel->label(statusText.c_str()); // no longer what an earlier cancel said
            StatusLabel->hide();
            ProgressBar->value(0);
            ProgressBar->show();
            CancelButton->activate();
            CancelButton->show();
            cursor(FL_CURSOR_WAIT);
        } else {
            ProgressBar->hide();
            CancelButton->hide();
            StatusLabel->show();
            cursor(FL_CURSOR_DEFAULT);
        }
    }

    void ShowProgress(uint64_t done, uint64_t total)
    {
        const double part = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 0.0;
        std::snprintf(progressText, sizeof progressText, "%.0f%%", 100.0 * part);
        ProgressBar->value(static_cast<float>(part));
        ProgressBar->label(progressText);
    }

    // Decrypts on a thread of its own while this one keeps the window alive: it draws the progress
    // and takes the Cancel click. The result comes back here.
    SfxExtractResult RunRestore(Secret passphrase, bool replace)
    {
        RestoreTask task(build, OwnProgram, PathBox->value(), std::move(passphrase), replace, [] { Fl::awake(); });
        running = &task;
        ShowRunning(true);
        ShowProgress(0, 0);
        while (!task.Finished()) {
            Fl::wait(0.5);
            ShowProgress(task.Done(), task.Total());
        }
        task.Wait();
        running = nullptr;
        ShowRunning(false);
        if (!task.Failure().empty()) {
            throw std::runtime_error(task.Failure());
        }
        return task.Result();
    }

    void RunDecrypt()
    {
        Secret passphrase(PassBox->value());
        SfxExtractResult result = SfxExtractResult::sxNoPassword;
        if (!passphrase.Empty()) {
            try {
                // A wrong pass phrase is said at once, before any question about replacing.
                result = CheckPassphrase(build, OwnProgram, passphrase.View());
                const Replacing replacing =
                    result == SfxExtractResult::sxDone ? AskReplace() : Replacing::rpNothingThere;
                if (replacing == Replacing::rpDeclined) {
                    return;
                }
                if (result == SfxExtractResult::sxDone) {
                    // Without leave to replace, an entry that appeared since the question is kept too.
                    result = RunRestore(std::move(passphrase), replacing == Replacing::rpAllowed);
                }
            } catch (const std::exception& e) {
                const std::string text = EscapeSymbols(e.what());
                OverWindow(*this, [&text] { fl_alert("%s", text.c_str()); });
                return;
            }
        }
        if (result == SfxExtractResult::sxCancelled) {
            // Asked for, so no box: the row says it, and the window stays for another try.
            cancelledText = texts::Cancelled;
            StatusLabel->label(cancelledText.c_str());
            if (closeAfterRun) {
                hide();
            }
            return;
        }
        closeAfterRun = false;
        const std::string text(ResultText(result));
        if (IsFailure(result)) {
            OverWindow(*this, [&text] { fl_alert("%s", text.c_str()); });
            // Ready for the next try: a wrong pass phrase is not typed over, and closing the box gave
            // the focus back to the button that was clicked.
            if (result == SfxExtractResult::sxIncorrectPass) {
                PassBox->value("");
            }
            PassBox->take_focus();
            return;
        }
        OverWindow(*this, [&text] { fl_message("%s", text.c_str()); });
        restored = true;
        hide();
    }

    const StubBuild& build;
    Fl_Output* PathBox;
    BitButton* BrowseButton;
    Fl_Secret_Input* PassBox;
    Fl_Button* DecryptButton;
    Fl_Button* AboutButton;
    BitButton* CloseButton;
    TextLabel* StatusLabel;
    Fl_Progress* ProgressBar;
    BitButton* CancelButton;
    std::string statusText;
    std::string cancelledText;
    char progressText[16] = {};
    RestoreTask* running = nullptr;
    bool closeAfterRun = false;
    bool restored = false;
};

} // namespace

int RunStubWindows(const StubBuild& build, std::string_view programName)
{
    // A window closed by the session or killed leaves nothing of a restore in progress behind.
    const terminal::TerminationGuard ending(programName);
    std::signal(SIGCHLD, SIG_IGN);
    // The restore runs on a thread of its own, which wakes this one through FLTK.
    Fl::lock();
    Fl_Window::default_xclass("tallowbox");
    fl_message_title_default(texts::MessageTitle);
    // Not under the mouse: BoxOverWindow puts each box over the window.
    fl_message_hotspot(0);
    // The tool's icon on every window (the title bar, the task bar, Alt+Tab).
    const Fl_RGB_Image icon(StubIconPixels, StubIconSize, StubIconSize, 4);
    Fl_Window::default_icon(&icon);
    // A current desktop's look rather than FLTK's 1990s one: gtk+ boxes and a light background.
    // The text is the desktop's sans-serif font, which fontconfig chooses.
    Fl::scheme("gtk+");
    Fl::background(0xEF, 0xEF, 0xEF);
    Fl::background2(0xFF, 0xFF, 0xFF);

    StubMainForm form(build);
    form.show();
    form.FocusPassBox();
    Fl::run();
    return form.Restored() ? ExitOk : ExitFailure;
}

} // namespace sealwick::stub
