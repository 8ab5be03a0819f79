#pragma once

// The settings file the fault tests save into, and what a save of a port selection makes of a file.

#include "settings/FileSystem.h"
#include "settings/IniText.h"
#include "settings/PortSelection.h"

#include <optional>
#include <string>
#include <vector>

inline const std::string companionFile =
    "[Main]\r\nWindow=1\r\n[Devices]\r\nDevice1=COM1\r\n[Other]\r\nx=y\r\n";

// The bytes a save of `ports` ("13": COM1 and COM3, "" none) writes over `before`, composed as
// TIniFile::replaceSection composes them; nullopt where the save changes nothing.
inline std::optional<std::string> savedSelection(const std::string& before, const std::string& ports) {
    std::vector<settings::IniText::KeyValue> keys;
    for (const char port : ports)
        keys.push_back({settings::portTable[port - '1'].key, settings::portTable[port - '1'].value});
    return settings::IniText::replaceSection(before, settings::devicesSection, keys, settings::nativeNewline);
}
