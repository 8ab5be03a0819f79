#include "Main.h"

#include "Application.h"
#include "resource.h"
#include "settings/PortSelection.h"

#include <algorithm>
#include <array>
#include <utility>

TForm1* Form1 = nullptr;

namespace {

constexpr int clientWidth = 343;
constexpr int clientHeight = 169;

// Places in the dialog's client area, in pixels at 96 dpi; a control inside a panel or the group box adds
// its parent's place to its own (the group box stands at 0, 0).
struct Placement {
    int id;
    int left, top, width, height;
};
constexpr Placement layout[] = {
    {GroupBox1, 0, 0, 343, 169}, {Panel2, 8, 24, 89, 105},    {CheckBox1, 16, 32, 65, 17},
    {CheckBox2, 16, 56, 65, 17}, {CheckBox3, 16, 80, 65, 17}, {CheckBox4, 16, 104, 65, 17},
    {Panel1, 96, 24, 241, 105},  {Memo1, 104, 48, 225, 57},   {OK, 64, 136, 89, 25},
    {Button2, 192, 136, 89, 25},
};

// The box of each port, COM1 first.
constexpr std::array<int, settings::portCount> portBoxes{CheckBox1, CheckBox2, CheckBox3, CheckBox4};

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

// The part of the framework: binds the form's events to their handlers and catches what leaves them.
INT_PTR TForm1::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        placeControls();
        Application::runHandler(handle_, [this] { FormCreate(); });
        SetFocus(GetDlgItem(handle_, OK));
        return FALSE; // the focus is set
    case WM_COMMAND:
        if (HIWORD(wParam) != BN_CLICKED)
            return FALSE;
        switch (LOWORD(wParam)) {
        case OK:
            Application::runHandler(handle_, [this] { OKClick(); });
            return TRUE;
        case Button2:
            Application::runHandler(handle_, [this] { Button2Click(); });
            return TRUE;
        case IDOK: // Return, whatever has the focus
            returnPressed();
            return TRUE;
        case IDCANCEL: // Escape: the dialog has no cancel button, so nothing happens
            return TRUE;
        }
        return FALSE;
    case WM_CLOSE: // the title bar's close button, the system menu, Alt+F4
        close();
        return TRUE;
    case WM_CTLCOLORSTATIC: // the disabled memo reads as text printed on its panel
        SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
    case WM_DRAWITEM: { // the panels: a raised bevel of one pixel
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        RECT area = item->rcItem;
        FillRect(item->hDC, &area, GetSysColorBrush(COLOR_BTNFACE));
        DrawEdge(item->hDC, &area, BDR_RAISEDINNER, BF_RECT);
        return TRUE;
    }
    case WM_DESTROY:
        PostQuitMessage(0);
        return TRUE;
    case WM_NCDESTROY:
        handle_ = nullptr;
        return FALSE;
    }
    return FALSE;
}

// Sizes the window for its client area, places the controls and centres the whole window, frame
// included, on the screen, never left of or above its edge.
void TForm1::placeControls() {
    for (const Placement& control : layout)
        MoveWindow(GetDlgItem(handle_, control.id), control.left, control.top, control.width, control.height,
                   FALSE);
    RECT frame{0, 0, clientWidth, clientHeight};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongW(handle_, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongW(handle_, GWL_EXSTYLE)));
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    const int left = std::max(0, (GetSystemMetrics(SM_CXSCREEN) - width) / 2);
    const int top = std::max(0, (GetSystemMetrics(SM_CYSCREEN) - height) / 2);
    SetWindowPos(handle_, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The dialog manager reports Return as IDOK wherever the focus is: it presses the focused button, and
// does nothing on a check box.
void TForm1::returnPressed() {
    const HWND focus = GetFocus();
    if (focus == GetDlgItem(handle_, OK))
        Application::runHandler(handle_, [this] { OKClick(); });
    else if (focus == GetDlgItem(handle_, Button2))
        Application::runHandler(handle_, [this] { Button2Click(); });
}

void TForm1::close() {
    if (!handle_ || !IniFile) // closed already: a late click or close request is set aside
        return;
    FormClose();
    DestroyWindow(handle_);
}

void TForm1::FormCreate() {
    IniFile = std::make_unique<settings::IniFile>(settingsFilePath_);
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
