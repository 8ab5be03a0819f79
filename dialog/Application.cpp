#include "Application.h"

#include "ErrorBoxText.h"
#include "settings/FileSystem.h"

#include <QMessageBox>
#include <QPointer>

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        showException(error);
        return false;
    }
}

void Application::runHandler(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        showException(error);
    }
}

void Application::showException(const std::exception& error) {
    const QPointer<QWidget> previouslyActive = QApplication::activeWindow();
    QMessageBox box(QMessageBox::Critical,
                    QString::fromStdString(dialog::applicationTitle(settings::executablePath())),
                    QString::fromLocal8Bit(dialog::errorBoxText(error.what()).c_str()), QMessageBox::Ok,
                    previouslyActive);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    if (previouslyActive)
        previouslyActive->activateWindow();
}
