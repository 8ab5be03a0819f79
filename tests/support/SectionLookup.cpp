/*
 * Finds a key's value in a parsed section by scanning its entries in order, with ASCII letters
 * case-folded, and gives the first match's value.
 */
#include "SectionLookup.h"

#include <algorithm>

namespace {

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
}

} // namespace

std::string valueOfKey(const settings::IniText::SectionEntries& section, std::string_view name) {
    for (std::size_t i = 0; i < section.entries.size(); ++i) {
        const std::string_view listed = section.name(i);
        // The four-iterator form also requires equal lengths, so "COM1" does not match "COM10". No
        // match gives an empty string.
        if (std::equal(listed.begin(), listed.end(), name.begin(), name.end(),
                       [](char a, char b) { return upper(a) == upper(b); }))
            return std::string(section.value(i));
    }
    return {};
}
