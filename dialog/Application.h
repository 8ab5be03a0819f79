#pragma once

#include <QApplication>

#include <exception>
#include <functional>

// The application object. An exception that leaves an event handler ends up here, where Qt dispatched
// the event, and is shown in the error box; then the program goes on.
class Application : public QApplication {
    Q_OBJECT

public:
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Runs a handler that no event dispatch surrounds (the form's creation) with the same care.
    static void runHandler(const std::function<void()>& handler);

    // The error box: critical icon, one OK button, the application's title as caption, application-modal.
    // The window that was active before is active again afterwards.
    static void showException(const std::exception& error);
};
