#pragma once

#include <string>

// The floor for one change of a settings file: nothing but the I/O every atomic replace must do. Reads
// the file, writes its bytes to a temporary beside it, syncs, renames it over the file and syncs
// `directory`. Throws std::runtime_error when a step fails.
void replaceOnce(const std::string& path, const std::string& directory);
