#pragma once

// What a save must make of a settings file, worked out line by line from the INI rules alone, without the
// editor: the fuzz target holds the editor's bytes against it.

#include "settings/PortSelection.h"

#include <string>

namespace fuzz {

// The file after erasing every "Devices" section and writing the chosen ports' keys, COM1 first, with
// "\n" as the line break of a file that has none.
std::string expectedSave(const std::string& file, const settings::TPortSelection& selection);

} // namespace fuzz
