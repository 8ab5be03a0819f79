// The whole OK as the dialog does it, in a fresh process: read the selection, then save COM1 and COM3
// into the file it is given; with "floor", the floor of that instead: one read of the file, then one
// atomic replace. Prints the milliseconds it took. A fresh process pays for every page of
// memory it touches, as the dialog does; a benchmark loop would reuse them.
// Usage: whole_ok_once PATH [floor]

#include "FloorReplace.h"
#include "settings/FileSystem.h"
#include "settings/PortSelection.h"

#include <chrono>
#include <cstdio>
#include <cstring>

int main(int argc, char* argv[]) {
    if (argc < 2)
        return 2;
    const std::string path = argv[1];
    const bool floor = argc > 2 && std::strcmp(argv[2], "floor") == 0;
    const std::size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);

    const auto started = std::chrono::steady_clock::now();
    if (floor) {
        // Released before the changes, as the dialog's read is long gone when OK is pressed.
        if (settings::readWholeFile(path).status != settings::FileBytes::Status::Read)
            return 1;
        replaceOnce(path, directory);
    } else {
        settings::TIniFile iniFile(path);
        if (settings::ReadPortSelection(iniFile) == settings::TPortSelection{{true, true, true, true}})
            return 1; // no generated file selects all four; keeps the read from being left out
        settings::WritePortSelection(iniFile, settings::TPortSelection{{true, false, true, false}});
    }
    std::printf(
        "%.3f\n",
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
}
