#pragma once

// What a save gives the temporary that takes an existing file's place, so that the rename changes nothing
// but the content. Internal to FileSystemPosix.cpp.

#include "SystemCalls.h"

#include <sys/stat.h>

#include <string>

namespace settings {

// The inode flags of the file open at `fd`, 0 on a file system without them; false where they cannot be had.
bool inodeFlags(int fd, int& flags);

// Gives the new file, still empty, the flags of `wanted` a save gives, and takes away those it inherited
// from its folder that are not among them: no copy-on-write can be set or cleared only while a file is
// empty (btrfs ignores it after). Whether that worked is looked at once all else is given.
void giveInodeFlags(int fd, int wanted);

// Gives the new file, its content written, what the existing one carries besides its content and its
// inode flags (given while it was empty), each after what would undo it: owner and group (a change of
// owner clears the set-user-ID and set-group-ID bits), permissions (a chmod rewrites an ACL's mask),
// access ACL, extended attributes (user.*, and the others this process may set); then looks that it has
// the inode flags `flags`. False where any of it cannot be given, the new file's file system having no
// ACLs or attributes included. `read` is the read's descriptor on the existing file.
bool takeWhatTheFileCarries(const std::string& target, const struct stat& existing, int read, int flags,
                            const std::string& temporary, int fd, SystemCalls& calls);

} // namespace settings
