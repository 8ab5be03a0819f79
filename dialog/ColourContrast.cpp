#include "ColourContrast.h"

#include <algorithm>
#include <cmath>

namespace dialog {

namespace {

double relativeLuminance(const Rgb& colour) {
    const auto linear = [](int value) {
        const double channel = value / 255.0;
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.red) + 0.7152 * linear(colour.green) + 0.0722 * linear(colour.blue);
}

double lowestContrast(const Rgb& colour, const std::vector<Rgb>& backgrounds) {
    double lowest = 21;
    for (const Rgb& background : backgrounds)
        lowest = std::min(lowest, contrastRatio(colour, background));
    return lowest;
}

Rgb mixed(const Rgb& from, const Rgb& to, double share) {
    const auto mix = [share](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * share)); };
    return {mix(from.red, to.red), mix(from.green, to.green), mix(from.blue, to.blue)};
}

} // namespace

double contrastRatio(const Rgb& first, const Rgb& second) {
    const double a = relativeLuminance(first);
    const double b = relativeLuminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

Rgb readableColour(const Rgb& text, const Rgb& towards, const std::vector<Rgb>& backgrounds) {
    Rgb goal = towards;
    if (lowestContrast(goal, backgrounds) < aimedContrast) {
        // Against any one colour, black or white reaches 4.58:1 at least.
        const Rgb black{0, 0, 0}, white{255, 255, 255};
        goal = lowestContrast(black, backgrounds) > lowestContrast(white, backgrounds) ? black : white;
    }
    constexpr int steps = 64;
    for (int step = 0; step < steps; ++step) {
        const Rgb candidate = mixed(text, goal, double(step) / steps);
        if (lowestContrast(candidate, backgrounds) >= aimedContrast)
            return candidate;
    }
    return goal;
}

} // namespace dialog
