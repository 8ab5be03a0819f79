#pragma once

#include "../FileSystem.h"
#include "WindowsCalls.h"

#include <string>
#include <string_view>

namespace settings {

// readWholeFile and replaceWholeFile of FileSystem.h, making their system calls through `calls`.
FileBytes readWholeFile(const std::string& path, WindowsCalls& calls);
void replaceWholeFile(const std::string& path, std::string_view bytes, const FileBytes& readAs,
                      WindowsCalls& calls);

} // namespace settings
