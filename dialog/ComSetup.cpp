#include "Application.h"
#include "Main.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[]) {
    if (!Application::prepareDisplay())
        return 1;
    Application::scaleToScreenDpi();
    Application application(argc, argv);
    TForm1 Form1; // the main form: closing it ends the event loop
    Form1.show();
    const int status = application.exec();
    // Qt's Wayland client (5.15, and 6.4 now and then) can deadlock tearing down its display: the destructor
    // waits for its event thread, which waits for a read the main thread prepared and will never make. The
    // window is closed and the save is on disk by now, so the program ends without tearing Qt down rather
    // than never ending.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
