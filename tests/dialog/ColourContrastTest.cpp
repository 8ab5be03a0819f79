#include "dialog/ColourContrast.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using dialog::Rgb;

TEST(ContrastRatio, RunsFromOneForTheSameColourToTwentyOneForBlackOnWhite) {
    const Rgb black{0, 0, 0}, white{255, 255, 255}, grey{0x76, 0x76, 0x76};
    EXPECT_DOUBLE_EQ(dialog::contrastRatio(black, white), 21);
    EXPECT_DOUBLE_EQ(dialog::contrastRatio(white, black), 21);
    EXPECT_DOUBLE_EQ(dialog::contrastRatio(grey, grey), 1);
    // #767676 on white is the lightest grey that reaches 4.5:1, a figure WCAG's own examples give.
    EXPECT_NEAR(dialog::contrastRatio(grey, white), 4.54, 0.01);
}

struct Palette {
    const char* name;
    Rgb text, towards;
    std::vector<Rgb> backgrounds;
    Rgb goal; // where the grey moves to: `towards`, or black or white where that falls short
};

class ReadableColour : public testing::TestWithParam<Palette> {};

// Reaches the aim against every background, on the straight way from the grey to its goal, and no
// further along it than needed: the grey as grey as it may be.
TEST_P(ReadableColour, IsTheGreyMovedTowardItsGoalJustUntilItReads) {
    const Palette& row = GetParam();
    const Rgb readable = dialog::readableColour(row.text, row.towards, row.backgrounds);
    const auto lowest = [&](const Rgb& colour) {
        double ratio = 21;
        for (const Rgb& background : row.backgrounds)
            ratio = std::min(ratio, dialog::contrastRatio(colour, background));
        return ratio;
    };
    EXPECT_GE(lowest(readable), dialog::aimedContrast);
    const auto between = [](int value, int a, int b) { return value >= std::min(a, b) && value <= std::max(a, b); };
    EXPECT_TRUE(between(readable.red, row.text.red, row.goal.red) &&
                between(readable.green, row.text.green, row.goal.green) &&
                between(readable.blue, row.text.blue, row.goal.blue));
    if (lowest(row.text) >= dialog::aimedContrast) {
        EXPECT_EQ(readable, row.text);
    } else {
        // A step of 1/64 back toward the grey falls short.
        const auto back = [&](int from, int to) { return from + (to - from) * 63 / 64; };
        const Rgb lessMoved{back(readable.red, row.text.red), back(readable.green, row.text.green),
                            back(readable.blue, row.text.blue)};
        EXPECT_LT(lowest(lessMoved), dialog::aimedContrast + 0.3);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Palettes, ReadableColour,
    testing::Values(
        // Wine's default colours: GrayText on ButtonFace, toward ButtonText.
        Palette{"wine_default", {0xA6, 0xA6, 0xA6}, {0, 0, 0}, {{0xF0, 0xF0, 0xF0}}, {0, 0, 0}},
        Palette{"dark", {0x7F, 0x7F, 0x7F}, {255, 255, 255}, {{0x35, 0x35, 0x35}}, {255, 255, 255}},
        Palette{"high_contrast", {0x5C, 0x5C, 0x5C}, {255, 255, 0}, {{0, 0, 0}}, {255, 255, 0}},
        // Two panels, the active and the inactive one, a few levels apart.
        Palette{"two_panels", {0xA0, 0xA0, 0xA0}, {0, 0, 0}, {{0xEF, 0xEF, 0xEF}, {0xE0, 0xE0, 0xE0}}, {0, 0, 0}},
        // The text colour itself falls short of the aim: the grey goes toward black instead.
        Palette{"towards_too_light", {0xB0, 0xB0, 0xB0}, {0x90, 0x90, 0x90}, {{0xF0, 0xF0, 0xF0}}, {0, 0, 0}},
        Palette{"readable_already", {0x30, 0x30, 0x30}, {0, 0, 0}, {{255, 255, 255}}, {0, 0, 0}}),
    [](const testing::TestParamInfo<Palette>& info) { return info.param.name; });

} // namespace
