#pragma once

// The probes' start of the real program and their wait for its dialog.

#include <windows.h>

#include <cstdio>
#include <string>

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
