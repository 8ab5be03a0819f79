#include "Application.h"

#include "../ErrorBoxText.h"
#include "settings/FileSystem.h"

namespace Application {

void runHandler(HWND owner, const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        showException(owner, error);
    }
}

void showException(HWND owner, const std::exception& error) {
    MessageBoxA(owner, dialog::errorBoxText(error.what()).c_str(),
                dialog::applicationTitle(settings::executablePath()).c_str(), MB_ICONERROR | MB_OK);
}

} // namespace Application
