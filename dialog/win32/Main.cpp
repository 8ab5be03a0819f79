#include "Main.h"

#include "../ColourContrast.h"
#include "../FormControls.h"
#include "Application.h"
#include "Dpi.h"
#include "resource.h"
#include "settings/PortSelection.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// What a control's own drawing takes from the room of its caption, in pixels at 96 dpi: a check box's
// glyph and gap (13 + 4) on the left, a button's frame and focus rectangle (4) on either side, a group
// box's line (8) before and after its caption, which has the band above the panels (24) for its height.
struct CaptionFrame {
    int id;
    int takenWidth;
    int height; // 0: the control's own
};
constexpr CaptionFrame captionFrames[] = {
    {IDC_GroupBox1, 16, 24}, {IDC_CheckBox1, 17, 0}, {IDC_CheckBox2, 17, 0}, {IDC_CheckBox3, 17, 0},
    {IDC_CheckBox4, 17, 0},  {IDC_OK, 8, 0},         {IDC_Button2, 8, 0},
};
// Each frame's control is in the table: captionRooms looks them up as the dialog starts.
static_assert([] {
    for (const CaptionFrame& frame : captionFrames)
        dialog::formControl(frame.id);
    return true;
}());

// The box of each port, COM1 first.
constexpr std::array<int, settings::portCount> portBoxes{IDC_CheckBox1, IDC_CheckBox2, IDC_CheckBox3,
                                                         IDC_CheckBox4};

// The table's lines as the edit control breaks them.
std::string withLineBreaks(std::string_view text) {
    std::string broken;
    for (char c : text)
        broken += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return broken;
}

// A text's lines; a line's trailing blank stays.
std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Each caption and each line of the warning, trailing blank included (a wider line wraps), with the room
// its control leaves it at `dpi`.
std::vector<DialogFont::TextRoom> captionRooms(int dpi) {
    std::vector<DialogFont::TextRoom> rooms;
    for (const CaptionFrame& frame : captionFrames) {
        const dialog::FormControl& control = dialog::formControl(frame.id);
        rooms.push_back({std::string(control.text),
                         Dpi::scaled(control.width, dpi) - Dpi::scaled(frame.takenWidth, dpi),
                         Dpi::scaled(frame.height ? frame.height : control.height, dpi)});
    }
    constexpr const dialog::FormControl& memo = dialog::formControl(IDC_Memo1);
    const std::vector<std::string_view> lines = linesOf(memo.text);
    for (std::string_view line : lines)
        rooms.push_back({std::string(line), Dpi::scaled(memo.width, dpi),
                         Dpi::scaled(memo.height, dpi) / static_cast<int>(lines.size())});
    return rooms;
}

dialog::Rgb rgb(COLORREF colour) {
    return {GetRValue(colour), GetGValue(colour), GetBValue(colour)};
}

} // namespace

TForm1::TForm1(std::string settingsFilePath) : settingsFilePath_(std::move(settingsFilePath)) {
    CreateDialogParamW(GetModuleHandleW(nullptr), L"TForm1", nullptr, dialogProcedure,
                       reinterpret_cast<LPARAM>(this));
}

TForm1::~TForm1() {
    if (handle_)
        DestroyWindow(handle_);
}

INT_PTR CALLBACK TForm1::dialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* form = reinterpret_cast<TForm1*>(lParam);
        form->handle_ = window;
        SetWindowLongPtrW(window, DWLP_USER, lParam);
    }
    auto* form = reinterpret_cast<TForm1*>(GetWindowLongPtrW(window, DWLP_USER));
    return form ? form->handleMessage(message, wParam, lParam) : FALSE;
}

// A disabled edit control draws its text in the system's grey whatever colour its parent gives it, so the
// memo paints its lines itself, where the control has laid them out; every other message is the control's.
LRESULT CALLBACK TForm1::memoProcedure(HWND memo, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto* form = reinterpret_cast<const TForm1*>(GetWindowLongPtrW(memo, GWLP_USERDATA));
    if (message == WM_PAINT) {
        form->paintWarning(memo);
        return 0;
    }
    return CallWindowProcW(form->memoDefault_, memo, message, wParam, lParam);
}

