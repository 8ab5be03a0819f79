#pragma once

// The INI editor: pure functions from a file's bytes to a key list, a value or new bytes. No I/O.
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
// line break. Where a section name occurs twice, the first occurrence is the section for listing, reading
// and writing; erasing removes every occurrence.
//
// Everything runs in one pass over the text. Outside the section at hand only headers are looked for,
// from one '[' to the next. Edits work in place on the file they are given: pass it with std::move.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace settings::IniText {

// The key names of the section's first occurrence, in file order and spelled as in the file, a name that
// occurs twice listed twice. No section: an empty list.
std::vector<std::string> listKeys(std::string_view file, std::string_view section);

// The value of the key's first occurrence in the section's first occurrence; empty when absent.
std::string readKey(std::string_view file, std::string_view section, std::string_view key);

// The file without any occurrence of the section. A section ends at the next header, but the blank and
// comment lines directly before that header stay with it. Every other byte is kept.
// nullopt when the file has no such section: there is nothing to write.
std::optional<std::string> eraseSection(std::string file, std::string_view section);

// The file with `key=value` in the section's first occurrence: the key's first line replaced (keeping its
// line break), else a line inserted after the section's last key line (or its header), else the header and
// the line appended at the end of the file. New line breaks copy the file's first one; a file without
// one uses `newlineForNewFile`.
std::string writeKey(std::string file, std::string_view section, std::string_view key, std::string_view value,
                     std::string_view newlineForNewFile);

} // namespace settings::IniText
