#pragma once

// Text in lower case as the system lowers it: each front end has its own (SystemLowerCaseQt.cpp,
// win32/SystemLowerCase.cpp), so that the caption reads as the system would write it.

#include <string>
#include <string_view>

namespace dialog {

// `text` in the encoding the core keeps paths in (Windows: UTF-8; Linux: the file names' bytes), every
// character in lower case.
std::string systemLowerCase(std::string_view text);

} // namespace dialog
