#include "Contrast.h"

#include <vector>

namespace dialog {

namespace {

Rgb rgb(const QColor& colour) {
    const QColor converted = colour.toRgb();
    return {converted.red(), converted.green(), converted.blue()};
}

} // namespace

double contrastRatio(const QColor& first, const QColor& second) {
    return contrastRatio(rgb(first), rgb(second));
}

QColor readableColour(const QColor& text, const QColor& towards, const QList<QColor>& backgrounds) {
    std::vector<Rgb> panels;
    for (const QColor& background : backgrounds)
        panels.push_back(rgb(background));
    const Rgb readable = readableColour(rgb(text), rgb(towards), panels);
    return QColor(readable.red, readable.green, readable.blue);
}

} // namespace dialog
