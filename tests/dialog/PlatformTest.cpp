// The Qt platform the program asks for, and when it says there is no display, from the environment.

#include "dialog/Platform.h"

#include <gtest/gtest.h>

namespace {

using dialog::DisplayEnvironment;

struct PlatformCase {
    const char* name;
    DisplayEnvironment environment;
    const char* platform;
};

TEST(Platform, ChosenFromTheSession) {
    const PlatformCase cases[] = {
        {"GNOME on Wayland with Xwayland", {"GNOME", ":0", "wayland-0", ""}, "xcb"},
        {"GNOME named among others", {"ubuntu:GNOME", ":0", "wayland-0", ""}, "xcb"},
        {"GNOME Classic", {"GNOME-Classic:GNOME", ":1", "wayland-0", ""}, "xcb"},
        {"GNOME in lower case", {"gnome", ":0", "wayland-0", ""}, "xcb"},
        {"GNOME without an X display", {"GNOME", "", "wayland-0", ""}, ""},
        {"GNOME, the user's Wayland", {"GNOME", ":0", "wayland-0", "wayland"}, ""},
        {"GNOME, the user's offscreen", {"GNOME", ":0", "", "offscreen"}, ""},
        {"sway", {"sway", ":0", "wayland-1", ""}, ""},
        {"KDE", {"KDE", ":1", "wayland-0", ""}, ""},
        {"a name that only contains GNOME", {"NotGNOMEish", ":0", "wayland-0", ""}, ""},
        {"no desktop named", {"", ":0", "wayland-0", ""}, ""},
    };
    for (const PlatformCase& row : cases)
        EXPECT_EQ(dialog::chosenPlatform(row.environment), row.platform) << row.name;
}

TEST(Platform, NoDisplayWithoutXOrWayland) {
    EXPECT_EQ(dialog::missingDisplay({"GNOME", "", "", ""}), "neither DISPLAY nor WAYLAND_DISPLAY is set");
    EXPECT_EQ(dialog::missingDisplay({"", ":0", "", ""}), "");
    EXPECT_EQ(dialog::missingDisplay({"", "", "wayland-0", ""}), "");
    // A platform of the user's own may need neither.
    EXPECT_EQ(dialog::missingDisplay({"", "", "", "offscreen"}), "");
}

} // namespace
