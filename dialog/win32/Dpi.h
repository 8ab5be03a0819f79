#pragma once

#include <windows.h>

// The dialog is laid out in pixels at 96 dpi and drawn at the DPI of the monitor it is on.
namespace Dpi {

constexpr int design = 96;

// The DPI of the monitor `window` is on: GetDpiForWindow where user32 has it (Windows 10 1607 on), else the
// screen's (LOGPIXELSY), which is the one DPI of older systems.
int ofWindow(HWND window);

// `pixels` at 96 dpi at `dpi`, rounded to whole pixels.
inline int scaled(int pixels, int dpi) {
    return MulDiv(pixels, dpi, design);
}

// Leaves the layout and the fonts on a DPI change to the dialog's own WM_DPICHANGED handler; the dialog
// manager of Windows 10 1703 on would otherwise rescale the empty template over it. Does nothing where
// user32 lacks SetDialogDpiChangeBehavior.
void layOutOnDpiChangeAlone(HWND dialog);

} // namespace Dpi
