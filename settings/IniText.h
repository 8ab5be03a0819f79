#pragma once

// The INI editor: pure functions from a file's bytes to the values of a section's keys or to new bytes.
// No I/O.
//
// Syntax it accepts (names and values are matched and compared without regard to ASCII letter case):
//
//   <BOM>                   EF BB BF is kept and is not part of the first line; FF FE / FE FF make the
//                           whole file UTF-16 (LE / BE), read and edited in 16-bit code units.
//   a=1                     before the first header: belongs to no section
//   [Main]   trailing       header: first non-blank is '['; name runs to the first ']' (or the end of
//                           the line) and is trimmed; what follows the ']' is ignored
//   ; note                  comment: first non-blank is ';'  ('#' starts nothing)
//     Key = "v ; x"         key line: name before the first '=', trimmed; value after it, trimmed, then
//                           one pair of matching outer quotes ("" or '') removed  ->  Key, v ; x
//   no equals sign          neither key nor header: ignored
//   =value                  empty name: not a key
//
// Blanks are space, tab and vertical tab. A line ends at CR LF, LF or a lone CR; every line keeps its own
// line break. Where a section name occurs twice, the first occurrence is the section for reading, and a
// replaced section takes its place; every other occurrence goes. Where a key name occurs twice in it,
// reading it gives the first occurrence's value.
//
// Everything runs in one pass over the text. Outside the section at hand only headers are looked for,
// from one '[' to the next. Edits work in place on the file they are given: pass it with std::move.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace settings::IniText {

// Whether two names are the same, ASCII letter case ignored: the one comparison the syntax makes.
bool sameIgnoringCase(std::string_view a, std::string_view b);

// The value each of `keys` reads as in the section's first occurrence: that of the first key line of that
// key, letter case ignored; empty where the section has no such line. A UTF-16 key is compared unit by
// unit, so a key with a unit outside ASCII equals none of these. UTF-16 values are narrowed to 8 bits, a
// unit outside ASCII to '?'. One walk of the section, which ends once every key is found; the file is not
// copied (UTF-16 text is decoded once). No section: all empty.
std::vector<std::string> readValues(std::string_view file, std::string_view section,
                                    const std::vector<std::string_view>& keys);

// One key line of a section as it is written: `key=value`, no blanks.
struct KeyValue {
    std::string_view key;
    std::string_view value;
};

// The file with the section holding exactly `keys`, in order, under a header `[section]`: every occurrence
// of the section goes, and the new header and keys stand in the place of the first one; a file without the
// section gets them at its end, after a line break added to a last line that has none. An occurrence ends
// at the next header of another name, but the blank and comment lines directly before that header stay
// with it. New lines take the line break of the file's first line, or `newlineForNewFile` where it has
// none. Every other byte is kept. No keys: the section is only removed. nullopt when there is no such
// section and no keys: there is nothing to write.
std::optional<std::string> replaceSection(std::string file, std::string_view section,
                                          const std::vector<KeyValue>& keys,
                                          std::string_view newlineForNewFile);

} // namespace settings::IniText
