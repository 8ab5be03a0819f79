#include "Application.h"

#include "../ErrorBoxText.h"
#include "settings/FileSystem.h"
#include "settings/win32/Utf16.h"

namespace Application {

void runHandler(HWND owner, const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        showException(owner, error);
    }
}

// The message names the settings file in UTF-8, as the core keeps paths: shown in UTF-16, every
// character of the folder's name reads as it is.
void showException(HWND owner, const std::exception& error) {
    MessageBoxW(owner, settings::utf16(dialog::errorBoxText(error.what())).c_str(),
                settings::utf16(dialog::applicationTitle(settings::executablePath())).c_str(),
                MB_ICONERROR | MB_OK);
}

} // namespace Application
