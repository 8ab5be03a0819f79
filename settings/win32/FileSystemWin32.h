#pragma once

#include "../FileSystem.h"
#include "WindowsCalls.h"

#include <string>
#include <string_view>

namespace settings {

// replaceWholeFile of FileSystem.h, making its system calls through `calls`.
void replaceWholeFile(const std::string& path, std::string_view bytes, const FileBytes& readAs,
                      WindowsCalls& calls);

} // namespace settings
