#include "Application.h"
#include "Main.h"

#include <windows.h>

#include <stdexcept>

namespace {

// The program's own folder may be writable by any user: a DLL planted there must never be loaded. From
// here on every DLL comes from the system folder only, for this program's loads and for the system's on
// its behalf. SetDefaultDllDirectories is missing on Vista and on a Windows 7 without KB2533623; there
// the current folder at least leaves the search.
void loadDllsFromSystemFolderOnly() {
    using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
    const auto setDefaultDllDirectories =
        reinterpret_cast<SetDefaultDllDirectoriesFunction>(reinterpret_cast<void (*)()>(
            GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
    if (setDefaultDllDirectories)
        setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    SetDllDirectoryW(L"");
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    loadDllsFromSystemFolderOnly();
    TForm1 Form1; // the main form: closing it posts the quit message that ends the loop
    if (!Form1.handle()) {
        // No dialog, so no window would ever end the loop below: say so and stop.
        Application::showException(nullptr, std::runtime_error("The dialog could not be created"));
        return 1;
    }
    ShowWindow(Form1.handle(), SW_SHOW);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        // The dialog manager's keys (Tab, Space, Return, Escape) while the dialog exists.
        if (Form1.handle() && IsDialogMessageW(Form1.handle(), &message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}
