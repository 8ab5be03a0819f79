#pragma once

#include <QApplication>

#include <exception>
#include <functional>

// The application object. An exception that leaves an event handler is shown in the error box; then the
// program goes on. The form's handlers run under runHandler; notify is the last net for any other.
class Application : public QApplication {
    Q_OBJECT

public:
    Application(int& argc, char** argv);

    // Chooses the Qt platform from the environment and the program's arguments (Platform.h) before the
    // application object exists.
    // Where no window can be shown, says why in one line and returns false: the program then exits with 1,
    // rather than Qt aborting with its advice to reinstall. Where a display is named but the platform
    // cannot start on it, the same line gives each platform's own reason, and the program exits with 1.
    static bool prepareDisplay(int argc, const char* const* argv);

    // Scales the layout to the screen's DPI by the exact factor (dpi / 96, 1.5 at 144 dpi), as Qt 6 does by
    // itself; for Qt 5, which has it off. Called before the application object exists. A user's own
    // QT_ENABLE_HIGHDPI_SCALING=0 still switches it off.
    static void scaleToScreenDpi();

    bool notify(QObject* receiver, QEvent* event) override;

    // Runs a handler, showing an exception that leaves it in the error box, so that none unwinds through
    // Qt's own code (which is built without exceptions).
    static void runHandler(const std::function<void()>& handler);

    // The error box: critical icon, one OK button, the application's title as caption, application-modal.
    // The window that was active before is active again afterwards.
    static void showException(const std::exception& error);
};
