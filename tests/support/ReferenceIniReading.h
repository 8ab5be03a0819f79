#pragma once

// A section's key lines as the INI syntax reads them, put as plainly as it can be, written without the
// settings core's own steps: what the tests list a section's keys by, and hold the editor's bytes and the
// platform's reader against.

#include <string>
#include <string_view>
#include <vector>

// A key line as it stands in the file: its key spelled as there, and its own value.
struct ReferenceKeyValue {
    std::string key;
    std::string value;
    friend bool operator==(const ReferenceKeyValue& a, const ReferenceKeyValue& b) {
        return a.key == b.key && a.value == b.value;
    }
};

// Every key line of the section's first occurrence, in file order, a key that occurs twice listed twice.
// UTF-16 keys and values are narrowed to 8 bits, a unit outside ASCII to '?'. No section: none.
std::vector<ReferenceKeyValue> referenceKeyValues(std::string_view file, std::string_view section);

// The text before the first '=' of every line that has one, trimmed and narrowed as above, in file order:
// every name a line could be read by, in the section or not, comment or header or not.
std::vector<std::string> referenceNamesBeforeEquals(std::string_view file);
