#include "settings/IniText.h"
#include "support/ReferenceIniReading.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace settings;
using namespace std::string_literals;

std::string utf16le(const std::u16string& text) {
    std::string bytes = "\xFF\xFE";
    for (char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

using Entries = std::vector<std::pair<std::string, std::string>>; // key as listed, value it reads as

// Each key line's key as listed, with the value reading that key gives.
Entries entriesOf(const std::string& file) {
    Entries entries;
    for (const ReferenceKeyValue& line : referenceKeyValues(file, "Devices"))
        entries.emplace_back(line.key, IniText::readValues(file, "Devices", {line.key}).front());
    return entries;
}

struct SectionCase {
    const char* name;
    std::string file;
    Entries entries; // of section "Devices"
};

void PrintTo(const SectionCase& row, std::ostream* out) {
    *out << row.name;
}

class ReadSection : public testing::TestWithParam<SectionCase> {};

TEST_P(ReadSection, ListsTheFirstSectionsKeysInFileOrderWithTheValuesTheyReadAs) {
    EXPECT_EQ(entriesOf(GetParam().file), GetParam().entries);
}

// Several names read in one walk, which ends once all are found, give what each gives read alone; a name
// the section lacks reads as empty.
TEST_P(ReadSection, ReadsSeveralNamesAtOnceAsEachAlone) {
    std::vector<std::string_view> names = {"device1", "K", "d?", std::string_view("k\0X", 3), "absent"};
    for (const auto& entry : GetParam().entries)
        names.emplace_back(entry.first);
    std::vector<std::string> alone;
    for (std::string_view name : names)
        alone.push_back(IniText::readValues(GetParam().file, "Devices", {name}).front());
    EXPECT_EQ(IniText::readValues(GetParam().file, "Devices", names), alone);
    EXPECT_EQ(alone[4], "");
}

// Every name a line gives before its '=', anywhere in the file, reads as the row says: as its first entry,
// or as nothing where the row lists no such key (a key of another section, a comment, a line before any
// header): a line outside the section's first occurrence is never read.
TEST_P(ReadSection, NamesTheRowDoesNotListReadAsNothing) {
    for (const std::string& name : referenceNamesBeforeEquals(GetParam().file)) {
        std::string expected;
        for (const auto& [key, value] : GetParam().entries)
            if (IniText::sameIgnoringCase(key, name)) {
                expected = value;
                break;
            }
        EXPECT_EQ(IniText::readValues(GetParam().file, "Devices", {name}).front(), expected) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Syntax, ReadSection,
    testing::Values(
        SectionCase{"empty_file", "", {}}, SectionCase{"no_such_section", "[Main]\na=1\n", {}},
        SectionCase{"keys_spelled_as_in_file",
                    "[Devices]\nDevice1=COM1\n device3 = com3 \n",
                    {{"Device1", "COM1"}, {"device3", "com3"}}},
        SectionCase{"section_name_any_case", "[dEvIcEs]\nDevice2=COM2\n", {{"Device2", "COM2"}}},
        // A name listed twice reads its first occurrence's value both times, whatever the case of either.
        SectionCase{"duplicate_key_reads_first_value",
                    "[Devices]\nDevice1=COM1\nDEVICE1=COM2\n",
                    {{"Device1", "COM1"}, {"DEVICE1", "COM1"}}},
        SectionCase{"first_value_even_when_empty",
                    "[Devices]\nk=\nx=1\nK=2\nk=\"\"\n",
                    {{"k", ""}, {"x", "1"}, {"K", ""}, {"k", ""}}},
        SectionCase{
            "first_section_only", "[Devices]\na=1\n[Other]\nb=2\n[Devices]\nc=3\na=4\n", {{"a", "1"}}},
        SectionCase{"comments_and_non_keys_skipped",
                    "[Devices]\n;Device1=COM1\n  ; x=y\n# y=z\n=novalue\nplain\n",
                    {{"# y", "z"}}},
        // Lines that are no key do not end the section: the keys after them are listed too.
        SectionCase{"keys_after_a_line_without_equals_and_an_empty_name",
                    "[Devices]\nDevice1=COM1\nplain\n \t=COM2\nDevice3=COM3\n",
                    {{"Device1", "COM1"}, {"Device3", "COM3"}}},
        SectionCase{"keys_before_any_header_belong_nowhere",
                    "Device1=COM1\n[Devices]\nDevice2=COM2\n",
                    {{"Device2", "COM2"}}},
        SectionCase{"header_with_blanks_and_trailing_text", " \t[  Devices\t] junk\nk=v\n", {{"k", "v"}}},
        SectionCase{"header_without_closing_bracket", "[Devices\nk=v\n", {{"k", "v"}}},
        SectionCase{"lone_cr_lines", "[Devices]\ra=1\rb=2", {{"a", "1"}, {"b", "2"}}},
        SectionCase{"crlf_lines", "[Devices]\r\na=1\r\nb=2\r\n", {{"a", "1"}, {"b", "2"}}},
        SectionCase{"utf8_bom_before_header", "\xEF\xBB\xBF[Devices]\nk=v\n", {{"k", "v"}}},
        SectionCase{
            "nul_byte_inside_a_name", "[Devices]\nk\0x=v\nK\0X=w\n"s, {{"k\0x"s, "v"}, {"K\0X"s, "v"}}},
        SectionCase{"blanks_trimmed", "[Devices]\n \tDevice1 \v=\t COM1 \n", {{"Device1", "COM1"}}},
        SectionCase{"double_quotes_removed", "[Devices]\nk= \"a b\" \n", {{"k", "a b"}}},
        SectionCase{"single_quotes_removed", "[Devices]\nk='x'\n", {{"k", "x"}}},
        SectionCase{"one_pair_only", "[Devices]\nk=\"\"x\"\"\n", {{"k", "\"x\""}}},
        SectionCase{"unmatched_quotes_kept", "[Devices]\nk=\"x'\n", {{"k", "\"x'"}}},
        SectionCase{"lone_quote_kept", "[Devices]\nk=\"\n", {{"k", "\""}}},
        SectionCase{"no_end_of_line_comment", "[Devices]\nk=COM1 ; note\n", {{"k", "COM1 ; note"}}},
        SectionCase{"value_keeps_later_equals", "[Devices]\nk=a=b\n", {{"k", "a=b"}}},
        SectionCase{
            "case_folding_is_ascii_only", "[Devices]\n\xE4=1\n\xC4=2\n", {{"\xE4", "1"}, {"\xC4", "2"}}},
        SectionCase{"high_bytes_unconverted", "[Devices]\nk=\xE4\xFF\n", {{"k", "\xE4\xFF"}}},
        SectionCase{"utf16_little_endian", utf16le(u"[Devices]\r\nDevice1=COM1\r\n"), {{"Device1", "COM1"}}},
        SectionCase{"utf16_non_ascii_units_read_as_question_mark",
                    utf16le(u"[Devices]\r\nD\u00e4=1\r\nk=\u00e4\r\n"),
                    {{"D?", ""}, {"k", "?"}}},
        // A name with a unit outside ASCII matches no name: it reads as the first ASCII name of its narrowed
        // spelling, even one that comes later, and no such name reads its value.
        SectionCase{"utf16_narrowed_name_reads_the_ascii_names_value",
                    utf16le(u"[Devices]\r\nD\u00e4=1\r\nd?=2\r\nD\u00f6=3\r\nD?=4\r\n"),
                    {{"D?", "2"}, {"d?", "2"}, {"D?", "2"}, {"D?", "2"}}},
        SectionCase{"utf16_big_endian", "\xFE\xFF\0[\0D\0e\0v\0i\0c\0e\0s\0]\0\n\0k\0=\0v"s, {{"k", "v"}}}),
    [](const testing::TestParamInfo<SectionCase>& info) { return info.param.name; });

TEST(ReadSection, KeyLinesGiveEachLinesOwnValue) {
    const std::string file = "[Devices]\na=1\nB=2\nA=3\nb=\n";
    const std::vector<ReferenceKeyValue> expected = {{"a", "1"}, {"B", "2"}, {"A", "3"}, {"b", ""}};
    EXPECT_EQ(referenceKeyValues(file, "Devices"), expected);
    EXPECT_EQ(IniText::readValues(file, "Devices", {"A", "b"}), (std::vector<std::string>{"1", "2"}));
}

struct ReplaceCase {
    const char* name;
    std::string file;
    std::vector<IniText::KeyValue> keys;
    std::optional<std::string> replaced; // nullopt: nothing to write
};

void PrintTo(const ReplaceCase& row, std::ostream* out) {
    *out << row.name;
}

class ReplaceSection : public testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceSection, GivesTheFileWithTheNewSectionOrNothingToWrite) {
    EXPECT_EQ(IniText::replaceSection(GetParam().file, "Devices", GetParam().keys, "\n"),
              GetParam().replaced);
}

const std::vector<IniText::KeyValue> com1{{"Device1", "COM1"}};

INSTANTIATE_TEST_SUITE_P(
    Placement, ReplaceSection,
    testing::Values(ReplaceCase{"absent_from_an_empty_file", "", {}, std::nullopt},
                    ReplaceCase{"absent_where_only_a_key_a_comment_a_value_and_a_longer_name_mention_it",
                                "[Main]\nDevices=1\n; [Devices]\nk=[Devices]\n[Devices2]\n",
                                {},
                                std::nullopt},
                    ReplaceCase{"absent_from_utf16_text", utf16le(u"[Main]\r\n"), {}, std::nullopt},
                    ReplaceCase{"present_alone_leaves_an_empty_file", "[Devices]\n", {}, std::string()},
                    // The new section's lines take the first line's break, not the default and not that of
                    // the lines around the section.
                    ReplaceCase{"utf16_crlf_file_of_devices_alone_keeps_crlf",
                                utf16le(u"[devices]\r\nDevice3=COM3\r\n"), com1,
                                utf16le(u"[Devices]\r\nDevice1=COM1\r\n")},
                    ReplaceCase{"first_line_gives_the_line_break", "[Main]\r\n[Devices]\nk=v\n[B]\n", com1,
                                "[Main]\r\n[Devices]\r\nDevice1=COM1\r\n[B]\n"},
                    // The first occurrence's place, before the comment that introduces the next header; a
                    // later occurrence goes, whatever stands between.
                    ReplaceCase{"in_the_first_ones_place",
                                "[A]\n[Devices]\nx=1\n;c\n[B]\nb=1\n[devices]\ny=2\n", com1,
                                "[A]\n[Devices]\nDevice1=COM1\n;c\n[B]\nb=1\n"}),
    [](const testing::TestParamInfo<ReplaceCase>& info) { return info.param.name; });

} // namespace
