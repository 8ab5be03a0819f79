// Starts the real ComSetup.exe, finds its dialog and checks it from outside as a user's screen shows it:
// every control at its place in its parent's window and its size in the control table
// (dialog/FormControls.h), pixels at 96 dpi scaled to the DPI given, the warning on its lines with all of
// them inside the memo, the focus on OK and the table's Tab order. Then, for each new DPI given, tells the
// dialog its DPI changed as Windows does (WM_DPICHANGED with a suggested window) and checks the controls
// again at that DPI and that the screen shows nothing of the old layout: the picture, once the dialog has
// painted, is the one a full repaint gives. Closes the dialog and expects the program to end with status 0.
// Prints what it measured.
// Usage: dialog_layout_probe PROGRAM.exe DPI [NEW_DPI...]

#include "DialogWindow.h"
#include "dialog/FormControls.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

int failures = 0;

void check(bool ok, const char* what, const std::string& detail = {}) {
    if (!ok) {
        std::printf("FAIL: %s %s\n", what, detail.c_str());
        ++failures;
    }
}

// Whole pixels, a half rounded up, as the dialog's MulDiv does for positive values.
int scaled(int pixels, int dpi) {
    return (pixels * dpi + 48) / 96;
}

std::string rectText(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) +
           "x" + std::to_string(r.bottom - r.top);
}

HWND focusOf(HWND dialog) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info);
    return info.hwndFocus;
}

// Waits until the focus is on `expected`, for at most 30 seconds.
bool focusBecomes(HWND dialog, HWND expected) {
    for (int attempt = 0; attempt < 300 && focusOf(dialog) != expected; ++attempt)
        Sleep(100);
    return focusOf(dialog) == expected;
}

void pressTab(bool shift) {
    std::vector<INPUT> keys;
    auto key = [&keys](WORD code, DWORD flags) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = code;
        input.ki.dwFlags = flags;
        keys.push_back(input);
    };
    if (shift)
        key(VK_SHIFT, 0);
    key(VK_TAB, 0);
    key(VK_TAB, KEYEVENTF_KEYUP);
    if (shift)
        key(VK_SHIFT, KEYEVENTF_KEYUP);
    SendInput(static_cast<UINT>(keys.size()), keys.data(), sizeof(INPUT));
}