// The part of the framework: binds the form's events to their handlers and catches what leaves them.
INT_PTR TForm1::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        SetWindowTextA(handle_, std::string(dialog::formTitle).c_str());
        for (const dialog::FormControl& control : dialog::formControls)
            SetDlgItemTextA(handle_, control.id, withLineBreaks(control.text).c_str());
        const HWND memo = GetDlgItem(handle_, IDC_Memo1);
        SetWindowLongPtrW(memo, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        memoDefault_ = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(memo, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(memoProcedure)));
        chooseWarningColour();
        Dpi::layOutOnDpiChangeAlone(handle_);
        layOut(Dpi::ofWindow(handle_));
        centre();
        warningAnnotation_ = std::make_unique<WarningAnnotation>(handle_, GetDlgItem(handle_, IDC_OK),
                                                                 GetDlgItem(handle_, IDC_Memo1));
        Application::runHandler(handle_, [this] { FormCreate(); });
        SetFocus(GetDlgItem(handle_, IDC_OK));
        return FALSE; // the focus is set
    }
    case WM_COMMAND:
        if (HIWORD(wParam) != BN_CLICKED)
            return FALSE;
        switch (LOWORD(wParam)) {
        case IDC_OK:
            Application::runHandler(handle_, [this] { OKClick(); });
            return TRUE;
        case IDC_Button2:
            Application::runHandler(handle_, [this] { Button2Click(); });
            return TRUE;
        case IDOK: // Return, whatever has the focus
            returnPressed();
            return TRUE;
        case IDCANCEL: // Escape: the dialog has no cancel button, so nothing happens
            return TRUE;
        }
        return FALSE;
    case WM_DPICHANGED: { // moved to a monitor of another DPI, or its DPI changed
        const RECT& suggested = *reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(handle_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                     suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
        layOut(HIWORD(wParam)); // the new DPI, the same on both axes
        // Nothing of the old layout may stay on screen: a line of the old group box, the old captions.
        RedrawWindow(handle_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
        return TRUE;
    }
    case WM_SYSCOLORCHANGE: // the user chose other colours, or High Contrast, while the dialog is open
        chooseWarningColour();
        InvalidateRect(GetDlgItem(handle_, IDC_Memo1), nullptr, TRUE);
        return TRUE;
    case WM_CLOSE: // the title bar's close button, the system menu, Alt+F4
        close();
        return TRUE;
    case WM_CTLCOLORSTATIC: // the check boxes, the group box and the memo
        return controlColours(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_DRAWITEM: { // the panels: a raised bevel of one pixel
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        RECT area = item->rcItem;
        FillRect(item->hDC, &area, GetSysColorBrush(COLOR_BTNFACE));
        DrawEdge(item->hDC, &area, BDR_RAISEDINNER, BF_RECT);
        return TRUE;
    }
    case WM_DESTROY: // the controls still exist
        warningAnnotation_.reset();
        PostQuitMessage(0);
        return TRUE;
    case WM_NCDESTROY: // the controls are gone: nothing uses the font any more
        handle_ = nullptr;
        font_.reset();
        return FALSE;
    }
    return FALSE;
}

// The check boxes and the group box take the DC's text colour as it stands (black, whatever the system's
// colours are): they get the system's button text. The disabled memo reads as text printed on its panel.
INT_PTR TForm1::controlColours(HDC dc, HWND control) const {
    SetTextColor(dc, control == GetDlgItem(handle_, IDC_Memo1) ? warningColour_ : GetSysColor(COLOR_BTNTEXT));
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
}

// The warning is greyed as the system greys disabled text, but never below 4.5:1 against the panel it is
// printed on: the system's grey, moved toward the button text until it reads so.
void TForm1::chooseWarningColour() {
    const dialog::Rgb readable = dialog::readableColour(
        rgb(GetSysColor(COLOR_GRAYTEXT)), rgb(GetSysColor(COLOR_BTNTEXT)), {rgb(GetSysColor(COLOR_BTNFACE))});
    warningColour_ = RGB(readable.red, readable.green, readable.blue);
}

// The memo's background as the parent gives it, then each line at the place the edit control gives its
// first character, in the memo's font and the warning's colour.
void TForm1::paintWarning(HWND memo) const {
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(memo, &paint);
    const auto brush = reinterpret_cast<HBRUSH>(
        SendMessageW(handle_, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(memo)));
    RECT client;
    GetClientRect(memo, &client);
    FillRect(dc, &client, brush);
    const HGDIOBJ previousFont = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(memo, WM_GETFONT, 0, 0)));
    SetBkMode(dc, TRANSPARENT);
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(memo)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(memo, text.data(), static_cast<int>(text.size()))));
    const auto lines = static_cast<int>(SendMessageW(memo, EM_GETLINECOUNT, 0, 0));
    for (int line = 0; line < lines; ++line) {
        const auto start = static_cast<int>(SendMessageW(memo, EM_LINEINDEX, static_cast<WPARAM>(line), 0));
        const auto length = static_cast<int>(SendMessageW(memo, EM_LINELENGTH, static_cast<WPARAM>(start), 0));
        if (start < 0 || length <= 0)
            continue;
        const LRESULT place = SendMessageW(memo, EM_POSFROMCHAR, static_cast<WPARAM>(start), 0);
        TextOutW(dc, static_cast<short>(LOWORD(place)), static_cast<short>(HIWORD(place)), text.c_str() + start,
                 length);
    }
    SelectObject(dc, previousFont);
    EndPaint(memo, &paint);
}

