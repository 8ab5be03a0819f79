/*
 * Picks the dialog's font for a DPI. It builds "System" at the scaled height and measures every
 * text with it in a memory DC, keeping it only where each text fits its room. Otherwise it builds
 * the system's message font face at the same height.
 */
#include "DialogFont.h"

#include "Dpi.h"

#include <algorithm>
#include <cwchar>

namespace {

constexpr int characterHeight = 13; // pixels at 96 dpi

DialogFont::Font createFont(const wchar_t* face, int dpi) {
    LOGFONTW description{};
    description.lfHeight =
        -Dpi::scaled(characterHeight, dpi); // negative: the character height, not the cell's
    description.lfWeight = FW_NORMAL;
    description.lfCharSet = DEFAULT_CHARSET;
    // Copies at most LF_FACESIZE - 1 characters; the zeroed description keeps the name terminated.
    std::wcsncpy(description.lfFaceName, face, LF_FACESIZE - 1);
    return DialogFont::Font(CreateFontIndirectW(&description));
}

bool fits(HFONT font, const std::vector<DialogFont::TextRoom>& texts) {
    // A memory DC compatible with the screen measures without drawing. The previous font is
    // selected back before the DC is deleted.
    const HDC context = CreateCompatibleDC(nullptr);
    const HGDIOBJ previous = SelectObject(context, font);
    const bool allFit = std::all_of(texts.begin(), texts.end(), [context](const DialogFont::TextRoom& room) {
        SIZE extent{};
        GetTextExtentPoint32A(context, room.text.c_str(), static_cast<int>(room.text.size()), &extent);
        return extent.cx <= room.width && extent.cy <= room.height;
    });
    SelectObject(context, previous);
    DeleteDC(context);
    return allFit;
}

// The face of the font that message boxes use, the system's own dialog font.
std::wstring messageFontFace() {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        return L"MS Shell Dlg 2";
    return metrics.lfMessageFont.lfFaceName;
}

} // namespace

namespace DialogFont {

Font choose(const std::vector<TextRoom>& texts, int dpi) {
    Font system = createFont(L"System", dpi);
    // A null System font skips measuring and falls through to the message font.
    if (system && fits(system.get(), texts))
        return system;
    return createFont(messageFontFace().c_str(), dpi);
}

} // namespace DialogFont
