// The least a Qt Widgets program does to show a window: the yardstick for ComSetup's start-up.
// With the argument "text" the window holds one line of text, so that it pays for the fonts as any
// window with words in it must; without, it is empty.

#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <cstring>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    const bool withText = argc > 1 && std::strcmp(argv[1], "text") == 0;
    QWidget window;
    window.resize(343, 169);
    if (withText)
        new QLabel(QStringLiteral("Choose COM interfaces"), &window);
    window.show();
    return application.exec();
}
