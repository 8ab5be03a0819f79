#include "FileSystemPosix.h"

#include "../FileSystem.h"
#include "../WriteError.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/fs.h>
#endif

#include <new>
#include <optional>
#include <utility>
#include <vector>

namespace settings {

const std::string_view nativeNewline = "\n";
const std::string_view pathSeparators = "/";

namespace {

constexpr int maxLinkHops = 40; // as the kernel's own bound on a path's links

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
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

// The version of the open file `fd`, whose status is `status`.
FileStamp stampOf(int fd, const struct stat& status) {
    FileStamp stamp;
    stamp.device = static_cast<std::uint64_t>(status.st_dev);
    stamp.file = static_cast<std::uint64_t>(status.st_ino);
#ifdef FS_IOC_GETVERSION
    long generation = 0; // the kernel stores an int; where the file system keeps none, 0 stands
    if (::ioctl(fd, FS_IOC_GETVERSION, &generation) == 0)
        stamp.generation = static_cast<std::uint32_t>(generation);
#else
    (void)fd;
#endif
    stamp.size = static_cast<std::uint64_t>(status.st_size);
    stamp.modified = static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    return stamp;
}

// Opens the file by that name to look at it, never blocking on a FIFO; -1 with errno where it cannot.
int openToLook(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

// Whether the file is still the one that was read: `fd` open on it, or -1 with `openError` from openToLook.
bool stillAsRead(int fd, int openError, const FileBytes& readAs) {
    if (fd < 0)
        return openError == ENOENT && readAs.status == FileBytes::Status::Missing;
    struct stat status {};
    return readAs.status == FileBytes::Status::Read && ::fstat(fd, &status) == 0 &&
           stampOf(fd, status) == readAs.stamp;
}

// Whether the file by that name is still the one that was read.
bool stillAsRead(const std::string& path, const FileBytes& readAs) {
    const Descriptor fd(openToLook(path));
    return stillAsRead(fd.get(), errno, readAs);
}

// A refused step inside a replace, carrying its errno; replaceWholeFile turns it into the WriteError.
struct Refusal {
    int error;
    bool changed = false; // the file is no longer the one read: FileChanged
};

[[noreturn]] void refuse(int error = errno) {
    throw Refusal{error};
}

[[noreturn]] void changedMeanwhile(int error) {
    throw Refusal{error, true};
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

void writeAll(SystemCalls& calls, int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = calls.write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            refuse();
        if (written == 0)
            refuse(ENOSPC);
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// Makes the directory's entry for the rename durable. Not reported: the change has happened either way.
void syncDirectory(const std::string& directory) {
    const Descriptor dir(
        ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get());
}

// A file held open: while it is, its inode number names it and no other file.
struct HeldFile {
    Descriptor fd{-1};
    struct stat status {};

    bool known() const { return fd.get() >= 0; }
};

// Holds whatever is under that name, a symbolic link itself included, without needing to read it; a
// file not known where that fails.
HeldFile hold(const std::string& path) {
#ifdef O_PATH
    constexpr int access = O_PATH;
#else
    constexpr int access = O_RDONLY | O_NONBLOCK;
#endif
    HeldFile held{Descriptor(::open(path.c_str(), access | O_NOFOLLOW | O_CLOEXEC)), {}};
    if (held.known() && ::fstat(held.fd.get(), &held.status) != 0)
        held.fd = Descriptor(-1);
    return held;
}

bool sameFile(const HeldFile& a, const HeldFile& b) {
    return a.known() && b.known() && a.status.st_dev == b.status.st_dev && a.status.st_ino == b.status.st_ino;
}

// Whether `now` is still the version `held` was when it was held, as far as its size and time tell.
bool sameVersion(const HeldFile& now, const HeldFile& held) {
    const struct stat &a = now.status, &b = held.status;
    return sameFile(now, held) && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Whether the file open as `fd` holds exactly `bytes`; nullopt where it cannot be read.
std::optional<bool> holdsExactly(int fd, std::string_view bytes) {
    char chunk[16384];
    for (std::size_t done = 0;;) {
        const ssize_t got = ::pread(fd, chunk, sizeof chunk, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            return done == bytes.size();
        const auto size = static_cast<std::size_t>(got);
        if (size > bytes.size() - done || bytes.compare(done, size, chunk, size) != 0)
            return false;
        done += size;
    }
}

// Whether the file is the version that was read. Its inode number is unambiguous only while a descriptor
// on the version read keeps that number from being given to a new file.
bool isVersionRead(const HeldFile& file, const FileBytes& readAs) {
    const struct stat& status = file.status;
    return file.known() && static_cast<std::uint64_t>(status.st_dev) == readAs.stamp.device &&
           static_cast<std::uint64_t>(status.st_ino) == readAs.stamp.file &&
           static_cast<std::uint64_t>(status.st_size) == readAs.stamp.size &&
           static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec ==
               readAs.stamp.modified;
}

// After an exchange displaced another program's save: gives the name back to its newest version and
// removes our file. Should that program save again meanwhile, over the file we put back or into it, its
// newer save comes back to the temporary's name and is swapped in again. Nothing is removed that is not
// known to be unchanged and superseded: ours by its bytes, a save of that program's by its size and time
// (where times are kept in clock ticks, a save written into it within the tick at the same size passes).
// Where that cannot be told, or a step fails, the change is refused and both files are kept, one under
// the name and the other under the temporary's name.
[[noreturn]] void giveTheNameBack(const std::string& temporary, const std::string& target,
                                  std::string_view bytes, HeldFile ours, HeldFile displaced,
                                  SystemCalls& calls) {
    constexpr int rounds = 100; // each needs another save of that program in the few microseconds between
    HeldFile expected = std::move(ours); // what the name holds, unless that program has saved since
    for (int round = 1;; ++round) {
        if (calls.exchange(temporary.c_str(), target.c_str()) != 0)
            refuse();
        HeldFile back = hold(temporary);
        if (!back.known())
            refuse();
        if (sameFile(back, expected) && round == 1) {
            const std::optional<bool> unchanged = holdsExactly(expected.fd.get(), bytes);
            if (!unchanged)
                refuse();
            if (*unchanged) {
                ::unlink(temporary.c_str());
                changedMeanwhile(EAGAIN);
            }
            // Ours, with a save of that program written into it: that save gets the name next.
        } else if (sameFile(back, expected)) {
            if (sameVersion(back, expected)) {
                ::unlink(temporary.c_str());
                changedMeanwhile(EAGAIN);
            }
            refuse(EAGAIN); // a time set on it cannot be told from a save written into it: both stay
        }
        // A newer save of that program came back; the one now under the name must be known to be removed
        // once that newer one has the name again.
        if (!displaced.known() || round == rounds) {
            if (calls.exchange(temporary.c_str(), target.c_str()) != 0)
                refuse();
            refuse(EAGAIN);
        }
        expected = std::move(displaced);
        displaced = std::move(back);
    }
}

// Puts the temporary in place of an existing target unless the target is no longer the version read.
// The names are exchanged and what was displaced is checked after the fact, so that no save of another
// program can slip in between a look and the rename: where one did, its version gets the name back
// within microseconds, in which a reader sees our file. Where the file system cannot exchange names, a
// look is followed by the rename, with nothing done in between.
void replaceIfUnchanged(const std::string& temporary, const std::string& target, std::string_view bytes,
                        HeldFile ours, const FileBytes& readAs, SystemCalls& calls) {
    // On Linux a rename of a name to itself takes the directory's lock, so it waits for a rename already
    // under way there, which a look would not see yet: such a save is then found by the look, before
    // anything is exchanged.
    ::rename(temporary.c_str(), temporary.c_str());
    // Open across the exchange: the version read keeps its inode number, which is then unambiguous.
    const Descriptor look(openToLook(target));
    if (!stillAsRead(look.get(), errno, readAs)) {
        ::unlink(temporary.c_str());
        changedMeanwhile(EAGAIN);
    }
    if (calls.exchange(temporary.c_str(), target.c_str()) == 0) {
        HeldFile displaced = hold(temporary);
        if (!isVersionRead(displaced, readAs))
            giveTheNameBack(temporary, target, bytes, std::move(ours), std::move(displaced), calls);
        ::unlink(temporary.c_str()); // the version read
        return;
    }
    if (errno == ENOENT) { // removed since the look
        ::unlink(temporary.c_str());
        changedMeanwhile(ENOENT);
    }
    if (errno == EINVAL || errno == ENOSYS) { // cannot exchange names: the look above, then the rename
        if (calls.rename(temporary.c_str(), target.c_str()) == 0)
            return;
    }
    const int error = errno;
    ::unlink(temporary.c_str());
    refuse(error);
}

// Puts the temporary of a file that was missing in its place, unless a file of that name has appeared.
void createIfStillMissing(const std::string& temporary, const std::string& target, const FileBytes& readAs,
                          SystemCalls& calls) {
    if (calls.renameNoReplace(temporary.c_str(), target.c_str()) == 0)
        return;
    if (errno == EINVAL || errno == ENOSYS) { // cannot rename without replacing: a look, then the rename
        if (!stillAsRead(target, readAs)) {
            ::unlink(temporary.c_str());
            changedMeanwhile(EAGAIN);
        }
        if (calls.rename(temporary.c_str(), target.c_str()) == 0)
            return;
    }
    const int error = errno;
    ::unlink(temporary.c_str());
    if (error == EEXIST)
        changedMeanwhile(EEXIST);
    refuse(error);
}

// Writes the new content beside the target and puts it in the target's place; a failed step throws a
// Refusal. Gives false, having changed nothing, when the directory does not let us create the temporary.
bool replaceByRename(const std::string& target, const struct stat* existing, std::string_view bytes,
                     const FileBytes& readAs, SystemCalls& calls) {
    const std::string directory = directoryOf(target);
    // A leading dot and the target's own name: hidden, and plainly whose it is if a crash leaves it.
    std::string temporary = directory + "." + target.substr(directory.size()) + ".XXXXXX";
    // A new file gets 0666 less the umask from the kernel itself; the temporary of an existing one starts
    // private and takes the target's permissions and owner before it takes the target's place.
    Descriptor fd(calls.makeTemporary(temporary.data(), existing ? 0600 : 0666));
    if (fd.get() < 0) {
        if (existing && (errno == EACCES || errno == EPERM || errno == EROFS))
            return false;
        refuse();
    }
    HeldFile ours;
    try {
        if (existing) {
            if (::geteuid() == 0 && calls.changeOwner(fd.get(), existing->st_uid, existing->st_gid) != 0)
                refuse();
            // After the owner: changing it clears the set-user-ID and set-group-ID bits.
            if (calls.changeMode(fd.get(), existing->st_mode & 07777) != 0)
                refuse();
        }
        writeAll(calls, fd.get(), bytes);
        // Sync before the rename, so that after a crash the name points at complete content.
        if (calls.sync(fd.get()) != 0)
            refuse();
        // Held beyond the close, so that our file is known by its inode number after an exchange.
        if (readAs.status == FileBytes::Status::Read) {
            ours.fd = Descriptor(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));
            if (!ours.known() || ::fstat(ours.fd.get(), &ours.status) != 0)
                refuse();
        }
        if (calls.close(fd.release()) != 0)
            refuse();
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    if (readAs.status == FileBytes::Status::Missing)
        createIfStillMissing(temporary, target, readAs, calls);
    else
        replaceIfUnchanged(temporary, target, bytes, std::move(ours), readAs, calls);
    syncDirectory(directory);
    return true;
}

// Best effort to undo a partial in-place rewrite: the caller reports the failure either way.
void restoreInPlace(int fd, std::string_view previous, SystemCalls& calls) {
    try {
        if (::lseek(fd, 0, SEEK_SET) != 0)
            return;
        writeAll(calls, fd, previous);
        calls.truncate(fd, static_cast<off_t>(previous.size()));
        calls.sync(fd);
    } catch (const Refusal&) {
    }
}

// For a writable file in a directory that allows no new file. Not atomic, so the new length is reserved
// first: a full disk then refuses the change before a single byte is overwritten. Should a later step
// fail all the same, the previous content is written back.
void replaceInPlace(const std::string& target, std::string_view bytes, const FileBytes& readAs,
                    SystemCalls& calls) {
    const FileBytes previous = readWholeFile(target);
    if (previous.status != FileBytes::Status::Read)
        refuse(previous.error);
    Descriptor fd(calls.openForWriting(target.c_str()));
    if (fd.get() < 0)
        refuse();
    // The last look before the first byte is overwritten: the file we opened is still the one read.
    if (!stillAsRead(fd.get(), 0, readAs) || !stillAsRead(fd.get(), 0, previous))
        changedMeanwhile(EAGAIN);
    const auto length = static_cast<off_t>(bytes.size());
    if (length > 0 && calls.reserve(fd.get(), length) != 0) {
        const int error = errno;
        // A reserve that runs out of space part way may have grown the file all the same.
        calls.truncate(fd.get(), static_cast<off_t>(previous.bytes.size()));
        refuse(error);
    }
    try {
        writeAll(calls, fd.get(), bytes);
        if (calls.truncate(fd.get(), length) != 0 || calls.sync(fd.get()) != 0)
            refuse();
    } catch (const Refusal&) {
        restoreInPlace(fd.get(), previous.bytes, calls);
        throw;
    }
    // The new content is on disk once the sync has succeeded: a failing close changes nothing of that.
    calls.close(fd.release());
}

} // namespace

bool isFullPath(std::string_view path) {
    return !path.empty() && path.front() == '/';
}

FileBytes readWholeFile(const std::string& path) {
    const auto unreadable = [](int error) { return FileBytes{FileBytes::Status::Unreadable, {}, error, {}}; };
    if (!isFullPath(path))
        return unreadable(EINVAL);
    // Non-blocking, so that a FIFO by that name cannot hold us up before fstat tells what it is.
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0)
        return errno == ENOENT ? FileBytes{FileBytes::Status::Missing, {}, ENOENT, {}} : unreadable(errno);
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0)
        return unreadable(errno);
    if (!S_ISREG(status.st_mode))
        return unreadable(S_ISDIR(status.st_mode) ? EISDIR : EINVAL);
    // Checked before anything is allocated: a sparse file of a terabyte costs nothing on disk.
    if (static_cast<std::uint64_t>(status.st_size) > largestFileHeld)
        return unreadable(EFBIG);
    // Taken before reading: a change made while we read then shows as a changed file at the replace.
    const FileStamp stamp = stampOf(fd.get(), status);

    try {
        // Room to spare: reading to the end of the file, and the few lines a change adds in place, then
        // need no reallocation and no second copy of the file.
        std::string bytes(static_cast<std::size_t>(status.st_size) + 4096, '\0');
        std::size_t filled = 0;
        for (;;) {
            if (filled == bytes.size()) { // the file grew since fstat
                if (filled > largestFileHeld)
                    return unreadable(EFBIG);
                bytes.resize(bytes.size() * 2);
            }
            const ssize_t got = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return unreadable(errno);
            if (got == 0)
                break;
            filled += static_cast<std::size_t>(got);
        }
        bytes.resize(filled);
        return {FileBytes::Status::Read, std::move(bytes), 0, stamp};
    } catch (const std::bad_alloc&) {
        return unreadable(ENOMEM);
    }
}

void replaceWholeFile(const std::string& path, std::string_view bytes, const FileBytes& readAs,
                      SystemCalls& calls) {
    try {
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
        if (!stillAsRead(target, readAs)) // changed already: no temporary need be written to find that out
            changedMeanwhile(EAGAIN);
        if (!replaceByRename(target, exists ? &status : nullptr, bytes, readAs, calls))
            replaceInPlace(target, bytes, readAs, calls);
    } catch (const Refusal& refusal) {
        if (refusal.changed)
            throw FileChanged(path, refusal.error);
        throw WriteError(path, refusal.error);
    }
}

void replaceWholeFile(const std::string& path, std::string_view bytes, const FileBytes& readAs) {
    replaceWholeFile(path, bytes, readAs, realSystemCalls());
}

} // namespace settings
