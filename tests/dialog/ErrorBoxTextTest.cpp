/*
 * Checks two helpers against parameterised GoogleTest tables: applicationTitle, which makes a
 * window title from an executable path, and errorBoxText, which decides whether a message gets a
 * closing full stop. Each row's name is both the test's suffix and what PrintTo prints, so a
 * failing row is reported by name, not by its raw strings.
 */
#include "dialog/ErrorBoxText.h"
#include "settings/FileSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

namespace {

// One row: name becomes part of the test name, so it must be unique and use only letters, digits
// and underscores; executable and title are UTF-8 byte strings.
struct TitleCase {
    const char* name;
    const char* executable;
    const char* title;
};

void PrintTo(const TitleCase& row, std::ostream* out) {
    *out << row.name;
}

class ApplicationTitle : public testing::TestWithParam<TitleCase> {};

// The cases write directories with '/'; each platform's own separator takes its place.
TEST_P(ApplicationTitle, IsTheFileNameCutAtItsFirstDotWithTheRestInLowerCase) {
    std::string path = GetParam().executable;
    std::replace(path.begin(), path.end(), '/', settings::pathSeparators.front());
    // Only the file name after the last separator counts, cut at its first dot: "/x/a.b.exe" gives
    // "a", and ".hidden" gives an empty title. The first character keeps its case and the rest are
    // lowered.
    EXPECT_EQ(dialog::applicationTitle(path), GetParam().title);
}

INSTANTIATE_TEST_SUITE_P(
    Names, ApplicationTitle,
    testing::Values(TitleCase{"in_a_folder", "/opt/quarven/ComSetup", "Comsetup"},
                    TitleCase{"cut_at_the_first_dot", "/x/a.b.exe", "a"}, TitleCase{"one_letter", "X", "X"},
                    TitleCase{"upper_case_with_extension", "COMSETUP.EXE", "Comsetup"},
                    TitleCase{"mixed_case", "comSETUP", "comsetup"},
                    TitleCase{"dots_in_the_folder_only", "/dir.with.dots/Tool", "Tool"},
                    TitleCase{"leading_dot", ".hidden", ""}, TitleCase{"empty", "", ""},
                    // Every character after the first, not only ASCII letters, as the system lowers it.
                    TitleCase{"latin_letters_beyond_ascii", "/x/ÄBC-ÖSETUP.exe", "Äbc-ösetup"},
                    TitleCase{"accented_first_letter", "ÉCOLE.EXE", "École"},
                    TitleCase{"cyrillic", "ПРОГРАММА.exe", "Программа"},
                    TitleCase{"letters_beyond_ascii_only", "ÄÖÜ", "Äöü"}),
    [](const testing::TestParamInfo<TitleCase>& info) { return info.param.name; });

struct TextCase {
    const char* name;
    const char* message;
    const char* text;
};

void PrintTo(const TextCase& row, std::ostream* out) {
    *out << row.name;
}

class ErrorBoxText : public testing::TestWithParam<TextCase> {};

TEST_P(ErrorBoxText, EndsInAFullStopWhenTheLastCharacterSortsAfterIt) {
    // The last byte is compared with '.' (0x2E). ' ' (0x20), '!' (0x21) and ',' (0x2C) leave the
    // message as it is, while '/' (0x2F), '7' (0x37) and 0xE4 gain a full stop, so the byte is
    // compared as unsigned; an empty message stays empty.
    EXPECT_EQ(dialog::errorBoxText(GetParam().message), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ErrorBoxText,
    testing::Values(TextCase{"ends_in_a_letter", "Unable to write to /x/Quarven.ini",
                             "Unable to write to /x/Quarven.ini."},
                    TextCase{"ends_in_a_full_stop", "Done.", "Done."},
                    TextCase{"ends_in_an_exclamation_mark", "Done!", "Done!"}, TextCase{"empty", "", ""},
                    TextCase{"ends_in_a_slash", "ends in a slash/", "ends in a slash/."},
                    TextCase{"ends_in_a_digit", "ends in a digit 7", "ends in a digit 7."},
                    TextCase{"ends_in_a_comma", "ends in a comma,", "ends in a comma,"},
                    TextCase{"ends_in_a_blank", "ends in a blank ", "ends in a blank "},
                    TextCase{"ends_in_a_high_byte", "ends in a high byte \xE4", "ends in a high byte \xE4."}),
    [](const testing::TestParamInfo<TextCase>& info) { return info.param.name; });

} // namespace
