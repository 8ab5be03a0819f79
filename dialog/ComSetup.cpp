#include "Application.h"
#include "Main.h"

int main(int argc, char* argv[]) {
    if (!Application::prepareDisplay(argc, argv))
        return 1;
    Application::scaleToScreenDpi();
    Application application(argc, argv);
    TForm1 Form1; // the main form: closing it ends the event loop
    Form1.show();
    return application.exec();
}
