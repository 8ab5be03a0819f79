#pragma once

#include <string>
#include <string_view>

namespace settings {

// The full path of "Quarven.ini" in the directory that holds the running executable.
std::string SettingsFilePath();

// "Quarven.ini" beside `executable`: its path up to and including the last of `separators`.
std::string settingsFilePathBeside(std::string_view executable, std::string_view separators);

} // namespace settings
