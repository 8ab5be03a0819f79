#include "Dpi.h"

namespace {

// user32's function `name` where this Windows has it, else null: the program still starts on Vista and 7
// and imports nothing newer than they have.
template <typename Function> Function user32Function(const char* name) {
    const FARPROC address = GetProcAddress(GetModuleHandleW(L"user32.dll"), name);
    // Through void (*)() since FARPROC's own type does not match the function's.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address));
}

// shcore's GetDpiForMonitor (Windows 8.1 and later), from the system folder only; else null.
using GetDpiForMonitorFunction = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
constexpr int effectiveDpi = 0; // MDT_EFFECTIVE_DPI

GetDpiForMonitorFunction shcoreGetDpiForMonitor() {
    const HMODULE shcore = LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!shcore)
        return nullptr;
    return reinterpret_cast<GetDpiForMonitorFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(shcore, "GetDpiForMonitor")));
}

} // namespace

namespace Dpi {

int ofWindow(HWND window) {
    static const auto getDpiForWindow = user32Function<decltype(&GetDpiForWindow)>("GetDpiForWindow");
    if (getDpiForWindow) {
        if (const UINT dpi = getDpiForWindow(window))
            return static_cast<int>(dpi);
    }
    // Windows 8.1 and 10 before 1607: the DPI of the window's monitor, which the screen's below is not
    // where the user has changed the scale since signing in.
    static const auto getDpiForMonitor = shcoreGetDpiForMonitor();
    UINT dpiX = 0, dpiY = 0;
    if (getDpiForMonitor &&
        SUCCEEDED(getDpiForMonitor(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), effectiveDpi, &dpiX,
                                   &dpiY)) &&
        dpiY > 0)
        return static_cast<int>(dpiY);
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : design;
}

void layOutOnDpiChangeAlone(HWND dialog) {
    static const auto setBehavior =
        user32Function<decltype(&SetDialogDpiChangeBehavior)>("SetDialogDpiChangeBehavior");
    if (setBehavior)
        setBehavior(dialog, DDC_DISABLE_ALL, DDC_DISABLE_ALL);
}

} // namespace Dpi
