#include "SettingsFiles.h"

std::string generatedSettingsFile(std::size_t size) {
    std::string file;
    int section = 0;
    const auto addSection = [&] {
        file += "[Window" + std::to_string(section) + "]\r\nLeft=10\r\nTop=20\r\nTitle=Quarven monitor " +
                std::to_string(section) + "\r\n\r\n";
        ++section;
    };
    while (file.size() < size / 2)
        addSection();
    file += "[Devices]\r\nDevice2=COM2\r\nDevice4=COM4\r\n\r\n";
    while (file.size() < size)
        addSection();
    return file;
}
