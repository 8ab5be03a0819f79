// The least a Qt Widgets program does to show a window: the yardstick for ComSetup's start-up.
// Without an argument the window is empty; with "text" it holds one line of text, so that it pays for the
// fonts as any window with words in it must; with "label" the top-level window is itself a QLabel with one
// line of text, the least a window with words can be.

#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <cstring>
#include <memory>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    const char* kind = argc > 1 ? argv[1] : "";
    const QString text = QStringLiteral("Choose COM interfaces");
    std::unique_ptr<QWidget> window;
    if (std::strcmp(kind, "label") == 0) {
        window = std::make_unique<QLabel>(text);
    } else {
        window = std::make_unique<QWidget>();
        if (std::strcmp(kind, "text") == 0)
            new QLabel(text, window.get());
    }
    window->resize(343, 169);
    window->show();
    return application.exec();
}
