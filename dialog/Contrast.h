#pragma once

// The warning's contrast rule (ColourContrast.h) in Qt's colours.

#include "ColourContrast.h"

#include <QColor>
#include <QList>

namespace dialog {

double contrastRatio(const QColor& first, const QColor& second);

QColor readableColour(const QColor& text, const QColor& towards, const QList<QColor>& backgrounds);

} // namespace dialog
