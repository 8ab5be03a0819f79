#pragma once

#include <stdexcept>
#include <string>

namespace settings {

// A change to the settings file that was refused. The message is all the user sees:
// "Unable to write to <full path of the settings file>". The operating system's error code
// (errno, or GetLastError on Windows) is kept for tests and debugging.
class WriteError : public std::runtime_error {
public:
    WriteError(const std::string& path, int osError)
        : std::runtime_error("Unable to write to " + path), osError_(osError) {}

    int osError() const noexcept { return osError_; }

private:
    int osError_;
};

} // namespace settings
