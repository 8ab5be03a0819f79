#include "Dpi.h"

namespace {

// user32's function `name` where this Windows has it, else null: the program still starts on Vista and 7
// and imports nothing newer than they have.
template <typename Function> Function user32Function(const char* name) {
    const FARPROC address = GetProcAddress(GetModuleHandleW(L"user32.dll"), name);
    // Through void (*)() since FARPROC's own type does not match the function's.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address));
}

} // namespace

namespace Dpi {

int ofWindow(HWND window) {
    static const auto getDpiForWindow = user32Function<decltype(&GetDpiForWindow)>("GetDpiForWindow");
    if (getDpiForWindow) {
        if (const UINT dpi = getDpiForWindow(window))
            return static_cast<int>(dpi);
    }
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
