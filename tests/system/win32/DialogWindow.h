#pragma once

// The probes' start of the real program, their wait for its dialog and their look at the screen.

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Starts the program; where it cannot, says why and gives false.
inline bool startProgram(const char* program, PROCESS_INFORMATION& process) {
    std::string commandLine = std::string("\"") + program + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    if (CreateProcessA(program, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                       &process))
        return true;
    std::printf("FAIL: cannot start %s (error %lu)\n", program, GetLastError());
    return false;
}

constexpr char programTitle[] = "COM Setup for Quarven / V1.0";

// EnumWindows' callback for waitForDialog: the first visible dialog of the process. A named CALLBACK
// function: a lambda does not convert to the stdcall pointer 32-bit Windows needs.
struct ProcessDialog {
    DWORD processId;
    HWND window;
};
inline BOOL CALLBACK keepProcessDialog(HWND window, LPARAM parameter) {
    auto& wanted = *reinterpret_cast<ProcessDialog*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    char className[16] = {};
    GetClassNameA(window, className, sizeof className);
    if (owner != wanted.processId || !IsWindowVisible(window) || std::strcmp(className, "#32770") != 0)
        return TRUE;
    wanted.window = window;
    return FALSE;
}

// The started program's dialog once it shows, waited for up to two minutes: emulated
// (cmake/wine32-emulated.sh), Wine takes many seconds to start a program. Null where the program ends
// first or shows none, saying which and how the program ended.
inline HWND waitForDialog(const PROCESS_INFORMATION& process) {
    for (int attempt = 0; attempt < 1200; ++attempt) {
        ProcessDialog found{process.dwProcessId, nullptr};
        EnumWindows(keepProcessDialog, reinterpret_cast<LPARAM>(&found));
        if (found.window)
            return found.window;
        if (WaitForSingleObject(process.hProcess, 100) == WAIT_OBJECT_0) {
            DWORD status = 0;
            GetExitCodeProcess(process.hProcess, &status);
            std::printf("FAIL: the program ended before it showed a dialog, exit status %lu (0x%08lX)\n",
                        status, status);
            return nullptr;
        }
    }
    std::printf("FAIL: the program still runs and has shown no dialog after two minutes\n");
    return nullptr;
}

// Whether the dialog has the program's title; says what it has where not.
inline bool hasProgramTitle(HWND dialog) {
    char title[256] = {};
    GetWindowTextA(dialog, title, sizeof title);
    const bool ok = std::strcmp(title, programTitle) == 0;
    if (!ok)
        std::printf("FAIL: the dialog's title is \"%s\", expected \"%s\"\n", title, programTitle);
    return ok;
}

// The dialog's client area as the screen shows it, one COLORREF a pixel, row by row.
inline std::vector<COLORREF> capture(HWND dialog, int& width, int& height) {
    RECT client;
    GetClientRect(dialog, &client);
    POINT origin{0, 0};
    ClientToScreen(dialog, &origin);
    width = client.right;
    height = client.bottom;
    const HDC screen = GetDC(nullptr);
    const HDC memory = CreateCompatibleDC(screen);
    const HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    const HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY);
    std::vector<COLORREF> pixels;
    pixels.reserve(static_cast<std::size_t>(width * height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(GetPixel(memory, x, y));
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pixels;
}
