/*
 * Builds a WriteError whose message names the path and which keeps the system's error.
 */
#include "WriteError.h"

namespace settings {

WriteError::WriteError(const std::string& path, int osError)
    : std::runtime_error("Unable to write to " + path), osError_(osError) {}

} // namespace settings
