#pragma once

#include <string>

namespace dialog {

// The environment that decides where the dialog is shown; an unset variable is empty.
struct DisplayEnvironment {
    std::string currentDesktop; // XDG_CURRENT_DESKTOP: desktop names separated by colons
    std::string display;        // DISPLAY
    std::string waylandDisplay; // WAYLAND_DISPLAY
    std::string userPlatform;   // Qt's -platform option, else QT_QPA_PLATFORM
};

// The platform named by Qt's -platform (or --platform) option among the arguments, the last one where
// several are; "" where none is.
std::string platformArgument(int argc, const char* const* argv);

// The Qt platform to ask for, or "" to leave the choice to Qt. GNOME's compositor draws no frame for a
// Wayland client, so Qt would draw its own, which cuts the title and shows minimise and maximise: in a
// GNOME session with an X display the dialog goes through Xwayland, as Qt 5 did, and through Wayland where
// no X server answers. A platform the user chose always wins.
std::string chosenPlatform(const DisplayEnvironment& environment);

// Why no window can be shown, or "" where Qt may try: without a platform chosen by the user, Qt needs an X
// or a Wayland display.
std::string missingDisplay(const DisplayEnvironment& environment);

} // namespace dialog
