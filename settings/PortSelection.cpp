#include "PortSelection.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace settings {

namespace {

char upperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
}

bool sameNameIgnoringCase(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return upperAscii(x) == upperAscii(y); });
}

struct Entry {
    std::string key;
    std::string text; // "key=value"
};

// The section as "key=value" entries, one per key name: a later key of the same name replaces an earlier
// entry in place, and a key whose value reads as empty removes it.
std::vector<Entry> readEntries(const IniFile& iniFile) {
    std::vector<Entry> entries;
    for (const std::string& key : iniFile.readSectionKeys(devicesSection)) {
        const std::string value = iniFile.readString(devicesSection, key);
        const auto formed = std::find_if(entries.begin(), entries.end(), [&](const Entry& entry) {
            return sameNameIgnoringCase(entry.key, key);
        });
        if (value.empty()) {
            if (formed != entries.end())
                entries.erase(formed);
        } else if (formed != entries.end()) {
            *formed = {key, key + "=" + value};
        } else {
            entries.push_back({key, key + "=" + value});
        }
    }
    return entries;
}

} // namespace

TPortSelection ReadPortSelection(const IniFile& iniFile) {
    TPortSelection selection;
    for (Entry& entry : readEntries(iniFile)) {
        std::transform(entry.text.begin(), entry.text.end(), entry.text.begin(), upperAscii);
        for (std::size_t port = 0; port < portTable.size(); ++port)
            if (entry.text == portTable[port].selectingEntry)
                selection.Ports[port] = true;
    }
    return selection;
}

void WritePortSelection(IniFile& iniFile, const TPortSelection& selection) {
    iniFile.eraseSection(devicesSection);
    for (std::size_t port = 0; port < portTable.size(); ++port)
        if (selection.Ports[port])
            iniFile.writeString(devicesSection, portTable[port].key, portTable[port].value);
}

} // namespace settings
