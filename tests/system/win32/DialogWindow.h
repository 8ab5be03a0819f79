#pragma once

// The probes' wait for the real program's dialog.

#include <windows.h>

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
