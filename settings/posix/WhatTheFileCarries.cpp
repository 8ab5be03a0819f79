#include "WhatTheFileCarries.h"

#include <acl/libacl.h>
#include <attr/libattr.h>
#include <cerrno>
#include <linux/fs.h>
#include <sys/acl.h>
#include <sys/ioctl.h>

#include <memory>
#include <string_view>
#include <type_traits>

namespace settings {

namespace {

// Gives the new file the existing one's owner and group where it does not have them yet. Any user may
// try: an owner may give a file to a group of theirs, root to anyone. False where it cannot be done.
bool takeOwnerAndGroup(int fd, const struct stat& existing, SystemCalls& calls) {
    struct stat status {};
    if (::fstat(fd, &status) == 0 && status.st_uid == existing.st_uid && status.st_gid == existing.st_gid)
        return true;
    return calls.changeOwner(fd, existing.st_uid, existing.st_gid) == 0;
}

// Gives the new file the existing one's access ACL exactly: a file without an extended ACL gets its minimal
// one, which removes any the new file inherited from its folder's default ACL. False where that cannot be
// done.
bool takeAccessAcl(int existing, int fd) {
    const std::unique_ptr<std::remove_pointer_t<acl_t>, int (*)(void*)> acl(::acl_get_fd(existing),
                                                                            ::acl_free);
    if (!acl)
        return errno == ENOTSUP; // a file system without POSIX ACLs: there is none to keep
    return ::acl_set_fd(fd, acl.get()) == 0 ||
           (errno == ENOTSUP && ::acl_equiv_mode(acl.get(), nullptr) == 0);
}

// The extended attributes a save carries over: all but what /etc/xattr.conf says no copy should take and
// the POSIX ACL's own, which takeAccessAcl keeps. An NFSv4 ACL (system.nfs4_acl) is copied as it stands.
int isCarriedOver(const char* name, error_context* context) {
    return ::attr_copy_action(name, context) != ATTR_ACTION_SKIP &&
           std::string_view(name).rfind("system.posix_acl_", 0) != 0;
}

// Gives the new file the existing one's permission bits, set-ID bits included, unless it has them already
// (a file system with fixed modes refuses any chmod). False where the bits cannot be given: a chmod
// refused, or a set-group-ID bit the kernel drops for a group the saver is not in.
bool takeMode(int fd, const struct stat& existing, SystemCalls& calls) {
    const mode_t wanted = existing.st_mode & 07777;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && (status.st_mode & 07777) == wanted)
        return true;
    return calls.changeMode(fd, wanted) == 0 && ::fstat(fd, &status) == 0 &&
           (status.st_mode & 07777) == wanted;
}

// The inode flags a save gives the new file where the existing one has them, and takes away where it has
// not: all that its owner, or a privileged process, may set (nodump, noatime, sync, no copy-on-write, no
// compression, data journaling, ...), append-only and immutable aside, which have routed the save already.
constexpr int givenFlags = (FS_FL_USER_MODIFIABLE | FS_NOCOW_FL | FS_NOCOMP_FL | FS_JOURNAL_DATA_FL |
                            FS_DAX_FL | FS_PROJINHERIT_FL) &
                           ~(FS_IMMUTABLE_FL | FS_APPEND_FL);
// The flags the new file must then have exactly as the existing one: all that lsattr shows, those two aside.
constexpr int shownFlags = (FS_FL_USER_VISIBLE | givenFlags) & ~(FS_IMMUTABLE_FL | FS_APPEND_FL);

bool hasInodeFlags(int fd, int wanted) {
    int have = 0;
    return inodeFlags(fd, have) && (have & shownFlags) == (wanted & shownFlags);
}

} // namespace

bool inodeFlags(int fd, int& flags) {
    flags = 0;
    return ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 || errno == ENOTTY || errno == EOPNOTSUPP ||
           errno == ENOSYS;
}

void giveInodeFlags(int fd, int wanted) {
    int have = 0;
    if (!inodeFlags(fd, have) || (have & givenFlags) == (wanted & givenFlags))
        return;
    int flags = (have & ~givenFlags) | (wanted & givenFlags);
    ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
}

bool takeWhatTheFileCarries(const std::string& target, const struct stat& existing, int read, int flags,
                            const std::string& temporary, int fd, SystemCalls& calls) {
    return takeOwnerAndGroup(fd, existing, calls) && takeMode(fd, existing, calls) &&
           takeAccessAcl(read, fd) &&
           ::attr_copy_fd(target.c_str(), read, temporary.c_str(), fd, isCarriedOver, nullptr) == 0 &&
           hasInodeFlags(fd, flags);
}

} // namespace settings
