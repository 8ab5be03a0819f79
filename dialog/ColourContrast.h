#pragma once

// How readable text is on its background, and how a grey is made readable: the one rule both front ends
// follow for the warning. Plain C++, no toolkit.

#include <vector>

namespace dialog {

// An opaque colour, 0-255 a channel.
struct Rgb {
    int red = 0, green = 0, blue = 0;
    friend bool operator==(const Rgb& a, const Rgb& b) {
        return a.red == b.red && a.green == b.green && a.blue == b.blue;
    }
};

// WCAG 2.1 asks 4.5:1 of text of the dialog's size (level AA). The aim is a little higher: a style may shade
// the panel under the text a few levels off the palette's window colour (Fusion's group box: #ececec on
// #efefef).
constexpr double aimedContrast = 4.8;

// WCAG 2.1 contrast ratio of two opaque colours: 1 for the same colour, 21 for black on white.
double contrastRatio(const Rgb& first, const Rgb& second);

// `text` moved toward `towards` in small steps until it reaches aimedContrast against each of
// `backgrounds`; toward black or white instead where `towards` itself falls short. So a system's grey stays
// as grey as it may be, and on its own side of the background.
Rgb readableColour(const Rgb& text, const Rgb& towards, const std::vector<Rgb>& backgrounds);

} // namespace dialog
