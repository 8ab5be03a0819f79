#include "FileSystemPosix.h"

#include "../FileSystem.h"
#include "../WriteError.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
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

// A refused step inside a replace, carrying its errno; replaceWholeFile turns it into the WriteError.
struct Refusal {
    int error;
};

[[noreturn]] void refuse(int error = errno) {
    throw Refusal{error};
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

mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Makes the directory's entry for the rename durable. Not reported: the change has happened either way.
void syncDirectory(const std::string& directory) {
    const Descriptor dir(
        ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get());
}

// Writes the new content beside the target and renames it into place; a failed step throws a Refusal.
// Gives false, having changed nothing, when the directory does not let us create the temporary.
bool replaceByRename(const std::string& target, const struct stat* existing, std::string_view bytes,
                     SystemCalls& calls) {
    const std::string directory = directoryOf(target);
    // A leading dot and the target's own name: hidden, and plainly whose it is if a crash leaves it.
    std::string temporary = directory + "." + target.substr(directory.size()) + ".XXXXXX";
    Descriptor fd(calls.makeTemporary(temporary.data()));
    if (fd.get() < 0) {
        if (existing && (errno == EACCES || errno == EPERM || errno == EROFS))
            return false;
        refuse();
    }
    try {
        // The temporary starts as 0600; it takes the target's place, so it takes its permissions too.
        const mode_t mode = existing ? existing->st_mode & 07777 : 0666 & ~currentUmask();
        if (calls.changeMode(fd.get(), mode) != 0)
            refuse();
        if (existing && ::geteuid() == 0 &&
            calls.changeOwner(fd.get(), existing->st_uid, existing->st_gid) != 0)
            refuse();
        writeAll(calls, fd.get(), bytes);
        // Sync before the rename, so that after a crash the name points at complete content.
        if (calls.sync(fd.get()) != 0)
            refuse();
        if (calls.close(fd.release()) != 0)
            refuse();
        if (calls.rename(temporary.c_str(), target.c_str()) != 0)
            refuse();
    } catch (const Refusal&) {
        ::unlink(temporary.c_str());
        throw;
    }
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
void replaceInPlace(const std::string& target, std::string_view bytes, SystemCalls& calls) {
    const FileBytes previous = readWholeFile(target);
    if (previous.status != FileBytes::Status::Read)
        refuse(EACCES);
    Descriptor fd(calls.openForWriting(target.c_str()));
    if (fd.get() < 0)
        refuse();
    const auto length = static_cast<off_t>(bytes.size());
    if (length > 0 && calls.reserve(fd.get(), length) != 0)
        refuse();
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

FileBytes readWholeFile(const std::string& path) {
    // Non-blocking, so that a FIFO by that name cannot hold us up before fstat tells what it is.
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0)
        return {errno == ENOENT ? FileBytes::Status::Missing : FileBytes::Status::Unreadable, {}};
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return {FileBytes::Status::Unreadable, {}};

    // Room to spare: reading to the end of the file, and the few lines a change adds in place, then need
    // no reallocation and no second copy of the file.
    std::string bytes(static_cast<std::size_t>(status.st_size) + 4096, '\0');
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size())
            bytes.resize(bytes.size() * 2); // the file grew since fstat
        const ssize_t got = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return {FileBytes::Status::Unreadable, {}};
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    return {FileBytes::Status::Read, std::move(bytes)};
}

void replaceWholeFile(const std::string& path, std::string_view bytes, SystemCalls& calls) {
    try {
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
        if (!replaceByRename(target, exists ? &status : nullptr, bytes, calls))
            replaceInPlace(target, bytes, calls);
    } catch (const Refusal& refusal) {
        throw WriteError(path, refusal.error);
    }
}

void replaceWholeFile(const std::string& path, std::string_view bytes, const FileBytes& /*readAs*/) {
    replaceWholeFile(path, bytes, realSystemCalls());
}

} // namespace settings
