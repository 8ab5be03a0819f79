#include "PortSelection.h"

#include "NameIndex.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace settings {

namespace {

constexpr auto selectingEntries = [] {
    std::array<std::string_view, portCount> entries{};
    for (std::size_t port = 0; port < portTable.size(); ++port)
        entries[port] = portTable[port].selectingEntry;
    return entries;
}();

const std::vector<std::string_view> portKeys = [] {
    std::vector<std::string_view> keys;
    for (const PortTableRow& row : portTable)
        keys.emplace_back(row.key);
    return keys;
}();

bool lengthOfASelectingEntry(std::size_t length) {
    for (std::string_view entry : selectingEntries)
        if (entry.size() == length)
            return true;
    return false;
}

// One entry of the temporary list: "key=value" made of the name and value of the listed key at `listed`.
// A removed entry keeps its place, marked, so that the positions the index holds stay valid.
struct Entry {
    std::size_t listed;
    bool removed;
};

// The section as "key=value" entries, one per key name (letter case ignored), in the order the names
// first formed one: a later key of the same name replaces the entry in place, and a key whose value reads
// as empty removes it, so that a later one of that name is added at the end again. The entries are indexed
// by the first listed key of their name, which stands for the upper-cased name: one look-up per key
// instead of a search through the list.
std::vector<Entry> formEntries(const IniText::SectionEntries& listed) {
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::vector<Entry> entries;
    entries.reserve(listed.entries.size()); // at most one per key: no reallocation on the way
    std::vector<std::size_t> entryOfName(listed.entries.size(), none);
    for (std::size_t key = 0; key < listed.entries.size(); ++key) {
        std::size_t& position = entryOfName[listed.entries[key].first];
        const bool formed = position != none && !entries[position].removed;
        if (listed.value(key).empty()) {
            if (formed)
                entries[position].removed = true;
        } else if (formed) {
            entries[position].listed = key;
        } else {
            position = entries.size();
            entries.push_back({key, false});
        }
    }
    return entries;
}

} // namespace

TPortSelection ReadPortSelection(const IniFile& iniFile) {
    TPortSelection selection;
    // A key the table does not name forms an entry that equals no row, and forming, replacing or removing
    // it touches no other entry: the list holds the table's keys alone, so that a section of many other
    // keys costs no memory per key.
    const IniText::SectionEntries listed = iniFile.readSection(devicesSection, portKeys);
    std::string text;
    for (const Entry& entry : formEntries(listed)) {
        const std::string_view name = listed.name(entry.listed);
        const std::string_view value = listed.value(entry.listed);
        // An entry of another length equals no row: most entries need not be put together at all.
        if (entry.removed || !lengthOfASelectingEntry(name.size() + 1 + value.size()))
            continue;
        text.assign(name).append("=").append(value);
        for (char& c : text)
            c = upperAscii(c);
        for (std::size_t port = 0; port < portTable.size(); ++port)
            if (text == selectingEntries[port])
                selection.Ports[port] = true;
    }
    return selection;
}

std::vector<IniText::KeyValue> storedKeys(const TPortSelection& selection) {
    std::vector<IniText::KeyValue> keys;
    for (std::size_t port = 0; port < portTable.size(); ++port)
        if (selection.Ports[port])
            keys.push_back({portTable[port].key, portTable[port].value});
    return keys;
}

void WritePortSelection(IniFile& iniFile, const TPortSelection& selection) {
    iniFile.replaceSection(devicesSection, storedKeys(selection));
}

} // namespace settings
