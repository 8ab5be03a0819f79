#pragma once

#include "settings/IniText.h"

#include <string>
#include <string_view>

// What reading one key of a section gives: the value of its first key line, letter case ignored; empty
// where there is none.
std::string valueOfKey(const settings::IniText::SectionEntries& section, std::string_view name);
