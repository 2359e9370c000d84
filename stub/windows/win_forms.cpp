#include "win_forms.h"

#include "passphrase.h"
#include "sfx.h"
#include "stub_texts.h"
#include "win_files.h"
#include "win_resources.h"

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <exception>
#include <initializer_list>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

namespace sealwick::stub {

namespace {

using win::Narrow;
using win::Widen;

constexpr wchar_t MainClass[] = L"tallowbox";
constexpr wchar_t AboutClass[] = L"tallowboxAbout";

enum ControlId : int {
    idPathBox = 100,
    idBrowse,
    idPassBox,
    idDecrypt = IDOK, // Enter in the pass-phrase box decrypts
    idAbout = 110,
    idClose,
    idMail,
    idHome,
    idAboutClose,
    idStatus,
    idProgress,
    idPercent,
    idCancel = IDCANCEL, // Escape during a restore cancels it
};

// Posted by a restore's thread when its progress has moved and when it has ended.
constexpr UINT RestoreMoved = WM_APP + 1;

// The client area, as large as the Linux window's. Below the buttons one more row says what the
// program carries and, during a restore, shows its progress and a Cancel button.
constexpr int ClientWidth = 327;
constexpr int ClientHeight = 146;
constexpr int StatusTop = 114;

// The places and sizes below are for 96 dots per inch (100 %). The program tells Windows that it
// scales itself, per monitor (its manifest), so that it is drawn sharp rather than stretched.
constexpr UINT BaseDpi = 96;

// A function of user32 that older Windows lacks, or nullptr there.
template <typename Function>
Function User32Function(const char* name)
{
    // Through void(*)(), the one function type every other one may be cast from and to.
    return reinterpret_cast<Function>(
        reinterpret_cast<void (*)()>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), name)));
}

// The system's dots per inch, which SystemParametersInfo's metrics are measured in.
UINT SystemDpi()
{
    const HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : BaseDpi;
}

// The window's dots per inch: its monitor's on Windows 10, the system's before.
UINT DpiOf(HWND window)
{
    static const auto dpiForWindow = User32Function<UINT(WINAPI*)(HWND)>("GetDpiForWindow");
    const UINT dpi = dpiForWindow != nullptr && window != nullptr ? dpiForWindow(window) : 0;
    return dpi != 0 ? dpi : SystemDpi();
}

int Scaled(int length, UINT dpi)
{
    return ::MulDiv(length, static_cast<int>(dpi), static_cast<int>(BaseDpi));
}

// The outer size of a window whose client area is width × height at 96 dots per inch.
SIZE FrameFor(int width, int height, DWORD style, DWORD exStyle, UINT dpi)
{
    static const auto adjustForDpi =
        User32Function<BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT)>("AdjustWindowRectExForDpi");
    RECT frame{0, 0, Scaled(width, dpi), Scaled(height, dpi)};
    if (adjustForDpi != nullptr) {
        adjustForDpi(&frame, style, FALSE, exStyle, dpi);
    } else {
        ::AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    }
    return {frame.right - frame.left, frame.bottom - frame.top};
}

// The system's message font at the given dots per inch, plain or underlined (a link); made once
// for each.
HFONT UiFont(UINT dpi, bool link = false)
{
    static std::map<std::pair<UINT, bool>, HFONT> fonts;
    HFONT& font = fonts[{dpi, link}];
    if (font == nullptr) {
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof metrics;
        ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
        LOGFONTW logFont = metrics.lfMessageFont;
        logFont.lfHeight = ::MulDiv(logFont.lfHeight, static_cast<int>(dpi), static_cast<int>(SystemDpi()));
        logFont.lfUnderline = link ? TRUE : FALSE;
        font = ::CreateFontIndirectW(&logFont);
    }
    return font;
}

// A control placed in 96-dots-per-inch units, scaled to its window's.
HWND Control(HWND parent, const wchar_t* kind, const std::wstring& text, DWORD style, int x, int y, int w, int h,
             int id, bool link = false)
{
    const UINT dpi = DpiOf(parent);
    const HWND control =
        ::CreateWindowExW(0, kind, text.c_str(), WS_CHILD | WS_VISIBLE | style, Scaled(x, dpi), Scaled(y, dpi),
                          Scaled(w, dpi), Scaled(h, dpi), parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                          ::GetModuleHandleW(nullptr), nullptr);
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(UiFont(dpi, link)), TRUE);
    return control;
}

