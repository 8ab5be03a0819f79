/*
 * Gives the running executable's path on macOS, resolved by realpath where it can be, else as dyld
 * reports it; empty when dyld fails.
 */
#include "../FileSystem.h"

#include <mach-o/dyld.h>

#include <climits>
#include <cstdlib>
#include <vector>

namespace settings {

std::string executablePath() {
    uint32_t size = 0;
    // Sizes the buffer: this call only reports the length needed.
    _NSGetExecutablePath(nullptr, &size);
    std::vector<char> buffer(size);
    if (_NSGetExecutablePath(buffer.data(), &size) != 0)
        return {};
    char resolved[PATH_MAX];
    return ::realpath(buffer.data(), resolved) ? std::string(resolved) : std::string(buffer.data());
}

} // namespace settings
