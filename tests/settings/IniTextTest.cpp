#include "settings/IniText.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace settings;
using namespace std::string_literals;
using Keys = std::vector<std::string>;

std::string utf16le(const std::u16string& text) {
    std::string bytes = "\xFF\xFE";
    for (char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

struct ListCase {
    const char* name;
    std::string file;
    Keys keys; // of section "Devices"
};

class ListKeys : public testing::TestWithParam<ListCase> {};

TEST_P(ListKeys, ListsTheFirstSectionsKeysInFileOrder) {
    EXPECT_EQ(IniText::listKeys(GetParam().file, "Devices"), GetParam().keys);
}

INSTANTIATE_TEST_SUITE_P(
    Syntax, ListKeys,
    testing::Values(
        ListCase{"empty_file", "", {}}, ListCase{"no_such_section", "[Main]\na=1\n", {}},
        ListCase{
            "keys_spelled_as_in_file", "[Devices]\nDevice1=COM1\n device3 = com3 \n", {"Device1", "device3"}},
        ListCase{"section_name_any_case", "[dEvIcEs]\nDevice2=COM2\n", {"Device2"}},
        ListCase{
            "duplicate_key_listed_twice", "[Devices]\nDevice1=COM1\nDEVICE1=COM2\n", {"Device1", "DEVICE1"}},
        ListCase{"first_section_only", "[Devices]\na=1\n[Other]\nb=2\n[Devices]\nc=3\n", {"a"}},
        ListCase{"comments_and_non_keys_skipped",
                 "[Devices]\n;Device1=COM1\n  ; x=y\n# y=z\n=novalue\nplain\n",
                 {"# y"}},
        ListCase{
            "keys_before_any_header_belong_nowhere", "Device1=COM1\n[Devices]\nDevice2=COM2\n", {"Device2"}},
        ListCase{"header_with_blanks_and_trailing_text", " \t[  Devices\t] junk\nk=v\n", {"k"}},
        ListCase{"header_without_closing_bracket", "[Devices\nk=v\n", {"k"}},
        ListCase{"lone_cr_lines", "[Devices]\ra=1\rb=2", {"a", "b"}},
        ListCase{"crlf_lines", "[Devices]\r\na=1\r\nb=2\r\n", {"a", "b"}},
        ListCase{"utf8_bom_before_header", "\xEF\xBB\xBF[Devices]\nk=v\n", {"k"}},
        ListCase{"nul_byte_inside_a_name", "[Devices]\nk\0x=v\n"s, {"k\0x"s}},
        ListCase{"utf16_little_endian", utf16le(u"[Devices]\r\nDevice1=COM1\r\n"), {"Device1"}},
        ListCase{
            "utf16_non_ascii_units_read_as_question_mark", utf16le(u"[Devices]\r\nD\u00e4=1\r\n"), {"D?"}},
        ListCase{"utf16_big_endian", "\xFE\xFF\0[\0D\0e\0v\0i\0c\0e\0s\0]\0\n\0k\0=\0v"s, {"k"}}),
    [](const testing::TestParamInfo<ListCase>& info) { return info.param.name; });

struct ReadCase {
    const char* name;
    std::string file;
    const char* key;
    std::string value;
};

class ReadKey : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadKey, ReadsTheFirstOccurrencesValue) {
    EXPECT_EQ(IniText::readKey(GetParam().file, "Devices", GetParam().key), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Syntax, ReadKey,
    testing::Values(ReadCase{"plain", "[Devices]\nDevice1=COM1\n", "Device1", "COM1"},
                    ReadCase{"absent_key_reads_empty", "[Devices]\nDevice1=COM1\n", "Device2", ""},
                    ReadCase{"key_any_case", "[Devices]\ndevice1=com1\n", "DEVICE1", "com1"},
                    ReadCase{"blanks_trimmed", "[Devices]\n \tDevice1 \v=\t COM1 \n", "Device1", "COM1"},
                    ReadCase{"double_quotes_removed", "[Devices]\nk= \"a b\" \n", "k", "a b"},
                    ReadCase{"single_quotes_removed", "[Devices]\nk='x'\n", "k", "x"},
                    ReadCase{"one_pair_only", "[Devices]\nk=\"\"x\"\"\n", "k", "\"x\""},
                    ReadCase{"unmatched_quotes_kept", "[Devices]\nk=\"x'\n", "k", "\"x'"},
                    ReadCase{"lone_quote_kept", "[Devices]\nk=\"\n", "k", "\""},
                    ReadCase{"no_end_of_line_comment", "[Devices]\nk=COM1 ; note\n", "k", "COM1 ; note"},
                    ReadCase{"value_keeps_later_equals", "[Devices]\nk=a=b\n", "k", "a=b"},
                    ReadCase{"first_occurrence_wins", "[Devices]\nk=1\nK=2\n", "k", "1"},
                    ReadCase{"first_section_wins", "[Devices]\n[X]\n[Devices]\nk=2\n", "k", ""},
                    ReadCase{"other_section_not_read", "[Other]\nk=1\n", "k", ""},
                    ReadCase{"high_bytes_unconverted", "[Devices]\nk=\xE4\xFF\n", "k", "\xE4\xFF"}),
    [](const testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

struct EraseCase {
    const char* name;
    std::string file;
    std::optional<std::string> erased; // nullopt: nothing to write
};

class EraseSection : public testing::TestWithParam<EraseCase> {};

TEST_P(EraseSection, GivesTheFileWithoutTheSectionOrNothingToWrite) {
    EXPECT_EQ(IniText::eraseSection(GetParam().file, "Devices"), GetParam().erased);
}

INSTANTIATE_TEST_SUITE_P(
    Presence, EraseSection,
    testing::Values(EraseCase{"absent_from_an_empty_file", "", std::nullopt},
                    EraseCase{"absent_where_only_a_key_a_comment_a_value_and_a_longer_name_mention_it",
                              "[Main]\nDevices=1\n; [Devices]\nk=[Devices]\n[Devices2]\n", std::nullopt},
                    EraseCase{"absent_from_utf16_text", utf16le(u"[Main]\r\n"), std::nullopt},
                    EraseCase{"present_alone_leaves_an_empty_file", "[Devices]\n", std::string()}),
    [](const testing::TestParamInfo<EraseCase>& info) { return info.param.name; });

} // namespace
