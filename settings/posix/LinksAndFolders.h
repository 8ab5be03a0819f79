#pragma once

// Where a path leads: the file its links end at, and the folders a read found it in. Internal to
// FileSystemPosix.cpp.

#include "../FileSystem.h"

#include <string>

namespace settings {

// The path's directory part, its last slash included; empty where it has none.
std::string directoryOf(const std::string& path);

// The file a chain of symbolic links ends at, whether or not that file exists yet; empty, errno set, where
// a link cannot be read or the chain is longer than the kernel would follow.
std::string followLinks(const std::string& path);

// The folders a read of `path` finds its file in: as named, and where its links lead (not known where they
// cannot be followed).
FileFolders foldersOf(const std::string& path);

// The path's folder, and that of `target`, the file its links lead to, are still the ones the read found
// (or those are not known), else a Refusal (see FileFolders).
void checkFolders(const std::string& path, const std::string& target, const FileBytes& versionRead);

} // namespace settings
