#pragma once

// The few file-system services the settings core needs; one implementation per platform.

#include <cstdint>
#include <string>
#include <string_view>

namespace settings {

struct FileBytes {
    enum class Status {
        Read,      // `bytes` holds the whole file
        Missing,   // nothing by that name (a dangling link included)
        Unreadable // there, but not a regular file we may read: a directory, a FIFO, no permission, ...
    };
    Status status = Status::Missing;
    std::string bytes;
    int error = 0; // why it is Missing or Unreadable: errno, or GetLastError on Windows
};

// The largest file the core holds in memory. A change needs the file and its edited copy at once, and a
// 32-bit process has 2 GB of address space for everything; a larger file reads as unreadable.
constexpr std::uint64_t largestFileHeld =
    sizeof(void*) < 8 ? std::uint64_t{256} << 20 : std::uint64_t{1} << 30;

// Reads the whole file in one go, bytes unconverted. Never blocks on a FIFO or device and never throws.
// A path that is not a full path reads as unreadable: the current directory plays no part.
FileBytes readWholeFile(const std::string& path);

// Gives the file `bytes` as its whole content, atomically: afterwards it holds either its old content or
// the new one, never a part. A link is followed and stays a link. Throws WriteError naming `path` when the
// change is refused (read-only or non-regular target, directory that allows no new file, disk full, a path
// that is not a full path, ...).
void replaceWholeFile(const std::string& path, std::string_view bytes);

// The full path of the running executable, as the operating system knows it (never argv[0] nor the
// current directory). Empty if the system cannot tell.
std::string executablePath();

// The line break of a settings file that has none yet.
extern const std::string_view nativeNewline;

// Whether the path names one file whatever the current directory is: /x on POSIX; C:\x or \\server\x on
// Windows.
bool isFullPath(std::string_view path);

// The characters that end a path's directory part (on Windows a drive colon as well as the backslash).
extern const std::string_view pathSeparators;

} // namespace settings
