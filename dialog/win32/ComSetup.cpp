#include "Application.h"
#include "Main.h"

#include <windows.h>

#include <stdexcept>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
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
