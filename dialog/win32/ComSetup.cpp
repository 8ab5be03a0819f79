#include "Main.h"

#include <windows.h>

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
    TForm1 form;
    Form1 = &form;
    ShowWindow(form.handle(), SW_SHOW);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        // The dialog manager's keys (Tab, Space, Return, Escape) while the dialog exists.
        if (form.handle() && IsDialogMessageW(form.handle(), &message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}
