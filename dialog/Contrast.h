#pragma once

#include <QColor>
#include <QList>

namespace dialog {

// WCAG 2.1 asks 4.5:1 of text of the dialog's size (level AA). The aim is a little higher: a style may shade
// the panel under the text a few levels off the palette's window colour (Fusion's group box: #ececec on
// #efefef).
constexpr double aimedContrast = 4.8;

// WCAG 2.1 contrast ratio of two opaque colours: 1 for the same colour, 21 for black on white.
double contrastRatio(const QColor& first, const QColor& second);

// `text` moved toward `towards` in small steps until it reaches aimedContrast against each of
// `backgrounds`; toward black or white instead where `towards` itself falls short. So a palette's grey stays
// as grey as it may be, and on its own side of the background.
QColor readableColour(const QColor& text, const QColor& towards, const QList<QColor>& backgrounds);

} // namespace dialog
