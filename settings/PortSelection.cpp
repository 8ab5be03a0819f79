#include "PortSelection.h"

#include <string>
#include <string_view>
#include <vector>

namespace settings {

namespace {

const std::vector<std::string_view> portKeys = [] {
    std::vector<std::string_view> keys;
    for (const PortTableRow& row : portTable)
        keys.emplace_back(row.key);
    return keys;
}();

} // namespace

TPortSelection ReadPortSelection(const TIniFile& iniFile) {
    // Every key line of one name reads the value of the first, so the "key=value" entries the section
    // forms come down to one per port key whose value is not empty, and it reads as the port's own entry
    // exactly when that value is the port's value, letter case ignored. Other keys form entries that equal
    // no row: they need not be read at all.
    const std::vector<std::string> values = iniFile.readKeys(devicesSection, portKeys);
    TPortSelection selection;
    for (std::size_t port = 0; port < portTable.size(); ++port)
        selection.Ports[port] = IniText::sameIgnoringCase(values[port], portTable[port].value);
    return selection;
}

std::vector<IniText::KeyValue> storedKeys(const TPortSelection& selection) {
    std::vector<IniText::KeyValue> keys;
    for (std::size_t port = 0; port < portTable.size(); ++port)
        if (selection.Ports[port])
            keys.push_back({portTable[port].key, portTable[port].value});
    return keys;
}

void WritePortSelection(TIniFile& iniFile, const TPortSelection& selection) {
    iniFile.replaceSection(devicesSection, storedKeys(selection));
}

} // namespace settings
