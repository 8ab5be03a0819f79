// The Qt platform the program asks for, and when it says there is no display, from the environment.

#include "dialog/Platform.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using dialog::DisplayEnvironment;

// One table row: the name printed beside a failure, the environment passed in, and the platform
// expected back, where "" means none. As the rows use it, the environment holds the desktop name,
// the X display, the Wayland display and a platform the user set.
struct PlatformCase {
    const char* name;
    DisplayEnvironment environment;
    const char* platform;
};

// "xcb;wayland" comes back only when GNOME is a whole colon-separated entry of the desktop name,
// in any case, an X display is set and the user set no platform. For example, "NotGNOMEish" and an
// empty DISPLAY both give "".
TEST(Platform, ChosenFromTheSession) {
    const PlatformCase cases[] = {
        {"GNOME on Wayland with Xwayland", {"GNOME", ":0", "wayland-0", ""}, "xcb;wayland"},
        {"GNOME named among others", {"ubuntu:GNOME", ":0", "wayland-0", ""}, "xcb;wayland"},
        {"GNOME Classic", {"GNOME-Classic:GNOME", ":1", "wayland-0", ""}, "xcb;wayland"},
        {"GNOME in lower case", {"gnome", ":0", "wayland-0", ""}, "xcb;wayland"},
        {"GNOME without an X display", {"GNOME", "", "wayland-0", ""}, ""},
        {"GNOME, the user's Wayland", {"GNOME", ":0", "wayland-0", "wayland"}, ""},
        {"GNOME, the user's offscreen", {"GNOME", ":0", "", "offscreen"}, ""},
        {"sway", {"sway", ":0", "wayland-1", ""}, ""},
        {"KDE", {"KDE", ":1", "wayland-0", ""}, ""},
        {"a name that only contains GNOME", {"NotGNOMEish", ":0", "wayland-0", ""}, ""},
        {"no desktop named", {"", ":0", "wayland-0", ""}, ""},
    };
    // Each row's name goes into the failure message, so a failing row is named.
    for (const PlatformCase& row : cases)
        EXPECT_EQ(dialog::chosenPlatform(row.environment), row.platform) << row.name;
}

// A message comes back only when both displays and the user's platform are empty.
TEST(Platform, NoDisplayWithoutXOrWayland) {
    EXPECT_EQ(dialog::missingDisplay({"GNOME", "", "", ""}), "neither DISPLAY nor WAYLAND_DISPLAY is set");
    EXPECT_EQ(dialog::missingDisplay({"", ":0", "", ""}), "");
    EXPECT_EQ(dialog::missingDisplay({"", "", "wayland-0", ""}), "");
    // A platform of the user's own may need neither.
    EXPECT_EQ(dialog::missingDisplay({"", "", "", "offscreen"}), "");
}

// Judging by these rows, only arguments after argv[0] are searched, and the last -platform or
// --platform that has a name after it wins. A trailing flag with no name gives "".
TEST(Platform, FromTheCommandLine) {
    struct ArgumentCase {
        const char* name;
        std::vector<const char*> argv;
        const char* platform;
    };
    const ArgumentCase cases[] = {
        {"none", {"ComSetup"}, ""},
        {"-platform", {"ComSetup", "-platform", "wayland"}, "wayland"},
        {"--platform, after another argument", {"ComSetup", "-style", "Fusion", "--platform", "xcb"}, "xcb"},
        {"the last of two", {"ComSetup", "-platform", "xcb", "-platform", "offscreen"}, "offscreen"},
        {"-platform without a name", {"ComSetup", "-platform"}, ""},
        {"the program named -platform", {"-platform", "xcb"}, ""},
    };
    for (const ArgumentCase& row : cases)
        EXPECT_EQ(dialog::platformArgument(static_cast<int>(row.argv.size()), row.argv.data()), row.platform)
            << row.name;
}

} // namespace
