#include "FileSystemPosix.h"

#include "../FileSystemCommon.h"

#include <acl/libacl.h>
#include <attr/libattr.h>
#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/acl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace settings {

const std::string_view nativeNewline = "\n";
const bool stampOutlivesTheRead = true;
const std::string_view pathSeparators = "/";
const int diskFullError = ENOSPC;
const int tooLargeError = EFBIG;

int lastSystemError() {
    return errno;
}

namespace {

constexpr int maxLinkHops = 40; // as the kernel's own bound on a path's links

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
    Descriptor& operator=(Descriptor&&) = delete;
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::int64_t nanoseconds(const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

FileStamp stampOf(const struct stat& status) {
    FileStamp stamp;
    stamp.device = static_cast<std::uint64_t>(status.st_dev);
    stamp.file = static_cast<std::uint64_t>(status.st_ino);
    stamp.size = static_cast<std::uint64_t>(status.st_size);
    stamp.modified = nanoseconds(status.st_mtim);
    stamp.changed = nanoseconds(status.st_ctim);
    return stamp;
}

// Whether the file whose status this is (nullptr: no file) is the version that was read. While the read's
// descriptor is open its inode number names no other file, and every write moves the change time on, which
// no program can set back; only a write within the clock tick of the read, at the same size, passes unseen.
bool isVersionRead(const struct stat* status, const FileBytes& readAs) {
    if (!status)
        return readAs.status == FileBytes::Status::Missing;
    return readAs.status == FileBytes::Status::Read && stampOf(*status) == readAs.stamp;
}

// The file a chain of symbolic links ends at, whether or not that file exists yet.
std::string followLinks(const std::string& path) {
    std::string current = path;
    for (int hop = 0; hop <= maxLinkHops; ++hop) {
        struct stat status {};
        if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return current;
        std::vector<char> target(static_cast<std::size_t>(status.st_size) + 1);
        const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
        if (length < 0)
            refuse();
        if (static_cast<std::size_t>(length) == target.size()) // the link grew under us: read it again
            continue;
        const std::string next(target.data(), static_cast<std::size_t>(length));
        current = next.front() == '/' ? next : directoryOf(current) + next;
    }
    refuse(ELOOP);
}

// Reads `fd` from where it stands to its end into `bytes`, `size` being its size at fstat; gives 0, or the
// errno that stopped it.
int readDescriptor(int fd, std::uint64_t size, std::string& bytes) {
    return readToEnd(size, bytes, [fd](char* into, std::size_t room, std::size_t& got) {
        for (;;) {
            const ssize_t read = ::read(fd, into, room);
            if (read >= 0) {
                got = static_cast<std::size_t>(read);
                return 0;
            }
            if (errno != EINTR)
                return errno;
        }
    });
}

// A descriptor open for writing, its calls made through the seam. A write seeks to its offset unless the
// one before ended there: where the descriptor stands at first is not known (a read may have moved it).
class PosixFile : public WritableFile {
public:
    PosixFile(SystemCalls& calls, int fd) : calls_(calls), fd_(fd) {}

    long long writeAt(std::uint64_t offset, const char* data, std::size_t size) override {
        if (offset != position_) {
            if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0)
                return -1;
            position_ = offset;
        }
        for (;;) {
            const ssize_t written = calls_.write(fd_, data, size);
            if (written >= 0) {
                position_ += static_cast<std::uint64_t>(written);
                return written;
            }
            if (errno != EINTR)
                return -1;
        }
    }
    bool setLength(std::uint64_t length) override {
        return calls_.truncate(fd_, static_cast<off_t>(length)) == 0;
    }
    bool reserve(std::uint64_t from, std::uint64_t to) override {
        return calls_.reserve(fd_, static_cast<off_t>(from), static_cast<off_t>(to - from)) == 0;
    }
    // A file system that tells nothing of its blocks (f_blocks 0) or nothing at all is given the benefit
    // of the doubt.
    bool hasRoomFor(std::uint64_t length) override {
        struct statvfs room {};
        if (::fstatvfs(fd_, &room) != 0 || room.f_blocks == 0 ||
            static_cast<std::uint64_t>(room.f_bavail) * room.f_frsize >= length)
            return true;
        errno = ENOSPC;
        return false;
    }
    bool sync() override { return calls_.sync(fd_) == 0; }

private:
    SystemCalls& calls_;
    int fd_;
    std::uint64_t position_ = UINT64_MAX;
};

// An append-only folder lets a file be created but never renamed nor removed (chattr +a): a temporary
// made there would stay for good. Told by statx, which needs no right to read the folder, only to search
// its parent; where the kernel or the file system reports no such attribute, by the flags of the folder
// opened (`folder`, -1 where it could not be). A folder whose attributes cannot be had is taken for an
// ordinary one.
bool isAppendOnly(const std::string& directory, int folder) {
    struct statx status {};
    if (::statx(AT_FDCWD, directory.empty() ? "." : directory.c_str(), 0, 0, &status) == 0 &&
        (status.stx_attributes_mask & STATX_ATTR_APPEND) != 0)
        return (status.stx_attributes & STATX_ATTR_APPEND) != 0;
    int flags = 0;
    return folder >= 0 && ::ioctl(folder, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_APPEND_FL) != 0;
}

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

// Gives the new file what the existing one carries besides its content, each after what would undo it:
// owner and group (a change of owner clears the set-user-ID and set-group-ID bits), permissions, access
// ACL (a chmod rewrites its mask), extended attributes (user.*, and the others this process may set). False
// where any of it cannot be given, the new file's file system having no ACLs or attributes included; a
// refused chmod throws.
bool takeWhatTheFileCarries(const std::string& target, const struct stat& existing, int read,
                            const std::string& temporary, int fd, SystemCalls& calls) {
    if (!takeOwnerAndGroup(fd, existing, calls))
        return false;
    if (calls.changeMode(fd, existing.st_mode & 07777) != 0)
        refuse();
    return takeAccessAcl(read, fd) &&
           ::attr_copy_fd(target.c_str(), read, temporary.c_str(), fd, isCarriedOver, nullptr) == 0;
}

// The descriptor the read holds open on the version read (readWholeFile keeps a Descriptor there), or -1.
int heldDescriptor(const FileBytes& readAs) {
    const auto* held = static_cast<const Descriptor*>(readAs.held.get());
    return held ? held->get() : -1;
}

// Writes the new content beside the target and renames it over the target; a failed step throws a
// Refusal. Gives false, having changed nothing and left no temporary, where the rename would change who may
// use the file or what it carries, split its hard links, or cannot be made in its folder: the file is then
// rewritten in place.
bool replaceByRename(const std::string& target, const struct stat* existing, std::string_view bytes,
                     const FileBytes& readAs, SystemCalls& calls) {
    if (existing && existing->st_nlink > 1)
        return false;
    const std::string directory = directoryOf(target);
    // Opened first, for its flags where statx does not tell them and to sync the rename; neither is
    // essential, so a folder that cannot be opened is no refusal.
    const Descriptor folder(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (isAppendOnly(directory, folder.get())) {
        if (!existing)
            refuse(EPERM); // a new file has no place to be written in
        return false;
    }
    // A leading dot and the target's own name: hidden, and plainly whose it is if a crash leaves it.
    std::string temporary = directory + "." + target.substr(directory.size()) + ".XXXXXX";
    // A new file gets 0666 less the umask from the kernel itself; the temporary of an existing one starts
    // private and takes the target's owner and permissions before it takes the target's place.
    Descriptor fd(calls.makeTemporary(temporary.data(), existing ? 0600 : 0666));
    if (fd.get() < 0) {
        if (existing && (errno == EACCES || errno == EPERM || errno == EROFS))
            return false;
        refuse();
    }
    try {
        if (existing &&
            !takeWhatTheFileCarries(target, *existing, heldDescriptor(readAs), temporary, fd.get(), calls)) {
            ::unlink(temporary.c_str());
            return false;
        }
        PosixFile file(calls, fd.get());
        std::uint64_t written = 0;
        writeAll(file, bytes, written);
        // Sync before the rename, so that after a crash the name points at complete content.
        if (calls.sync(fd.get()) != 0 || calls.close(fd.release()) != 0)
            refuse();
        // The last look, then the rename, with nothing in between.
        struct stat now {};
        const bool there = ::stat(target.c_str(), &now) == 0;
        if ((!there && errno != ENOENT) || !isVersionRead(there ? &now : nullptr, readAs))
            changedMeanwhile(EAGAIN);
        if (calls.rename(temporary.c_str(), target.c_str()) != 0) {
            // The file is a mount point (a bind-mounted file: EBUSY) or on another file system than its
            // folder (EXDEV): it can only be written where it stands.
            if (existing && (errno == EBUSY || errno == EXDEV)) {
                ::unlink(temporary.c_str());
                return false;
            }
            refuse();
        }
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    // Makes the folder's entry for the rename durable. Not reported: the change has happened either way.
    if (folder.get() >= 0)
        calls.sync(folder.get());
    return true;
}

// Rewrites the file where it stands, from its content as it is now, once it shows to be the version read.
void replaceInPlace(const std::string& target, std::string_view bytes, const FileBytes& readAs,
                    SystemCalls& calls) {
    Descriptor fd(calls.openForUpdate(target.c_str()));
    if (fd.get() < 0)
        refuse();
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0)
        refuse();
    // The last look, on the file opened: if it is the version read, what it holds is what to write back.
    if (!isVersionRead(&status, readAs))
        changedMeanwhile(EAGAIN);
    std::string previous;
    if (const int error = readDescriptor(fd.get(), static_cast<std::uint64_t>(status.st_size), previous))
        refuse(error);
    PosixFile file(calls, fd.get());
    rewriteInPlace(file, previous, bytes);
    // The new content is on disk once the sync has succeeded: a failing close changes nothing of that.
    calls.close(fd.release());
}

} // namespace

void pauseBeforeAttempt(int) {}

bool isFullPath(std::string_view path) {
    return !path.empty() && path.front() == '/';
}

FileBytes readWholeFile(const std::string& path) {
    const auto unreadable = [](int error) {
        return FileBytes{FileBytes::Status::Unreadable, {}, error, {}, {}};
    };
    if (!isFullPath(path))
        return unreadable(EINVAL);
    // Non-blocking, so that a FIFO by that name cannot hold us up before fstat tells what it is.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0)
        return errno == ENOENT ? FileBytes{FileBytes::Status::Missing, {}, ENOENT, {}, {}}
                               : unreadable(errno);
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0)
        return unreadable(errno);
    if (!S_ISREG(status.st_mode))
        return unreadable(S_ISDIR(status.st_mode) ? EISDIR : EINVAL);
    // Checked before anything is allocated: a sparse file of a terabyte costs nothing on disk.
    if (static_cast<std::uint64_t>(status.st_size) > largestFileHeld)
        return unreadable(EFBIG);
    try {
        // Stamped before reading: a change made while we read then shows as a changed file at the replace.
        FileBytes read{FileBytes::Status::Read, {}, 0, stampOf(status), {}};
        if (const int error =
                readDescriptor(fd.get(), static_cast<std::uint64_t>(status.st_size), read.bytes))
            return unreadable(error);
        read.held = std::make_shared<Descriptor>(std::move(fd));
        return read;
    } catch (const std::bad_alloc&) {
        return unreadable(ENOMEM);
    }
}

void replaceWholeFile(const std::string& path, std::string_view bytes, const FileBytes& readAs,
                      SystemCalls& calls) {
    reportingRefusals(path, [&] {
        if (!isFullPath(path))
            refuse(EINVAL);
        const std::string target = followLinks(path);
        struct stat status {};
        const bool exists = ::stat(target.c_str(), &status) == 0;
        if (!exists && errno != ENOENT)
            refuse();
        if (exists && !S_ISREG(status.st_mode))
            refuse(S_ISDIR(status.st_mode) ? EISDIR : EINVAL);
        // A rename would replace a read-only file without asking, so its write permission is checked here.
        if (exists && ::access(target.c_str(), W_OK) != 0)
            refuse();
        // Changed already: no temporary need be written to find that out.
        if (!isVersionRead(exists ? &status : nullptr, readAs))
            changedMeanwhile(EAGAIN);
        if (!replaceByRename(target, exists ? &status : nullptr, bytes, readAs, calls))
            replaceInPlace(target, bytes, readAs, calls);
    });
}

void replaceWholeFile(const std::string& path, std::string_view bytes, const FileBytes& readAs) {
    replaceWholeFile(path, bytes, readAs, realSystemCalls());
}

} // namespace settings
