#include "dialog/ErrorBoxText.h"
#include "settings/FileSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

struct TitleCase {
    const char* executable;
    const char* title;
};

class ApplicationTitle : public testing::TestWithParam<TitleCase> {};

// The cases write directories with '/'; each platform's own separator takes its place.
TEST_P(ApplicationTitle, IsTheFileNameCutAtItsFirstDotWithTheRestInLowerCase) {
    std::string path = GetParam().executable;
    std::replace(path.begin(), path.end(), '/', settings::pathSeparators.front());
    EXPECT_EQ(dialog::applicationTitle(path), GetParam().title);
}

INSTANTIATE_TEST_SUITE_P(
    Names, ApplicationTitle,
    testing::Values(TitleCase{"/opt/quarven/ComSetup", "Comsetup"}, TitleCase{"/x/a.b.exe", "a"},
                    TitleCase{"X", "X"}, TitleCase{"COMSETUP.EXE", "Comsetup"},
                    TitleCase{"comSETUP", "comsetup"}, TitleCase{"/dir.with.dots/Tool", "Tool"},
                    TitleCase{".hidden", ""}, TitleCase{"", ""},
                    // Every character after the first, not only ASCII letters, as the system lowers it.
                    TitleCase{"/x/ÄBC-ÖSETUP.exe", "Äbc-ösetup"}, TitleCase{"ÉCOLE.EXE", "École"},
                    TitleCase{"ПРОГРАММА.exe", "Программа"}, TitleCase{"ÄÖÜ", "Äöü"}),
    [](const testing::TestParamInfo<TitleCase>& info) { return "case" + std::to_string(info.index); });

struct TextCase {
    const char* message;
    const char* text;
};

class ErrorBoxText : public testing::TestWithParam<TextCase> {};

TEST_P(ErrorBoxText, EndsInAFullStopWhenTheLastCharacterSortsAfterIt) {
    EXPECT_EQ(dialog::errorBoxText(GetParam().message), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ErrorBoxText,
    testing::Values(TextCase{"Unable to write to /x/Quarven.ini", "Unable to write to /x/Quarven.ini."},
                    TextCase{"Done.", "Done."}, TextCase{"Done!", "Done!"}, TextCase{"", ""},
                    TextCase{"ends in a slash/", "ends in a slash/."},
                    TextCase{"ends in a digit 7", "ends in a digit 7."},
                    TextCase{"ends in a comma,", "ends in a comma,"},
                    TextCase{"ends in a blank ", "ends in a blank "},
                    TextCase{"ends in a high byte \xE4", "ends in a high byte \xE4."}),
    [](const testing::TestParamInfo<TextCase>& info) { return "case" + std::to_string(info.index); });

} // namespace
