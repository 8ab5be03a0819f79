// Starts the real ComSetup.exe and reads its dialog off the screen as a user sees it: in each caption (the
// port names, the group's caption) and in the warning, the text's colour against the colour most of the
// area has, its background. Each must read at 4.5:1 at least (WCAG 2.1, level AA). Waits for the picture to
// settle rather than for a time. Prints what it measured; the dialog at 96 dpi.
// Usage: dialog_colour_probe PROGRAM.exe

#include "DialogWindow.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <utility>
#include <vector>

namespace {

// The areas that hold text alone, in the dialog's client area at 96 dpi: a check box's caption right of
// its glyph, the group box's caption between its line's two ends, the memo's lines.
struct Area {
    const char* name;
    int left, top, width, height;
};
const Area areas[] = {
    {"COM1", 34, 32, 44, 17},      {"COM2", 34, 56, 44, 17},  {"COM3", 34, 80, 44, 17},
    {"COM4", 34, 104, 44, 17},     {"group caption", 12, 0, 90, 14},
    {"warning", 104, 48, 225, 57},
};

double luminance(COLORREF colour) {
    const auto linear = [](int value) {
        const double channel = value / 255.0;
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(GetRValue(colour)) + 0.7152 * linear(GetGValue(colour)) +
           0.0722 * linear(GetBValue(colour));
}

double contrast(COLORREF a, COLORREF b) {
    const double x = luminance(a), y = luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// Whether every area shows something besides its background: the dialog has painted its text.
bool painted(const std::vector<COLORREF>& pixels, int width) {
    for (const Area& area : areas) {
        const COLORREF first = pixels[static_cast<std::size_t>(area.top * width + area.left)];
        bool varies = false;
        for (int y = area.top; y < area.top + area.height && !varies; ++y)
            for (int x = area.left; x < area.left + area.width && !varies; ++x)
                varies = pixels[static_cast<std::size_t>(y * width + x)] != first;
        if (!varies)
            return false;
    }
    return true;
}

// The same picture twice in a row, every area painted, at least the client area at 96 dpi: the dialog has
// finished drawing. Empty where it has not in 600 looks a tenth of a second apart (a minute, and more where
// Wine is slow to read the screen).
std::vector<COLORREF> settledPicture(HWND dialog, int& width, int& height) {
    std::vector<COLORREF> previous;
    for (int attempt = 0; attempt < 600; ++attempt) {
        std::vector<COLORREF> pixels = capture(dialog, width, height);
        if (pixels == previous && width >= 343 && height >= 169 && painted(pixels, width))
            return pixels;
        previous = std::move(pixels);
        Sleep(100);
    }
    return {};
}

// Measures each area of the settled picture and gives how many read below 4.5:1.
int unreadableAreas(const std::vector<COLORREF>& pixels, int width) {
    int unreadable = 0;
    std::printf("system colours: button face #%06lX, button text #%06lX, grey text #%06lX\n",
                GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNTEXT), GetSysColor(COLOR_GRAYTEXT));
    for (const Area& area : areas) {
        std::map<COLORREF, int> counts;
        for (int y = area.top; y < area.top + area.height; ++y)
            for (int x = area.left; x < area.left + area.width; ++x)
                ++counts[pixels[static_cast<std::size_t>(y * width + x)]];
        const COLORREF background =
            std::max_element(counts.begin(), counts.end(),
                             [](const auto& a, const auto& b) { return a.second < b.second; })
                ->first;
        COLORREF text = background;
        for (const auto& [colour, count] : counts)
            if (contrast(colour, background) > contrast(text, background))
                text = colour;
        const double ratio = contrast(text, background);
        // COLORREF is 0x00BBGGRR: shown as #RRGGBB.
        const auto hex = [](COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); };
        std::printf("%-13s text #%06X on #%06X: %.2f:1%s\n", area.name, hex(text), hex(background), ratio,
                    ratio >= 4.5 ? "" : "  FAIL: below 4.5:1");
        if (ratio < 4.5)
            ++unreadable;
    }
    return unreadable;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::printf("usage: dialog_colour_probe PROGRAM.exe\n");
        return 2;
    }
    PROCESS_INFORMATION process{};
    if (!startProgram(argv[1], process))
        return 1;
    int failures = 0;
    const HWND dialog = waitForDialog(process);
    if (!dialog) {
        std::printf("FAIL: the dialog window appears\n");
        ++failures;
    } else {
        failures += !hasProgramTitle(dialog);
        SetForegroundWindow(dialog);
        int width = 0, height = 0;
        const std::vector<COLORREF> pixels = settledPicture(dialog, width, height);
        if (pixels.empty()) {
            std::printf("FAIL: the dialog finishes painting: its picture, %dx%d, still changed or left an area "
                        "blank at the last of 600 looks\n",
                        width, height);
            ++failures;
        } else {
            failures += unreadableAreas(pixels, width);
        }
        PostMessageA(dialog, WM_CLOSE, 0, 0);
    }
    if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
        std::printf("FAIL: the program ends when its dialog is closed\n");
        ++failures;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    std::printf("%s\n", failures ? "colours FAILED" : "every text reads at 4.5:1 or more");
    return failures ? 1 : 0;
}
