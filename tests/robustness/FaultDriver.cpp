// One change to a settings file, for the fault-injection test to run under its shim.
// Usage: fault_driver PATH erase|write
// Exit status: 0 the change was made; 3 it was refused with the right message; 4 with another message.

#include "settings/IniFile.h"
#include "settings/WriteError.h"

#include <string>

int main(int argc, char* argv[]) {
    if (argc != 3)
        return 2;
    settings::IniFile iniFile(argv[1]);
    try {
        if (std::string(argv[2]) == "erase")
            iniFile.eraseSection("Devices");
        else
            iniFile.writeString("Devices", "Device2", "COM2");
    } catch (const settings::WriteError& error) {
        return error.what() == "Unable to write to " + iniFile.path() ? 3 : 4;
    }
    return 0;
}