// A window's rectangle in the dialog's client area, as the screen shows it.
RECT placeInDialog(HWND dialog, HWND window) {
    RECT r;
    GetWindowRect(window, &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Each control where the table puts it in its parent, measured from the parent's window as the dialog shows
// it (the form's client area for the form's own controls), so that a fault in how the program adds up the
// parents' places shows.
void checkLayout(HWND dialog, int dpi) {
    RECT client;
    GetClientRect(dialog, &client);
    std::printf("client area %s\n", rectText(client).c_str());
    check(client.right == scaled(dialog::formWidth, dpi) && client.bottom == scaled(dialog::formHeight, dpi),
          "client area", rectText(client));
    for (const dialog::FormControl& control : dialog::formControls) {
        const RECT r = placeInDialog(dialog, GetDlgItem(dialog, control.id));
        const RECT parent =
            control.parent == "TForm1"
                ? client
                : placeInDialog(dialog, GetDlgItem(dialog, dialog::formControl(control.parent).id));
        const RECT inParent{r.left - parent.left, r.top - parent.top, r.right - parent.left,
                            r.bottom - parent.top};
        const RECT expected{scaled(control.left, dpi), scaled(control.top, dpi),
                            scaled(control.left, dpi) + scaled(control.width, dpi),
                            scaled(control.top, dpi) + scaled(control.height, dpi)};
        const std::string name(control.name);
        std::printf("%-9s %s, in %s %s\n", name.c_str(), rectText(r).c_str(),
                    std::string(control.parent).c_str(), rectText(inParent).c_str());
        check(EqualRect(&inParent, &expected), name.c_str(),
              "in " + std::string(control.parent) + " " + rectText(inParent) + ", expected " +
                  rectText(expected));
    }
}

// Each line of the warning starts where its text does, so none is wrapped, and ends inside the memo's
// formatting rectangle, which lies inside its client area, the last line's bottom included. Past a line's
// last character is its line break, where EM_POSFROMCHAR gives the line's end; the last line has none, so
// its last character's start stands for it: the edit control wraps whatever would pass the right edge.
void checkWarning(HWND dialog) {
    constexpr const dialog::FormControl& memo = dialog::formControl("Memo1");
    std::vector<std::string_view> warningLines;
    for (std::size_t start = 0; start <= memo.text.size();) {
        const std::size_t end = std::min(memo.text.find('\n', start), memo.text.size());
        warningLines.push_back(memo.text.substr(start, end - start));
        start = end + 1;
    }
    const auto lineCount = static_cast<int>(warningLines.size());

    const HWND edit = GetDlgItem(dialog, memo.id);
    RECT client, format;
    GetClientRect(edit, &client);
    SendMessageA(edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
    const auto lines = static_cast<int>(SendMessageA(edit, EM_GETLINECOUNT, 0, 0));
    std::printf("memo: %d lines, client area %ldx%ld, text in %s\n", lines, client.right, client.bottom,
                rectText(format).c_str());
    check(lines == lineCount, "memo line count", std::to_string(lines));
    RECT inside;
    check(IntersectRect(&inside, &format, &client) && EqualRect(&inside, &format),
          "memo's formatting rectangle inside its client area", rectText(format));

    auto position = [edit](int index) {
        const LRESULT packed = SendMessageA(edit, EM_POSFROMCHAR, static_cast<WPARAM>(index), 0);
        return POINT{static_cast<short>(LOWORD(packed)), static_cast<short>(HIWORD(packed))};
    };
    int start = 0;
    std::vector<long> tops;
    for (int line = 0; line < lineCount; ++line) {
        const auto length = static_cast<int>(warningLines[static_cast<std::size_t>(line)].size());
        const auto index = static_cast<int>(SendMessageA(edit, EM_LINEINDEX, static_cast<WPARAM>(line), 0));
        check(index == start, "memo line start", std::to_string(line + 1) + " at " + std::to_string(index));
        const POINT first = position(start);
        tops.push_back(first.y);
        const POINT end = position(line < lineCount - 1 ? start + length : start + length - 1);
        std::printf("memo line %d: from %ld,%ld to %ld,%ld\n", line + 1, first.x, first.y, end.x, end.y);
        check(first.x >= format.left && end.x <= format.right && end.y == first.y, "memo line inside",
              std::to_string(line + 1));
        start += length + 2; // the line and its CR LF
    }
    const long lineHeight = tops[1] - tops[0];
    const long bottom = tops.back() + lineHeight;
    check(lineHeight > 0 && bottom <= format.bottom, "memo last line's bottom",
          std::to_string(bottom) + " of " + std::to_string(format.bottom));
}

// Tab from OK through every stop and back to OK; Shift+Tab from OK to the last stop.
void checkFocus(HWND dialog) {
    const auto stop = [dialog](int position) {
        return GetDlgItem(dialog, dialog::tabStop(position % dialog::tabStopCount).id);
    };
    SetForegroundWindow(dialog);
    check(focusBecomes(dialog, stop(0)), "the focus starts on OK");
    for (int step = 1; step <= dialog::tabStopCount; ++step) {
        pressTab(false);
        check(focusBecomes(dialog, stop(step)), "Tab", std::to_string(step));
    }
    pressTab(true);
    check(focusBecomes(dialog, stop(dialog::tabStopCount - 1)), "Shift+Tab from OK");
}

// Measures in the screen's pixels: to a program unaware of DPI the system gives another window's places and
// sizes scaled back to 96 dpi (Windows does, and Wine 10).
void seeScreenPixels() {
    using SetContext = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
    const auto setContext = reinterpret_cast<SetContext>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleA("user32.dll"), "SetProcessDpiAwarenessContext")));
    if (!setContext || !setContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2))
        SetProcessDPIAware();
}

// Whether the dialog and every control have painted all they were asked to.
bool painted(HWND dialog) {
    if (GetUpdateRect(dialog, nullptr, FALSE))
        return false;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (GetUpdateRect(child, nullptr, FALSE))
            return false;
    return true;
}

