#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace DialogFont {

struct Deleter {
    void operator()(HFONT font) const { DeleteObject(font); }
};
// A font the dialog owns; deleted when it is replaced or the dialog is gone.
using Font = std::unique_ptr<std::remove_pointer_t<HFONT>, Deleter>;

// A line of text and the room a control leaves it, in pixels.
struct TextRoom {
    std::string text;
    int width;
    int height;
};

// The dialog's font at `dpi`: "System" at a character height of 13 pixels at 96 dpi, scaled, where every
// text fits its room with it; else the system's message font face at the same height, which is narrower.
Font choose(const std::vector<TextRoom>& texts, int dpi);

} // namespace DialogFont
