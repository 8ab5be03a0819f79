#include "Main.h"
#include "Application.h"

int main(int argc, char* argv[]) {
    Application::scaleToScreenDpi();
    Application application(argc, argv);
    TForm1 form;
    Form1 = &form;
    form.show();
    return application.exec();
}
