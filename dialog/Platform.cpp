/*
 * Decides, from the command line and the display environment, which Qt platform the dialog asks
 * for and whether any window can be shown at all. chosenPlatform and missingDisplay both step
 * aside once userPlatform is set.
 */
#include "Platform.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace dialog {

namespace {

// Lowers each colon-separated name before comparing, so "GNOME" in "ubuntu:GNOME" matches. An
// empty string yields no name and false.
bool namesGnome(const std::string& currentDesktop) {
    std::istringstream names(currentDesktop);
    std::string name;
    while (std::getline(names, name, ':')) {
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (name == "gnome")
            return true;
    }
    return false;
}

} // namespace

std::string platformArgument(int argc, const char* const* argv) {
    std::string platform;
    // The i + 1 < argc bound keeps a trailing -platform with no value from reading past argv. A
    // later option overwrites an earlier one.
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "-platform" || argument == "--platform")
            platform = argv[++i];
    }
    return platform;
}

std::string chosenPlatform(const DisplayEnvironment& environment) {
    if (environment.userPlatform.empty() && !environment.display.empty() &&
        namesGnome(environment.currentDesktop))
        return "xcb;wayland";
    return "";
}

std::string missingDisplay(const DisplayEnvironment& environment) {
    if (environment.userPlatform.empty() && environment.display.empty() && environment.waylandDisplay.empty())
        return "neither DISPLAY nor WAYLAND_DISPLAY is set";
    return "";
}

} // namespace dialog
