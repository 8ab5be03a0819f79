#pragma once

#include "IniFile.h"

#include <array>
#include <vector>

namespace settings {

constexpr int portCount = 4;

// Which of the ports COM1 to COM4 are chosen: Ports[0] is COM1, Ports[3] is COM4.
struct TPortSelection {
    std::array<bool, portCount> Ports{};

    friend bool operator==(const TPortSelection& a, const TPortSelection& b) { return a.Ports == b.Ports; }
    friend bool operator!=(const TPortSelection& a, const TPortSelection& b) { return !(a == b); }
};

// A port's key line in the section: its key with its value selects it, and a save writes them so.
struct PortTableRow {
    const char* key;
    const char* value;
};

// Row i is port i + 1.
inline constexpr std::array<PortTableRow, portCount> portTable{{
    {"Device1", "COM1"},
    {"Device2", "COM2"},
    {"Device3", "COM3"},
    {"Device4", "COM4"},
}};

inline constexpr const char* devicesSection = "Devices";

// The ports the "Devices" section selects: a port is selected by its own key with its own value, both in
// any ASCII letter case. Never throws; a missing or unreadable file selects nothing.
TPortSelection ReadPortSelection(const TIniFile& iniFile);

// The key lines a save writes for the selection: each selected port's key and value, COM1 first.
std::vector<IniText::KeyValue> keyValuesOf(const TPortSelection& selection);

// Gives the "Devices" section the key lines of keyValuesOf(selection) in one change, in the place of its
// first occurrence (at the end of a file without one); no port selected removes it. Throws WriteError
// when the change is refused; the file is then as it was.
void WritePortSelection(TIniFile& iniFile, const TPortSelection& selection);

} // namespace settings