// The client area once the dialog has painted and the screen shows it: its thread back in its message loop
// (it answers a sent message only there, so the paint it was in has ended) with nothing left to paint, then
// the same picture twice in a row, for Wine hands a window's pixels to the X server after they are drawn.
std::vector<COLORREF> paintedPicture(HWND dialog, int& width, int& height) {
    std::vector<COLORREF> pixels, previous;
    for (int attempt = 0; attempt < 600; ++attempt) {
        SendMessageA(dialog, WM_NULL, 0, 0);
        if (painted(dialog)) {
            pixels = capture(dialog, width, height);
            if (pixels == previous)
                return pixels;
            previous = pixels;
        }
        Sleep(100);
    }
    check(false, "the dialog finishes painting");
    return pixels;
}

// Sends WM_DPICHANGED as Windows does: the suggested window keeps its top left corner and frame and has a
// client area of the new DPI, in memory of the dialog's process, to which lParam points.
void changeDpi(HWND dialog, PROCESS_INFORMATION& process, int dpi) {
    RECT window, client;
    GetWindowRect(dialog, &window);
    GetClientRect(dialog, &client);
    const RECT suggested{
        window.left, window.top,
        window.left + window.right - window.left - client.right + scaled(dialog::formWidth, dpi),
        window.top + window.bottom - window.top - client.bottom + scaled(dialog::formHeight, dpi)};
    void* remote = VirtualAllocEx(process.hProcess, nullptr, sizeof suggested, MEM_COMMIT, PAGE_READWRITE);
    check(remote && WriteProcessMemory(process.hProcess, remote, &suggested, sizeof suggested, nullptr),
          "the suggested window written into the program's memory");
    if (remote)
        SendMessageA(dialog, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(remote));
    VirtualFreeEx(process.hProcess, remote, 0, MEM_RELEASE);
}

// After a DPI change the screen shows what a full repaint of the dialog shows: no line of the old group box,
// no old caption where the new layout draws nothing.
void checkRepaintAfter(HWND dialog) {
    int width = 0, height = 0;
    const std::vector<COLORREF> shown = paintedPicture(dialog, width, height);
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    const std::vector<COLORREF> repainted = paintedPicture(dialog, width, height);
    int stale = 0, firstX = -1, firstY = -1;
    for (std::size_t i = 0; i < shown.size() && i < repainted.size(); ++i)
        if (shown[i] != repainted[i] && stale++ == 0) {
            firstX = static_cast<int>(i) % width;
            firstY = static_cast<int>(i) / width;
        }
    std::printf("after the change, %d pixels differ from a full repaint\n", stale);
    check(shown.size() == repainted.size() && stale == 0, "the whole dialog repainted",
          std::to_string(stale) + " pixels of the old layout left, the first at " + std::to_string(firstX) +
              "," + std::to_string(firstY));
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::printf("usage: dialog_layout_probe PROGRAM.exe DPI [NEW_DPI...]\n");
        return 2;
    }
    seeScreenPixels();
    const int dpi = std::atoi(argv[2]);
    PROCESS_INFORMATION process{};
    if (!startProgram(argv[1], process))
        return 1;
    const HWND dialog = waitForDialog(process);
    check(dialog != nullptr, "the dialog window appears");
    if (dialog) {
        failures += !hasProgramTitle(dialog);
        std::printf("at %d dpi:\n", dpi);
        checkLayout(dialog, dpi);
        checkWarning(dialog);
        checkFocus(dialog);
        for (int next = 3; next < argc; ++next) {
            const int newDpi = std::atoi(argv[next]);
            std::printf("changed to %d dpi:\n", newDpi);
            changeDpi(dialog, process, newDpi);
            checkLayout(dialog, newDpi);
            checkWarning(dialog);
            checkRepaintAfter(dialog);
        }
        PostMessageA(dialog, WM_CLOSE, 0, 0);
    }
    DWORD status = 1;
    if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
        check(false, "the program ends when its dialog is closed");
    } else {
        GetExitCodeProcess(process.hProcess, &status);
        check(status == 0, "exit status", std::to_string(status));
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    std::printf("%s\n", failures ? "layout FAILED" : "layout as expected");
    return failures ? 1 : 0;
}
