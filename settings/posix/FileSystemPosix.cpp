// How a save goes on POSIX (replaceWholeFile), with the signals that would end the process held:
//  1. Refused before anything is written where the path is not full, its links cannot be followed, or it
//     names no regular file we may write; or where the file is no longer the version read (FileChanged)
//     or no longer in the folder the read found it in.
//  2. By rename, the ordinary road: a temporary ".<name>.XXXXXX" beside the file links lead to is given
//     the file's inode flags, the new content and all else the file carries, and synced; then, under an
//     exclusive lock on the file and after a last look that it is still the version read, it is renamed
//     over the file, and the folder synced. A new file, with no lock to take, goes only this way.
//  3. In place, where a rename would lose something or cannot be made: hard links, an append-only
//     folder, a folder that allows no new file, no inode or quota left, a temporary's name too long, what
//     the file carries that the temporary cannot take, a mount point or another file system. Under the
//     same lock and last look, rewriteInPlace, which writes the old bytes back on failure.

#include "../InPlaceRewrite.h"
#include "../ReadToEnd.h"
#include "../Refusal.h"
#include "LinksAndFolders.h"
#include "Locking.h"
#include "SignalsHeld.h"
#include "SystemCalls.h"
#include "WhatTheFileCarries.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <new>
#include <utility>

