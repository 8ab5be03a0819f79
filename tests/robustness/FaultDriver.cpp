// One save of a port selection, for the fault-injection test to run under its shim.
// Usage: fault_driver PATH PORTS   (PORTS: the selected ports' digits, "24" for COM2 and COM4, "" for none)
// Exit status: 0 the save was made; 3 it was refused with the right message; 4 with another message.

#include "settings/PortSelection.h"
#include "settings/WriteError.h"

#include <string>

int main(int argc, char* argv[]) {
    if (argc != 3)
        return 2;
    settings::TPortSelection selection;
    for (const char port : std::string(argv[2]))
        if (port >= '1' && port <= '4')
            selection.Ports[port - '1'] = true;
    settings::TIniFile iniFile(argv[1]);
    try {
        settings::WritePortSelection(iniFile, selection);
    } catch (const settings::WriteError& error) {
        return error.what() == "Unable to write to " + iniFile.path() ? 3 : 4;
    }
    return 0;
}
