#pragma once

// The probes' start of the real program, their wait for its dialog and their look at the screen.

#include <windows.h>

#include <cstdio>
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

// The dialog's window once the process shows it, waited for up to two minutes: emulated
// (cmake/wine32-emulated.sh), Wine takes many seconds to start a program. Null where it never shows.
inline HWND waitForDialog(DWORD processId) {
    for (int attempt = 0; attempt < 1200; ++attempt) {
        HWND window = FindWindowA(nullptr, "COM Setup for Quarven / V1.0");
        DWORD owner = 0;
        if (window)
            GetWindowThreadProcessId(window, &owner);
        if (window && owner == processId && IsWindowVisible(window))
            return window;
        Sleep(100);
    }
    return nullptr;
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
