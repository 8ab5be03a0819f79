#pragma once

// What a save must make of a settings file, worked out line by line from the INI rules alone, without the
// editor: the fuzz target holds the editor's bytes against it.

#include "settings/PortSelection.h"

#include <string>

namespace fuzz {

// The file after erasing every "Devices" section and writing the chosen ports' keys, COM1 first, under a
// new header in the place of the first one (at the end where there was none), with the file's first line
// break, or "\n" where it has none.
std::string expectedSave(const std::string& file, const settings::TPortSelection& selection);

} // namespace fuzz
