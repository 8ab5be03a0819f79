#pragma once

#include <cstddef>
#include <string>

// A settings file of about `size` bytes as Quarven might keep it: many sections of a few keys, CRLF,
// the Devices section in the middle. Devices holds `devicesKeys` keys (at least 2): Device2=COM2 and
// Device4=COM4, then Device5=COM5, Device6=COM6 and so on, as a companion program that wrote too many
// might leave them.
std::string generatedSettingsFile(std::size_t size, std::size_t devicesKeys = 2);
