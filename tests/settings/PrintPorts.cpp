// Prints the settings file it finds beside itself and the ports that file selects, e.g.
// "/dir/Quarven.ini COM2 COM4".

#include "settings/PortSelection.h"
#include "settings/SettingsFilePath.h"

#include <cstdio>

int main() {
    const settings::TIniFile iniFile(settings::SettingsFilePath());
    const settings::TPortSelection selection = settings::ReadPortSelection(iniFile);
    std::printf("%s", iniFile.path().c_str());
    for (int port = 0; port < settings::portCount; ++port)
        if (selection.Ports[port])
            std::printf(" %s", settings::portTable[port].value);
    std::printf("\n");
}
