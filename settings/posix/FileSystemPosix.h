#pragma once

#include "../FileSystem.h"
#include "SystemCalls.h"

#include <string>
#include <string_view>

namespace settings {

// readWholeFile of FileSystem.h, its reads and pauses made through `calls`.
FileBytes readWholeFile(const std::string& path, SystemCalls& calls);

// replaceWholeFile of FileSystem.h, making its system calls through `calls`.
void replaceWholeFile(const std::string& path, std::string_view bytes, const FileBytes& readAs,
                      SystemCalls& calls);

} // namespace settings
