#include "SettingsFiles.h"

std::string generatedSettingsFile(std::size_t size, std::size_t devicesKeys) {
    std::string file;
    file.reserve(size + 128);
    int section = 0;
    const auto addSection = [&] {
        file += "[Window" + std::to_string(section) + "]\r\nLeft=10\r\nTop=20\r\nTitle=Quarven monitor " +
                std::to_string(section) + "\r\n\r\n";
        ++section;
    };
    const std::size_t devicesSize = 24 * devicesKeys; // about; the sections around it make up the rest
    while (file.size() + devicesSize < size / 2)
        addSection();
    file += "[Devices]\r\nDevice2=COM2\r\nDevice4=COM4\r\n";
    for (std::size_t device = 5; device < devicesKeys + 3; ++device)
        file += "Device" + std::to_string(device) + "=COM" + std::to_string(device) + "\r\n";
    file += "\r\n";
    while (file.size() < size)
        addSection();
    return file;
}
