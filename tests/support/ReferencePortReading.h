#pragma once

// The port reading as plainly as it can be put, written without the settings core's own steps: what the
// tests hold ReadPortSelection, and the platform's reader, against.

#include "settings/PortSelection.h"

#include <functional>
#include <string>
#include <vector>

// Whether the names are equal, ASCII letters compared without their case.
bool sameIgnoringAsciiCase(const std::string& a, const std::string& b);

// The ports a section selects whose key list is `listedNames`, each name reading the value `valueOf` gives
// it (the first matching key line's): "key=value" entries formed, replaced in place or removed by a search
// through the list, in the list's order, then each entry, upper-cased, compared with the port table.
settings::TPortSelection referencePortReading(const std::vector<std::string>& listedNames,
                                              const std::function<std::string(const std::string&)>& valueOf);