// WM_DPICHANGED: the window moved to a monitor of another scale (or the scale was changed). Every
// control keeps its place and size in 96-dots-per-inch units and gets the font of the new scale;
// the window takes the place Windows suggests.
void Rescale(HWND window, UINT fromDpi, UINT toDpi, const RECT& suggested)
{
    struct Change {
        HWND window;
        UINT from;
        UINT to;
    } change{window, fromDpi, toDpi};
    ::EnumChildWindows(
        window,
        [](HWND control, LPARAM data) -> BOOL {
            const auto& c = *reinterpret_cast<const Change*>(data);
            RECT place{};
            ::GetWindowRect(control, &place);
            ::MapWindowPoints(nullptr, c.window, reinterpret_cast<POINT*>(&place), 2);
            const auto rescaled = [&c](LONG length) {
                return ::MulDiv(static_cast<int>(length), static_cast<int>(c.to), static_cast<int>(c.from));
            };
            ::MoveWindow(control, rescaled(place.left), rescaled(place.top), rescaled(place.right - place.left),
                         rescaled(place.bottom - place.top), TRUE);
            const auto font = reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0));
            const bool link = font == UiFont(c.from, true);
            ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(UiFont(c.to, link)), TRUE);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&change));
    ::SetWindowPos(window, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                   suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Hands one message to its window, the dialog keys (Tab, Enter, Escape) to the dialog-like window
// first. Ctrl+A in an edit box is the themed edit control's own (common controls 6, the manifest).
void Dispatch(HWND dialog, MSG& message)
{
    if (!::IsDialogMessageW(dialog, &message)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

// MessageBox puts its box in the middle of the screen, not over the window it is about: moved over
// the owner's middle when it is activated, kept on the owner's monitor.
HWND boxOwner = nullptr;
HHOOK boxHook = nullptr;

LRESULT CALLBACK CentreOnOwner(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_ACTIVATE && boxHook != nullptr) {
        const HHOOK hook = boxHook;
        boxHook = nullptr;
        ::UnhookWindowsHookEx(hook);
        const auto box = reinterpret_cast<HWND>(wParam);
        RECT owner{};
        RECT own{};
        ::GetWindowRect(boxOwner, &owner);
        ::GetWindowRect(box, &own);
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        ::GetMonitorInfoW(::MonitorFromWindow(boxOwner, MONITOR_DEFAULTTONEAREST), &monitor);
        const RECT& area = monitor.rcWork;
        const LONG width = own.right - own.left;
        const LONG height = own.bottom - own.top;
        const LONG x = std::max(area.left, std::min((owner.left + owner.right - width) / 2, area.right - width));
        const LONG y = std::max(area.top, std::min((owner.top + owner.bottom - height) / 2, area.bottom - height));
        ::SetWindowPos(box, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

// A message box owned by the window and shown over it; returns the button chosen.
int Box(HWND owner, const std::wstring& text, UINT flags)
{
    boxOwner = owner;
    boxHook = ::SetWindowsHookExW(WH_CBT, CentreOnOwner, nullptr, ::GetCurrentThreadId());
    const int chosen = ::MessageBoxW(owner, text.c_str(), Widen(texts::MessageTitle).c_str(), flags);
    if (boxHook != nullptr) {
        ::UnhookWindowsHookEx(boxHook);
        boxHook = nullptr;
    }
    return chosen;
}

std::wstring TextOf(HWND control)
{
    std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<size_t>(::GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return text;
}

void Tell(HWND owner, std::string_view text, UINT icon)
{
    static_cast<void>(Box(owner, Widen(text), MB_OK | icon));
}

void OpenInShell(const std::wstring& target)
{
    // No browser or mail program: nothing to say.
    ::ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// The about window, made anew for every showing and destroyed afterwards.
class StubAboutForm {
public:
    static void ShowModal(HWND owner)
    {
        StubAboutForm form;
        const UINT dpi = DpiOf(owner);
        const HWND window =
            ::CreateWindowExW(WS_EX_DLGMODALFRAME, AboutClass, Widen(texts::AboutTitle).c_str(),
                              WS_POPUP | WS_CAPTION | WS_SYSMENU, Scaled(407, dpi), Scaled(288, dpi), Scaled(269, dpi),
                              Scaled(178, dpi), owner, nullptr, ::GetModuleHandleW(nullptr), &form);
        if (window == nullptr) {
            return;
        }
        ::EnableWindow(owner, FALSE);
        ::ShowWindow(window, SW_SHOW);
        MSG message;
        while (!form.done && ::GetMessageW(&message, nullptr, 0, 0) > 0) {
            Dispatch(window, message);
        }
        ::EnableWindow(owner, TRUE);
        ::DestroyWindow(window);
        ::SetActiveWindow(owner);
    }

    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_NCCREATE) {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* form = reinterpret_cast<StubAboutForm*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        switch (message) {
        case WM_CREATE:
            form->dpi = DpiOf(window);
            Control(window, L"STATIC", Widen(SEALWICK_SFX_MAIL), SS_NOTIFY, 40, 94, 153, 17, idMail, true);
            Control(window, L"STATIC", Widen(SEALWICK_SFX_CREDIT), 0, 40, 32, 200, 17, -1);
            Control(window, L"STATIC", Widen(SEALWICK_SFX_HOMEPAGE), SS_NOTIFY, 40, 64, 145, 17, idHome, true);
            Control(window, L"BUTTON", Widen(texts::Close), BS_PUSHBUTTON | WS_TABSTOP, 104, 128, 64, 22, idAboutClose);
            return 0;
        case WM_CTLCOLORSTATIC: {
            const int id = ::GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
            const auto dc = reinterpret_cast<HDC>(wParam);
            ::SetBkMode(dc, TRANSPARENT);
            ::SetTextColor(dc, id == idMail || id == idHome ? RGB(0, 0, 255) : ::GetSysColor(COLOR_WINDOWTEXT));
            return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
        }
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
            case idMail:
                OpenInShell(Widen(MailLinkAddress(SEALWICK_SFX_MAIL)));
                return 0;
            case idHome:
                OpenInShell(Widen(SEALWICK_SFX_HOMEPAGE));
                return 0;
            case idAboutClose:
            case IDCANCEL:
                form->done = true;
                return 0;
            default:
                break;
            }
            break;
        case WM_CLOSE:
            form->done = true;
            return 0;
        case WM_DPICHANGED:
            Rescale(window, form->dpi, HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
            form->dpi = HIWORD(wParam);
            return 0;
        default:
            break;
        }
        return ::DefWindowProcW(window, message, wParam, lParam);
    }

private:
    bool done = false;
    UINT dpi = BaseDpi;
};

class StubMainForm {
public:
    StubMainForm(const StubBuild& b, std::string program) : build(b), ownProgram(std::move(program)) {}

    // False when the window cannot be made (no desktop to show it on).
    [[nodiscard]] bool Create()
    {
        constexpr DWORD Style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
        // Made on the primary monitor, in the middle of it, at that monitor's scale.
        const SIZE frame = FrameFor(ClientWidth, ClientHeight, Style, 0, SystemDpi());
        const int x = (::GetSystemMetrics(SM_CXSCREEN) - frame.cx) / 2;
        const int y = (::GetSystemMetrics(SM_CYSCREEN) - frame.cy) / 2;
        window = ::CreateWindowExW(0, MainClass, Widen(build.caption).c_str(), Style, x, y, frame.cx, frame.cy, nullptr,
                                   nullptr, ::GetModuleHandleW(nullptr), this);
        return window != nullptr;
    }

    int Run()
    {
        ::ShowWindow(window, SW_SHOWNORMAL);
        ::SetFocus(passBox);
        MSG message;
        while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
            Dispatch(window, message);
        }
        return restored ? ExitOk : ExitFailure;
    }

    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_NCCREATE) {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* form = reinterpret_cast<StubMainForm*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        switch (message) {
        case WM_CREATE:
            form->dpi = DpiOf(window);
            form->MakeControls(window);
            return 0;
        case WM_DPICHANGED:
            Rescale(window, form->dpi, HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
            form->dpi = HIWORD(wParam);
            return 0;
        case WM_ACTIVATE:
            // As in a dialog, coming back to the window (Alt+Tab, a click on its frame) gives the focus
            // to the control that had it, not to the window itself.
            if (LOWORD(wParam) == WA_INACTIVE) {
                form->lastFocus = ::GetFocus();
            } else if (form->lastFocus != nullptr && ::IsChild(window, form->lastFocus) &&
                       ::IsWindowEnabled(form->lastFocus)) {
                ::SetFocus(form->lastFocus);
                return 0;
            }
            break;
        case WM_CTLCOLORSTATIC:
            // The read-only path box keeps the window background, like the pass-phrase box.
            if (reinterpret_cast<HWND>(lParam) == form->pathBox) {
                ::SetBkColor(reinterpret_cast<HDC>(wParam), ::GetSysColor(COLOR_WINDOW));
                return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_WINDOW));
            }
            break;
        case WM_COMMAND:
            if (HIWORD(wParam) == BN_CLICKED) {
                form->Command(LOWORD(wParam));
                return 0;
            }
            break;
        case RestoreMoved:
            form->ShowProgress();
            return 0;
        case WM_SETCURSOR:
            // Busy, but Cancel still answers.
            if (form != nullptr && form->running != nullptr) {
                ::SetCursor(::LoadCursorW(nullptr, IDC_APPSTARTING));
                return TRUE;
            }
            break;
        case WM_CLOSE:
            // Closing during a restore cancels it and closes once it has ended.
            if (form->running != nullptr) {
                form->closeAfterRun = true;
                form->CancelRestore();
                return 0;
            }
            ::DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            ::PostQuitMessage(0);
            return 0;
        default:
            break;
        }
        return ::DefWindowProcW(window, message, wParam, lParam);
    }

private:
    void MakeControls(HWND parent)
    {
        // Wide enough for "Password:" in the system's message font, up to the box.
        Control(parent, L"STATIC", Widen(texts::PasswordLabel), 0, 16, 48, 56, 17, -1);
        Control(parent, L"STATIC", Widen(texts::DecryptPath), 0, 24, 8, 120, 17, -1);
        pathBox = Control(parent, L"EDIT", Widen(terminal::OwnFolder()),
                          WS_BORDER | ES_READONLY | ES_AUTOHSCROLL | WS_TABSTOP, 24, 24, 273, 21, idPathBox);
        browseButton =
            Control(parent, L"BUTTON", Widen(texts::Browse), BS_PUSHBUTTON | WS_TABSTOP, 296, 24, 24, 21, idBrowse);
        passBox = Control(parent, L"EDIT", L"", WS_BORDER | ES_PASSWORD | ES_AUTOHSCROLL | WS_TABSTOP, 72, 48, 225, 21,
                          idPassBox);
        decryptButton =
            Control(parent, L"BUTTON", Widen(texts::Decrypt), BS_DEFPUSHBUTTON | WS_TABSTOP, 24, 80, 72, 24, idDecrypt);
        aboutButton =
            Control(parent, L"BUTTON", Widen(texts::About), BS_PUSHBUTTON | WS_TABSTOP, 120, 80, 72, 24, idAbout);
        closeButton =
            Control(parent, L"BUTTON", Widen(texts::Close), BS_PUSHBUTTON | WS_TABSTOP, 224, 80, 72, 24, idClose);

        // A name is shown as it is: no "&" underlines, and a long one loses its middle, not its size.
        statusText = Widen(CarriedStatus(build, ownProgram));
        statusLabel = Control(parent, L"STATIC", statusText, SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX | SS_PATHELLIPSIS,
                              24, StatusTop, 273, 22, idStatus);
        progressBar = Control(parent, PROGRESS_CLASSW, L"", PBS_SMOOTH, 24, StatusTop + 2, 152, 18, idProgress);
        ::SendMessageW(progressBar, PBM_SETRANGE32, 0, 1000);
        percentLabel = Control(parent, L"STATIC", L"", SS_RIGHT | SS_CENTERIMAGE, 176, StatusTop, 40, 22, idPercent);
        cancelButton = Control(parent, L"BUTTON", Widen(texts::Cancel), BS_PUSHBUTTON | WS_TABSTOP, 224, StatusTop - 1,
                               72, 24, idCancel);
        for (const HWND control : {progressBar, percentLabel, cancelButton}) {
            ::ShowWindow(control, SW_HIDE);
        }
    }

    void Command(int id)
    {
        if (running != nullptr) {
            // Only Cancel answers during a restore; Enter, which IsDialogMessage turns into the
            // Decrypt command even while that button is disabled, must not start a second one.
            if (id == idCancel) {
                CancelRestore();
            }
            return;
        }
        switch (id) {
        case idBrowse:
            Browse();
            break;
        case idDecrypt:
            RunDecrypt();
            break;
        case idAbout:
            StubAboutForm::ShowModal(window);
            break;
        case idClose:
            ::PostMessageW(window, WM_CLOSE, 0, 0);
            break;
        default:
            break;
        }
    }

    static int CALLBACK StartIn(HWND dialog, UINT message, LPARAM /*lParam*/, LPARAM data)
    {
        if (message == BFFM_INITIALIZED) {
            ::SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, data);
        }
        return 0;
    }

    void Browse()
    {
        const std::wstring start = TextOf(pathBox);
        BROWSEINFOW info{};
        info.hwndOwner = window;
        info.lpszTitle = L"";
        info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
        info.lpfn = StartIn;
        info.lParam = reinterpret_cast<LPARAM>(start.c_str());
        const ::ITEMIDLIST* picked = ::SHBrowseForFolderW(&info);
        if (picked == nullptr) {
            return;
        }
        std::wstring path(MAX_PATH * 4, L'\0');
        const BOOL found = ::SHGetPathFromIDListW(picked, path.data());
        ::CoTaskMemFree(const_cast<::ITEMIDLIST*>(picked));
        if (!found) {
            return;
        }
        path.resize(std::wcslen(path.c_str()));
        // A drive's root keeps its separator ("C:\"), any other folder loses it.
        while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) {
            path.pop_back();
        }
        ::SetWindowTextW(pathBox, path.c_str());
    }

    enum class Replacing : uint8_t { rpNothingThere, rpAllowed, rpDeclined };

    // Asks before an entry of the restored name is replaced; No is the default answer.
    [[nodiscard]] Replacing AskReplace(const std::string& folder) const
    {
        SfxPayload payload;
        if (InspectSfx(ownProgram, build.payloadOffset, payload) != SfxExtractResult::sxDone ||
            !RestoredNameTaken(folder, payload.restoredName)) {
            return Replacing::rpNothingThere;
        }
        const std::wstring question = Widen(texts::Filled(texts::ReplaceQuestion, payload.restoredName));
        return Box(window, question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES ? Replacing::rpAllowed
                                                                                          : Replacing::rpDeclined;
    }

    // While a restore runs only Cancel (and closing, which cancels) answers; the status row shows
    // the progress instead of what the program carries. Focus moves before the controls that may
    // hold it are disabled, so that Escape still reaches the window.
    void ShowRunning(bool busy)
    {
        if (busy) {
            ::SetWindowTextW(statusLabel, statusText.c_str()); // no longer what an earlier cancel said
            ::EnableWindow(cancelButton, TRUE);
            ::SendMessageW(progressBar, PBM_SETPOS, 0, 0);
            ::SetWindowTextW(percentLabel, L"0%");
        }
        for (const HWND control : {progressBar, percentLabel, cancelButton}) {
            ::ShowWindow(control, busy ? SW_SHOW : SW_HIDE);
        }
        ::ShowWindow(statusLabel, busy ? SW_HIDE : SW_SHOW);
        if (busy) {
            ::SetFocus(cancelButton);
        }
        for (const HWND control : {browseButton, passBox, decryptButton, aboutButton, closeButton}) {
            ::EnableWindow(control, busy ? FALSE : TRUE);
        }
        if (!busy) {
            ::SetFocus(passBox);
        }
        ::SetCursor(::LoadCursorW(nullptr, busy ? IDC_APPSTARTING : IDC_ARROW));
    }

    void ShowProgress()
    {
        if (running == nullptr) {
            return; // a wake that came after the end
        }
        const uint64_t total = running->Total();
        const double part = total > 0 ? static_cast<double>(running->Done()) / static_cast<double>(total) : 0.0;
        const int perMille = static_cast<int>(part * 1000.0);
        ::SendMessageW(progressBar, PBM_SETPOS, static_cast<WPARAM>(perMille), 0);
        ::SetWindowTextW(percentLabel, (std::to_wstring(perMille / 10) + L"%").c_str());
    }

    void CancelRestore()
    {
        if (running != nullptr) {
            running->Cancel();
            ::EnableWindow(cancelButton, FALSE);
        }
    }

    // Decrypts on a thread of its own while this one keeps the window alive: it draws the progress
    // and takes the Cancel click. The result comes back here.
    SfxExtractResult RunRestore(const std::string& folder, Secret passphrase, bool replace)
    {
        const HWND target = window;
        RestoreTask task(build, ownProgram, folder, std::move(passphrase), replace,
                         [target] { ::PostMessageW(target, RestoreMoved, 0, 0); });
        running = &task;
        ShowRunning(true);
        // The task wakes this loop once more after it has finished.
        std::optional<int> quitting;
        MSG message;
        while (!task.Finished()) {
            if (::GetMessageW(&message, nullptr, 0, 0) <= 0) {
                // The program is told to end: the restore ends with it, and so does the outer loop.
                quitting = static_cast<int>(message.wParam);
                task.Cancel();
                break;
            }
            Dispatch(window, message);
        }
        task.Wait();
        running = nullptr;
        ShowRunning(false);
        if (quitting) {
            ::PostQuitMessage(*quitting);
        }
        if (!task.Failure().empty()) {
            throw std::runtime_error(task.Failure());
        }
        return task.Result();
    }

    void RunDecrypt()
    {
        std::wstring typed = TextOf(passBox);
        Secret passphrase(Narrow(typed));
        ::SecureZeroMemory(typed.data(), typed.size() * sizeof(wchar_t));
        const std::string folder = Narrow(TextOf(pathBox));
        SfxExtractResult result = SfxExtractResult::sxNoPassword;
        if (!passphrase.Empty()) {
            try {
                // A wrong pass phrase is said at once, before any question about replacing.
                result = CheckPassphrase(build, ownProgram, passphrase.View());
                const Replacing replacing =
                    result == SfxExtractResult::sxDone ? AskReplace(folder) : Replacing::rpNothingThere;
                if (replacing == Replacing::rpDeclined) {
                    return;
                }
                if (result == SfxExtractResult::sxDone) {
                    // Without leave to replace, an entry that appeared since the question is kept too.
                    result = RunRestore(folder, std::move(passphrase), replacing == Replacing::rpAllowed);
                }
            } catch (const std::exception& e) {
                Tell(window, e.what(), MB_ICONERROR);
                return;
            }
        }
        if (result == SfxExtractResult::sxCancelled) {
            // Asked for, so no box: the row says it, and the window stays for another try.
            ::SetWindowTextW(statusLabel, Widen(texts::Cancelled).c_str());
            if (closeAfterRun) {
                ::DestroyWindow(window);
            }
            return;
        }
        closeAfterRun = false;
        if (IsFailure(result)) {
            Tell(window, ResultText(result), MB_ICONERROR);
            // Ready for the next try: a wrong pass phrase is not typed over, and the box closing gave
            // the focus back to the button that was clicked.
            if (result == SfxExtractResult::sxIncorrectPass) {
                ::SetWindowTextW(passBox, L"");
            }
            ::SetFocus(passBox);
            return;
        }
        Tell(window, ResultText(result), MB_ICONINFORMATION);
        restored = true;
        ::PostMessageW(window, WM_CLOSE, 0, 0);
    }

    const StubBuild& build;
    const std::string ownProgram;
    HWND window = nullptr;
    HWND pathBox = nullptr;
    HWND browseButton = nullptr;
    HWND passBox = nullptr;
    HWND decryptButton = nullptr;
    HWND aboutButton = nullptr;
    HWND closeButton = nullptr;
    HWND statusLabel = nullptr;
    HWND progressBar = nullptr;
    HWND percentLabel = nullptr;
    HWND cancelButton = nullptr;
    std::wstring statusText;
    UINT dpi = BaseDpi;
    HWND lastFocus = nullptr;
    RestoreTask* running = nullptr;
    bool closeAfterRun = false;
    bool restored = false;
};

void RegisterClass(const wchar_t* name, WNDPROC procedure)
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    // The tool's icon in the title bar, the task bar and Alt+Tab.
    const auto icon = [](int width, int height) {
        return static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_SEALWICK), IMAGE_ICON,
                                               ::GetSystemMetrics(width), ::GetSystemMetrics(height), LR_SHARED));
    };
    windowClass.hIcon = icon(SM_CXICON, SM_CYICON);
    windowClass.hIconSm = icon(SM_CXSMICON, SM_CYSMICON);
    windowClass.hbrBackground = ::GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = name;
    ::RegisterClassExW(&windowClass);
}

} // namespace

int RunWin32Windows(const StubBuild& build, const std::string& ownProgram)
{
    // The folder chooser is a shell object.
    static_cast<void>(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
    ::InitCommonControlsEx(&controls);
    RegisterClass(MainClass, StubMainForm::Procedure);
    RegisterClass(AboutClass, StubAboutForm::Procedure);
    StubMainForm form(build, ownProgram);
    if (!form.Create()) {
        return ExitFailure;
    }
    return form.Run();
}

} // namespace sealwick::stub
