#pragma once

#include <windows.h>

#include <exception>
#include <functional>

// What the application object does for the Win32 dialog: an exception that leaves an event handler is
// caught where the message was dispatched and shown in the error box; then the program goes on.
namespace Application {

// Runs a handler; an exception from it is shown in the error box owned by `owner`.
void runHandler(HWND owner, const std::function<void()>& handler);

// The error box: error icon, one OK button, the application's title as caption. Owned by `owner`, which
// is disabled while it is shown and active again afterwards.
void showException(HWND owner, const std::exception& error);

} // namespace Application
