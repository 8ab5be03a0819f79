#include "../SystemLowerCase.h"

#include "settings/win32/Utf16.h"

#include <windows.h>

namespace dialog {

// CharLowerBuffW, the user interface's own lowering, over the UTF-16 text.
std::string systemLowerCase(std::string_view text) {
    std::wstring wide = settings::utf16(text);
    if (!wide.empty())
        CharLowerBuffW(wide.data(), static_cast<DWORD>(wide.size()));
    return settings::utf8(wide);
}

} // namespace dialog