// Places the controls at `dpi`, gives them the font for it and sizes the window around the scaled client
// area, keeping its top left corner.
void TForm1::layOut(int dpi) {
    for (const dialog::FormControl& control : dialog::formControls) {
        const dialog::FormPlace place = dialog::placeInForm(control);
        MoveWindow(GetDlgItem(handle_, control.id), Dpi::scaled(place.left, dpi), Dpi::scaled(place.top, dpi),
                   Dpi::scaled(place.width, dpi), Dpi::scaled(place.height, dpi), TRUE);
    }

    DialogFont::Font font = DialogFont::choose(captionRooms(dpi), dpi);
    for (const dialog::FormControl& control : dialog::formControls)
        SendMessageW(GetDlgItem(handle_, control.id), WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), TRUE);
    // A new font resets the memo's margins to the font's own; without them its lines have the memo's whole
    // width, which the choice of font counted on.
    SendMessageW(GetDlgItem(handle_, IDC_Memo1), EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
    font_ = std::move(font); // the controls have let go of the previous one

    RECT window, client;
    GetWindowRect(handle_, &window);
    GetClientRect(handle_, &client);
    const int width = Dpi::scaled(dialog::formWidth, dpi) + (window.right - window.left) - client.right;
    const int height = Dpi::scaled(dialog::formHeight, dpi) + (window.bottom - window.top) - client.bottom;
    SetWindowPos(handle_, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Centres the whole window, frame included, on the screen, never left of or above its edge.
void TForm1::centre() {
    RECT window;
    GetWindowRect(handle_, &window);
    const int width = window.right - window.left;
    const int height = window.bottom - window.top;
    const int left = std::max(0, (GetSystemMetrics(SM_CXSCREEN) - width) / 2);
    const int top = std::max(0, (GetSystemMetrics(SM_CYSCREEN) - height) / 2);
    SetWindowPos(handle_, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The dialog manager reports Return as IDOK wherever the focus is: it presses the focused button, and
// does nothing on a check box.
void TForm1::returnPressed() {
    const HWND focus = GetFocus();
    if (focus == GetDlgItem(handle_, IDC_OK))
        Application::runHandler(handle_, [this] { OKClick(); });
    else if (focus == GetDlgItem(handle_, IDC_Button2))
        Application::runHandler(handle_, [this] { Button2Click(); });
}

void TForm1::close() {
    if (!handle_) // closed already: a late click or close request is set aside
        return;
    FormClose();
    DestroyWindow(handle_);
}

void TForm1::FormCreate() {
    IniFile = std::make_unique<settings::TIniFile>(settingsFilePath_);
    const settings::TPortSelection selection = settings::ReadPortSelection(*IniFile);
    for (std::size_t port = 0; port < portBoxes.size(); ++port)
        if (selection.Ports[port])
            CheckDlgButton(handle_, portBoxes[port], BST_CHECKED);
}

void TForm1::OKClick() {
    if (!IniFile)
        return;
    settings::TPortSelection selection;
    for (std::size_t port = 0; port < portBoxes.size(); ++port)
        selection.Ports[port] = IsDlgButtonChecked(handle_, portBoxes[port]) == BST_CHECKED;
    settings::WritePortSelection(*IniFile, selection);
    close();
}

void TForm1::Button2Click() {
    close();
}

void TForm1::FormClose() {
    IniFile.reset();
}
