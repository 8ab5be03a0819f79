#include "Contrast.h"

#include <algorithm>
#include <cmath>

namespace dialog {

namespace {

double relativeLuminance(const QColor& colour) {
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

double lowestContrast(const QColor& colour, const QList<QColor>& backgrounds) {
    double lowest = 21;
    for (const QColor& background : backgrounds)
        lowest = std::min(lowest, contrastRatio(colour, background));
    return lowest;
}

QColor mixed(const QColor& from, const QColor& to, double share) {
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    const auto mix = [share](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * share)); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
}

} // namespace

double contrastRatio(const QColor& first, const QColor& second) {
    const double a = relativeLuminance(first);
    const double b = relativeLuminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor readableColour(const QColor& text, const QColor& towards, const QList<QColor>& backgrounds) {
    QColor goal = towards;
    if (lowestContrast(goal, backgrounds) < aimedContrast) {
        // Against any one colour, black or white reaches 4.58:1 at least.
        const QColor black(Qt::black), white(Qt::white);
        goal = lowestContrast(black, backgrounds) > lowestContrast(white, backgrounds) ? black : white;
    }
    constexpr int steps = 64;
    for (int step = 0; step < steps; ++step) {
        const QColor candidate = mixed(text, goal, double(step) / steps);
        if (lowestContrast(candidate, backgrounds) >= aimedContrast)
            return candidate;
    }
    return goal;
}

} // namespace dialog
