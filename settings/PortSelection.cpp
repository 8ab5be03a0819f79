/*
 * Translates between the "Devices" section of the settings file and a TPortSelection, matching
 * each port to its row in portTable: a read compares the rows' values, and a write replaces the
 * section.
 */
#include "PortSelection.h"

#include <string>
#include <string_view>

namespace settings {

namespace {

// Built once, in portTable's order, so values[port] below belongs to portTable[port].
const std::vector<std::string_view> portKeys = [] {
    std::vector<std::string_view> keys;
    for (const PortTableRow& row : portTable)
        keys.emplace_back(row.key);
    return keys;
}();

} // namespace

TPortSelection ReadPortSelection(const TIniFile& iniFile) {
    // No other key selects anything, so only the ports' keys are read.
    const std::vector<std::string> values = iniFile.readValues(devicesSection, portKeys);
    TPortSelection selection;
    for (std::size_t port = 0; port < portTable.size(); ++port)
        selection.Ports[port] = IniText::sameIgnoringCase(values[port], portTable[port].value);
    return selection;
}

std::vector<IniText::KeyValue> keyValuesOf(const TPortSelection& selection) {
    std::vector<IniText::KeyValue> keys;
    // An unselected port gets no line, so the list is empty when no port is selected.
    for (std::size_t port = 0; port < portTable.size(); ++port)
        if (selection.Ports[port])
            keys.push_back({portTable[port].key, portTable[port].value});
    return keys;
}

void WritePortSelection(TIniFile& iniFile, const TPortSelection& selection) {
    iniFile.replaceSection(devicesSection, keyValuesOf(selection));
}

} // namespace settings
