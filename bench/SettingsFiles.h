#pragma once

#include <cstddef>
#include <string>

// A settings file of about `size` bytes as Quarven might keep it: many sections of a few keys, CRLF,
// the Devices section in the middle.
std::string generatedSettingsFile(std::size_t size);
