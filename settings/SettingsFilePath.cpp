/*
 * Builds the settings file's path from the running executable's path, keeping only its directory
 * part.
 */
#include "SettingsFilePath.h"

#include "FileSystem.h"

namespace settings {

std::string settingsFilePathBeside(std::string_view executable, std::string_view separators) {
    const std::size_t last = executable.find_last_of(separators);
    const std::string_view directory =
        last == std::string_view::npos ? std::string_view() : executable.substr(0, last + 1);
    return std::string(directory) + "Quarven.ini";
}

std::string SettingsFilePath() {
    return settingsFilePathBeside(executablePath(), pathSeparators);
}

} // namespace settings
