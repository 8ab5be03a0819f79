// Works the ComSetup dialog that is open on the desktop from outside, as a user would, for
// dialog_folder_test.sh:
//   dialog_folder_probe save BOXES   checks that the boxes read BOXES (COM1 to COM4, "0100": COM2 alone),
//                                    checks COM1, presses OK and waits until the dialog is gone
//   dialog_folder_probe refuse       presses OK, prints the error box's text (read with WM_GETTEXT) in
//                                    UTF-8 on a line of its own, closes the box, then presses Cancel and
//                                    waits until the dialog is gone
// Exit status 0 when all went as said, 1 otherwise.
#include "dialog/FormControls.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int OK = dialog::formControl("OK").id, Button2 = dialog::formControl("Button2").id;
constexpr int CheckBox1 = dialog::formControl("CheckBox1").id,
              CheckBox2 = dialog::formControl("CheckBox2").id,
              CheckBox3 = dialog::formControl("CheckBox3").id,
              CheckBox4 = dialog::formControl("CheckBox4").id;

bool check(bool ok, const char* what, const std::string& detail = {}) {
    std::printf("%s: %s %s\n", ok ? "ok" : "FAIL", what, detail.c_str());
    return ok;
}

std::string utf8(const std::wstring& text) {
    const int size = static_cast<int>(text.size());
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, result.data(), length, nullptr, nullptr);
    return result;
}

// A visible top-level window with that title, of any process (`processId` 0) or of that one, waited for up
// to two minutes: emulated (cmake/wine32-emulated.sh), Wine takes many seconds to start a program.
HWND waitForWindow(const wchar_t* title, DWORD processId = 0) {
    for (int attempt = 0; attempt < 1200; ++attempt) {
        for (HWND window = FindWindowW(nullptr, title); window;
             window = FindWindowExW(nullptr, window, nullptr, title)) {
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (IsWindowVisible(window) && (processId == 0 || owner == processId))
                return window;
        }
        Sleep(100);
    }
    return nullptr;
}

bool waitUntilGone(HWND window) {
    for (int attempt = 0; attempt < 600 && IsWindow(window); ++attempt)
        Sleep(100);
    return !IsWindow(window);
}

// A click as the button's parent hears of it. Posted, so that a modal box it opens does not hold us up.
void click(HWND dialog, int id) {
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// EnumChildWindows' callback for messageOf. A named CALLBACK function: a lambda does not convert to the
// stdcall pointer 32-bit Windows needs.
BOOL CALLBACK keepStaticText(HWND child, LPARAM parameter) {
    wchar_t className[32] = {};
    GetClassNameW(child, className, 32);
    std::vector<wchar_t> text(static_cast<std::size_t>(SendMessageW(child, WM_GETTEXTLENGTH, 0, 0)) + 1);
    SendMessageW(child, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    if (lstrcmpiW(className, L"Static") == 0 && text[0] != L'\0')
        *reinterpret_cast<std::wstring*>(parameter) = text.data();
    return TRUE;
}

// The text of a message box: its one static control with text (the icon's has none).
std::wstring messageOf(HWND box) {
    std::wstring message;
    EnumChildWindows(box, keepStaticText, reinterpret_cast<LPARAM>(&message));
    return message;
}

bool save(HWND dialog, const std::string& expectedBoxes) {
    std::string boxes;
    for (int id : {CheckBox1, CheckBox2, CheckBox3, CheckBox4})
        boxes += IsDlgButtonChecked(dialog, id) == BST_CHECKED ? '1' : '0';
    bool ok = check(boxes == expectedBoxes, "the boxes read as the file says", boxes);
    SendMessageW(GetDlgItem(dialog, CheckBox1), BM_CLICK, 0, 0);
    click(dialog, OK);
    return check(waitUntilGone(dialog), "OK closes the dialog") && ok;
}

bool refuse(HWND dialog) {
    DWORD processId = 0;
    GetWindowThreadProcessId(dialog, &processId);
    click(dialog, OK);
    const HWND box = waitForWindow(L"Comsetup", processId);
    if (!check(box != nullptr, "the error box appears"))
        return false;
    std::printf("%s\n", utf8(messageOf(box)).c_str());
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    bool ok = check(waitUntilGone(box), "OK closes the error box");
    ok = check(IsWindowVisible(dialog) != FALSE, "the dialog stays") && ok;
    click(dialog, Button2);
    return check(waitUntilGone(dialog), "Cancel closes the dialog") && ok;
}

} // namespace

int main(int argc, char* argv[]) {
    const bool saving = argc == 3 && std::strcmp(argv[1], "save") == 0;
    if (!saving && !(argc == 2 && std::strcmp(argv[1], "refuse") == 0)) {
        std::printf("usage: dialog_folder_probe save BOXES | refuse\n");
        return 2;
    }
    const HWND dialog = waitForWindow(L"COM Setup for Quarven / V1.0");
    if (!check(dialog != nullptr, "the dialog appears"))
        return 1;
    return (saving ? save(dialog, argv[2]) : refuse(dialog)) ? 0 : 1;
}
