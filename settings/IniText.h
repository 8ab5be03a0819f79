#pragma once

// The INI editor: pure functions from a file's bytes to a section's entries or to new bytes. No I/O.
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

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace settings::IniText {

// A section's key lines as they read, in file order.
struct SectionEntries {
    struct Span {
        std::size_t begin;
        std::size_t size;
    };
    struct Entry {
        Span name;
        Span value; // the value the name reads as
        // The first entry of this name, letter case ignored: the entry itself where none comes before.
        std::size_t first;
    };

    std::string_view name(std::size_t i) const { return at(entries[i].name); }
    std::string_view value(std::size_t i) const { return at(entries[i].value); }
    std::string_view at(Span span) const { return std::string_view(bytes).substr(span.begin, span.size); }

    std::string bytes; // what the spans index: the file's own bytes, or a UTF-16 file's names and values
    // A deque grows without moving what it holds: a section of a million keys is not copied from one
    // buffer to the next, nor does it touch twice its size in fresh memory on the way.
    std::deque<Entry> entries;
};

// Every key line of the section's first occurrence, in file order: its name spelled as in the file, a name
// that occurs twice listed twice, and the value that name reads as, which is the value of the name's first
// occurrence (letter case ignored), so that a name listed twice reads the same value twice. UTF-16 names
// and values are narrowed to 8 bits, a unit outside ASCII to '?'; reading by such a name finds no line, so
// it reads as the first ASCII name of its narrowed spelling, or empty; its `first` is the first entry of its
// narrowed spelling. No section: no entries. One walk of the section; the file is kept, not copied.
SectionEntries readSection(std::string file, std::string_view section);

// As readSection, but lists only the key lines whose names are among `names` (letter case ignored, a UTF-16
// name by its narrowed spelling). A name is kept or left out with every spelling of it, so each entry kept
// reads the value it reads in the whole list; `first` counts among the entries kept. The names left out
// cost no memory, however many lines they have.
SectionEntries readSection(std::string file, std::string_view section,
                           const std::vector<std::string_view>& names);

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
