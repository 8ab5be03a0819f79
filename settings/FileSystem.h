#pragma once

// The few file-system services the settings core needs; one implementation per platform.

#include "WriteError.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace settings {

// What tells one version of a file from another: the file itself (device and inode, or volume serial
// number and file index), its size and its last modification. A file changed or replaced since gets
// another stamp.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    std::uint64_t size = 0;
    std::int64_t modified = 0; // in the platform's own unit and epoch

    friend bool operator==(const FileStamp& a, const FileStamp& b) {
        return a.device == b.device && a.file == b.file && a.size == b.size && a.modified == b.modified;
    }
    friend bool operator!=(const FileStamp& a, const FileStamp& b) { return !(a == b); }
};

struct FileBytes {
    enum class Status {
        Read,      // `bytes` holds the whole file
        Missing,   // nothing by that name (a dangling link included)
        Unreadable // there, but not a regular file we may read: a directory, a FIFO, no permission, ...
    };
    FileBytes() = default;
    FileBytes(Status status, std::string bytes = {}, FileStamp stamp = {})
        : status(status), bytes(std::move(bytes)), stamp(stamp) {}

    Status status = Status::Missing;
    std::string bytes;
    FileStamp stamp; // of the file as it was read; all zero unless `status` is Read
};

// Reads the whole file in one go, bytes unconverted. The stamp is taken before the first byte is read, so
// that a change while the file is read shows as a stamp that no longer matches. Never blocks on a FIFO or
// device and never throws.
FileBytes readWholeFile(const std::string& path);

// Thrown by replaceWholeFile when the file is no longer the one that was read: another program changed,
// replaced, created or deleted it in between. Nothing was written; the caller may start again from a
// fresh read. A WriteError, so that a caller that does not start again reports it like any refusal.
class FileChanged : public WriteError {
public:
    using WriteError::WriteError;
};

// Gives the file `bytes` as its whole content, atomically: afterwards it holds either its old content or
// the new one, never a part. A link is followed and stays a link. `readAs` is what readWholeFile gave for
// the content that `bytes` were made from; only its status and stamp are looked at. Throws FileChanged
// when, just before the file is replaced, it is no longer that one (for a Missing read: when a file is
// there now). Throws WriteError naming `path` when the change is refused (read-only or non-regular target,
// directory that allows no new file, disk full, ...).
void replaceWholeFile(const std::string& path, std::string_view bytes, const FileBytes& readAs);

// The full path of the running executable, as the operating system knows it (never argv[0] nor the
// current directory). Empty if the system cannot tell.
std::string executablePath();

// The line break of a settings file that has none yet.
extern const std::string_view nativeNewline;

// The characters that end a path's directory part (on Windows a drive colon as well as the backslash).
extern const std::string_view pathSeparators;

} // namespace settings