namespace settings {

namespace {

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

// Whether the file whose status this is (nullptr: no file) is the version that was read, a few milliseconds
// earlier (see FileStamp and FileBytes::keptOpen): only a write within the clock tick of the read, at the
// same size, passes unseen.
bool isStillAsRead(const struct stat* status, const FileBytes& versionRead) {
    if (!status)
        return versionRead.status == FileBytes::Status::Missing;
    return versionRead.status == FileBytes::Status::Read && stampOf(*status) == versionRead.stamp;
}

// readToEnd from `fd`, through the seam.
int readDescriptor(SystemCalls& calls, int fd, std::uint64_t size, std::string& bytes) {
    return readToEnd(size, bytes, [&calls, fd](char* into, std::size_t room, std::size_t& got) {
        for (;;) {
            const ssize_t read = calls.read(fd, into, room);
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

// The descriptor the read keeps open on the version read (readWholeFile keeps a Descriptor there), or -1.
int descriptorKeptOpen(const FileBytes& versionRead) {
    const auto* keptOpen = static_cast<const Descriptor*>(versionRead.keptOpen.get());
    return keptOpen ? keptOpen->get() : -1;
}

// The template of a temporary beside the target, in `directory`: a leading dot and the target's own name
// (hidden, and plainly whose it is if a crash leaves it), the name cut short where it or the whole path
// would pass the system's limits. Empty where not even a bare one fits.
std::string temporaryTemplate(const std::string& directory, const std::string& name, int folder) {
    constexpr std::size_t added = 8; // "." before the name, ".XXXXXX" after it
    const long nameMax = folder >= 0 ? ::fpathconf(folder, _PC_NAME_MAX) : -1;
    const std::size_t longestName = nameMax > 0 ? static_cast<std::size_t>(nameMax) : NAME_MAX;
    const std::size_t longestPath = PATH_MAX - 1;
    if (directory.size() + added > longestPath || longestName < added)
        return std::string();
    std::size_t kept = std::min({name.size(), longestName - added, longestPath - directory.size() - added});
    while (kept > 0 && kept < name.size() && (static_cast<unsigned char>(name[kept]) & 0xC0) == 0x80)
        --kept; // not in the middle of a UTF-8 character
    return directory + "." + name.substr(0, kept) + ".XXXXXX";
}

// The last look, under the exclusive lock: the file at `target` is still the version read (the locked
// descriptor on it, -1 for a file that was missing), in the folder the read found. Else a Refusal.
void lookOnceMore(const std::string& path, const std::string& target, int locked,
                  const FileBytes& versionRead) {
    struct stat now {};
    const bool there = ::stat(target.c_str(), &now) == 0;
    if (!there && errno != ENOENT)
        refuse();
    struct stat lockedStatus {};
    if (!isStillAsRead(there ? &now : nullptr, versionRead) ||
        (locked >= 0 && (::fstat(locked, &lockedStatus) != 0 || lockedStatus.st_ino != now.st_ino ||
                         lockedStatus.st_dev != now.st_dev)))
        changedMeanwhile(EAGAIN);
    checkFolders(path, target, versionRead);
}

// The road by rename (2 above); a failed step throws a Refusal. Gives false, having changed nothing and
// left no temporary, where the file is to be rewritten in place instead (3 above).
bool replaceByRename(const std::string& path, const std::string& target, const struct stat* existing,
                     std::string_view bytes, const FileBytes& versionRead, SystemCalls& calls) {
    if (existing && existing->st_nlink > 1)
        return false;
    const std::string directory = directoryOf(target);
    // Opened first, for its flags where statx does not tell them, its name limit and to sync the rename;
    // none is essential, so a folder that cannot be opened is no refusal.
    const Descriptor folder(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (isAppendOnly(directory, folder.get())) {
        if (!existing)
            refuse(EPERM); // a new file has no place to be written in
        return false;
    }
    std::string temporary = temporaryTemplate(directory, target.substr(directory.size()), folder.get());
    if (temporary.empty()) {
        if (!existing)
            refuse(ENAMETOOLONG);
        return false;
    }
    // The flags the temporary of an existing file is given while it is empty. A file whose flags cannot be
    // had cannot be seen to keep them.
    int flags = 0;
    if (existing && !inodeFlags(descriptorKeptOpen(versionRead), flags))
        return false;
    // A new file gets 0666 less the umask from the kernel itself; the temporary of an existing one starts
    // private and takes the target's owner and permissions before it takes the target's place.
    Descriptor fd(calls.makeTemporary(temporary.data(), existing ? 0600 : 0666));
    if (fd.get() < 0) {
        // A folder that allows no new file, or a file system out of inodes or quota: the file itself may
        // still be rewritten, if it has room.
        if (existing && (errno == EACCES || errno == EPERM || errno == EROFS || errno == ENOSPC ||
                         errno == EDQUOT || errno == ENAMETOOLONG))
            return false;
        refuse();
    }
    try {
        if (existing)
            giveInodeFlags(fd.get(), flags);
        PosixFile file(calls, fd.get());
        std::uint64_t written = 0;
        writeAll(file, bytes, written);
        if (existing && !takeWhatTheFileCarries(target, *existing, descriptorKeptOpen(versionRead), flags,
                                                temporary, fd.get(), calls)) {
            ::unlink(temporary.c_str());
            return false;
        }
        // Sync before the rename, so that after a crash the name points at complete content.
        if (calls.sync(fd.get()) != 0 || calls.close(fd.release()) != 0)
            refuse();
        // Another program in the middle of its own change holds a lock: waited for, then the last look and
        // the rename, with nothing in between.
        const Descriptor locked(existing ? openLocked(target, calls) : -1);
        lookOnceMore(path, target, locked.get(), versionRead);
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

// The road in place (3 above), from the file's content as it is now, once it shows to be the version read.
void replaceInPlace(const std::string& path, const std::string& target, std::string_view bytes,
                    const FileBytes& versionRead, SystemCalls& calls) {
    Descriptor fd(openLocked(target, calls));
    // The last look, on the file opened: if it is the version read, what it holds is what to write back.
    lookOnceMore(path, target, fd.get(), versionRead);
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0)
        refuse();
    std::string previous;
    if (const int error =
            readDescriptor(calls, fd.get(), static_cast<std::uint64_t>(status.st_size), previous))
        refuse(error);
    PosixFile file(calls, fd.get());
    rewriteInPlace(file, previous, bytes);
    // The new content is on disk once the sync has succeeded: a failing close changes nothing of that.
    calls.close(fd.release());
}

} // namespace

void pauseBeforeAttempt(int attempt) {
    realSystemCalls().pause(pauseBeforeAttemptMs(attempt));
}

bool isFullPath(std::string_view path) {
    return !path.empty() && path.front() == '/';
}

FileBytes readWholeFile(const std::string& path, SystemCalls& calls) {
    const auto unreadable = [](int error) {
        return FileBytes{FileBytes::Status::Unreadable, {}, error, {}, {}};
    };
    if (!isFullPath(path))
        return unreadable(EINVAL);
    const FileFolders folders = foldersOf(path);
    // Non-blocking, so that a FIFO by that name cannot hold us up before fstat tells what it is; tried
    // again while a lease's holder lets the file go.
    GrowingPause pauses;
    int opened = -1;
    if (!whileOthersHold(calls, pauses, [&] {
            return (opened = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)) >= 0;
        }))
        return errno == ENOENT ? FileBytes{FileBytes::Status::Missing, {}, ENOENT, {}, {}, folders}
                               : unreadable(errno);
    Descriptor fd(opened);
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0)
        return unreadable(errno);
    if (!S_ISREG(status.st_mode))
        return unreadable(S_ISDIR(status.st_mode) ? EISDIR : EINVAL);
    // A program that holds a conflicting lock is in the middle of its own change: its half-written file
    // is not the one to show or to build on.
    if (!whileOthersHold(calls, pauses, [&] { return tryLock(fd.get(), false); }))
        return unreadable(errno);
    // Stamped once locked and before reading: a change made while we read then shows at the replace.
    if (::fstat(fd.get(), &status) != 0)
        return unreadable(errno);
    // Checked before anything is allocated: a sparse file of a terabyte costs nothing on disk.
    if (static_cast<std::uint64_t>(status.st_size) > largestFileHeld)
        return unreadable(EFBIG);
    try {
        FileBytes read{FileBytes::Status::Read, {}, 0, stampOf(status), {}, folders};
        const int error =
            readDescriptor(calls, fd.get(), static_cast<std::uint64_t>(status.st_size), read.bytes);
        unlock(fd.get());
        if (error)
            return unreadable(error);
        read.keptOpen = std::make_shared<Descriptor>(std::move(fd));
        return read;
    } catch (const std::bad_alloc&) {
        return unreadable(ENOMEM);
    }
}

FileBytes readWholeFile(const std::string& path) {
    return readWholeFile(path, realSystemCalls());
}

void replaceWholeFile(const std::string& path, std::string_view bytes, const FileBytes& versionRead,
                      SystemCalls& calls) {
    const SignalsHeld signalsHeld;
    reportingRefusals(path, [&] {
        if (!isFullPath(path))
            refuse(EINVAL);
        const std::string target = followLinks(path);
        if (target.empty())
            refuse();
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
        if (!isStillAsRead(exists ? &status : nullptr, versionRead))
            changedMeanwhile(EAGAIN);
        checkFolders(path, target, versionRead);
        if (!replaceByRename(path, target, exists ? &status : nullptr, bytes, versionRead, calls))
            replaceInPlace(path, target, bytes, versionRead, calls);
    });
}

void replaceWholeFile(const std::string& path, std::string_view bytes, const FileBytes& versionRead) {
    replaceWholeFile(path, bytes, versionRead, realSystemCalls());
}

} // namespace settings
