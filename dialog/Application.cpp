#include "Application.h"

#include "ErrorBoxText.h"
#include "settings/FileSystem.h"

#include <QFile>
#include <QMessageBox>
#include <QPointer>

// Qt adds the program's folder to its plugin search path while the object is built. That folder is
// Quarven's and may be writable by others, so plugins come from Qt's own folders only from here on
// (docs/security.md: what Qt has searched there before this line).
Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    removeLibraryPath(applicationDirPath());
}

void Application::scaleToScreenDpi() {
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
#endif
}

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

// The message names the settings file, whose path is bytes: decoded as Qt decodes file names, so that a
// folder named in another encoding reads as well as it can.
void Application::showException(const std::exception& error) {
    const QPointer<QWidget> previouslyActive = QApplication::activeWindow();
    QMessageBox box(QMessageBox::Critical,
                    QFile::decodeName(dialog::applicationTitle(settings::executablePath()).c_str()),
                    QFile::decodeName(dialog::errorBoxText(error.what()).c_str()), QMessageBox::Ok,
                    previouslyActive);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    if (previouslyActive)
        previouslyActive->activateWindow();
}
