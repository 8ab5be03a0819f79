#pragma once

// On Windows the core keeps paths, and the messages that name them, in UTF-8, so that a name outside the
// ANSI code page comes through whole; the system's wide functions take them in UTF-16.

#include <string>
#include <string_view>

namespace settings {

std::wstring utf16(std::string_view utf8);
std::string utf8(std::wstring_view utf16);

} // namespace settings
