#include "Application.h"

#include "ErrorBoxText.h"
#include "Platform.h"
#include "settings/FileSystem.h"

#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string environmentVariable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

void sayNoDisplay(const QString& reason) {
    std::fprintf(stderr, "no display: %s\n", reason.simplified().toLocal8Bit().constData());
}

// While the application object starts its platform, Qt's messages are held: a platform that cannot start
// logs its reason and then ends the program through a fatal message, which becomes one line and exit
// status 1. Once it has started, the messages go on to Qt's own handler as they came.
struct HeldMessage {
    QtMsgType type;
    bool hasCategory;
    std::string category; // copied: the plugin that named it may be unloaded since
    QString text;
};
std::vector<HeldMessage> heldMessages;
QtMessageHandler qtHandler = nullptr;

// Each platform Qt tried, with what was logged before Qt gave it up: "wayland: Failed to create
// wl_display (...); xcb: could not connect to display :9".
QString whyNoPlatformStarted(const QString& fatalText) {
    QStringList reasons, pending;
    for (const HeldMessage& held : heldMessages) {
        if (held.category == "qt.qpa.plugin" && held.text.startsWith(QLatin1String("Could not "))) {
            const QString platform = held.text.section(QLatin1Char('"'), 1, 1);
            reasons << platform + QLatin1String(": ") +
                           (pending.isEmpty() ? held.text : pending.join(QLatin1String("; ")));
            pending.clear();
        } else {
            pending << held.text;
        }
    }
    return reasons.isEmpty() ? fatalText.section(QLatin1Char('\n'), 0, 0) : reasons.join(QLatin1String("; "));
}

void holdMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        sayNoDisplay(whyNoPlatformStarted(text));
        std::_Exit(1);
    }
    heldMessages.push_back(
        {type, context.category != nullptr, context.category ? context.category : "", text});
}

void passHeldMessagesOn() {
    if (!qtHandler)
        return;
    qInstallMessageHandler(qtHandler);
    for (const HeldMessage& held : heldMessages)
        qtHandler(held.type,
                  QMessageLogContext(nullptr, 0, nullptr, held.hasCategory ? held.category.c_str() : nullptr),
                  held.text);
    heldMessages.clear();
    qtHandler = nullptr;
}

} // namespace

// Qt adds the program's folder to its plugin search path while the object is built. That folder is
// Quarven's and may be writable by others, so plugins come from Qt's own folders only from here on
// (docs/security.md: what Qt has searched there before this line).
Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    removeLibraryPath(applicationDirPath());
    passHeldMessagesOn();
}

bool Application::prepareDisplay(int argc, const char* const* argv) {
    std::string userPlatform = dialog::platformArgument(argc, argv);
    if (userPlatform.empty())
        userPlatform = environmentVariable("QT_QPA_PLATFORM");
    const dialog::DisplayEnvironment environment{environmentVariable("XDG_CURRENT_DESKTOP"),
                                                 environmentVariable("DISPLAY"),
                                                 environmentVariable("WAYLAND_DISPLAY"), userPlatform};
    const std::string missing = dialog::missingDisplay(environment);
    if (!missing.empty()) {
        sayNoDisplay(QString::fromStdString(missing));
        return false;
    }
    const std::string platform = dialog::chosenPlatform(environment);
    if (!platform.empty())
        qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(platform));
    qtHandler = qInstallMessageHandler(holdMessage);
    return true;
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
