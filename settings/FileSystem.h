#pragma once

// The few file-system services the settings core needs; one implementation per platform.

#include "WriteError.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace settings {

// What tells one version of a file from another: a replace checks that the file is still the one read.
struct FileStamp {
    std::uint64_t device = 0; // device and inode (volume serial and file index on Windows)
    std::uint64_t file = 0;
    std::uint64_t size = 0;
    std::int64_t modified = 0; // last modification, in the system's finest unit (nanoseconds on POSIX)
    std::int64_t changed = 0;  // POSIX: last status change, which no program can set back; 0 on Windows

    friend bool operator==(const FileStamp& a, const FileStamp& b) {
        return a.device == b.device && a.file == b.file && a.size == b.size && a.modified == b.modified &&
               a.changed == b.changed;
    }
    friend bool operator!=(const FileStamp& a, const FileStamp& b) { return !(a == b); }
};

struct FolderId {
    std::uint64_t device = 0;
    std::uint64_t file = 0;

    bool known() const { return device != 0 || file != 0; }
    friend bool operator==(const FolderId& a, const FolderId& b) {
        return a.device == b.device && a.file == b.file;
    }
    friend bool operator!=(const FolderId& a, const FolderId& b) { return !(a == b); }
};

// POSIX: the folders a read found the file in, by device and inode (0, 0: not known; always so on
// Windows). A replace refuses where either is no longer the one found (a stick pulled out leaves the bare
// folder it was mounted on), rather than create the file elsewhere.
struct FileFolders {
    FolderId named;    // the folder the path names, as named
    FolderId followed; // the folder of the file the path's links lead to (the same without links)
};

struct FileBytes {
    enum class Status {
        Read,      // `bytes` holds the whole file
        Missing,   // nothing by that name (a dangling link included)
        Unreadable // there, but not a regular file we may read: a directory, a FIFO, no permission, ...
    };
    Status status = Status::Missing;
    std::string bytes;
    int error = 0;   // why it is Missing or Unreadable: errno, or GetLastError on Windows
    FileStamp stamp; // with Status::Read: the version of the file that `bytes` are
    // POSIX: the read's descriptor (no lock kept), open while this lives, so that the inode number in
    // `stamp` cannot be given to another file before the replace; a change keeps it only from its read to
    // its replace. Windows: nothing, as a handle would stand in the way of other programs' renames.
    std::shared_ptr<const void> keptOpen;
    FileFolders folders{}; // where the read found the file
};

// Thrown by replaceWholeFile when the file is no longer the one read: another program has changed,
// replaced, created or removed it since. Nothing was written; read afresh and try again. A refusal like
// any other to a caller that does not try again: same message.
class FileChanged : public WriteError {
public:
    using WriteError::WriteError;
};

// The largest file the core holds in memory. A change needs the file and its edited copy at once, and a
// 32-bit process has 2 GB of address space for everything; a larger file reads as unreadable.
constexpr std::uint64_t largestFileHeld =
    sizeof(void*) < 8 ? std::uint64_t{256} << 20 : std::uint64_t{1} << 30;

// Reads the whole file in one go, bytes unconverted. Never blocks on a FIFO or device and never throws.
// A path that is not a full path reads as unreadable: the current directory plays no part. A read another
// program holds up is tried again for about two seconds, as the steps of a replace, then unreadable
// (POSIX: read under a shared lock of both kinds, flock and an fcntl lock, waited for while another
// program holds a conflicting one, as an open refused by a lease is; Windows: a sharing or lock violation).
FileBytes readWholeFile(const std::string& path);

// Gives the file `bytes` as its whole content: afterwards it holds either its old content or the new one,
// never a part. A link is followed and stays a link. The new content is written beside the file and
// renamed over it; where a rename would lose something the file carries or cannot be made (the top of
// each system's file lists when), the file is rewritten where it stands instead: only with room for the
// whole new content, its old content written back and its old length set again on any failure (a crash
// part way can tear it there).
// `versionRead` is the read the new content was made from (its status, stamp and folders; its bytes are
// not used): just before the file is replaced, it must still be that version (or still be missing), else
// FileChanged is thrown and nothing is written. POSIX: that look and the replace are made under an
// exclusive lock of both kinds, waited for as the read's; the signals that end a process are held until
// the save has ended.
// Throws WriteError naming `path` when the change is refused (read-only or non-regular target, directory
// that allows no new file, disk full, a path that is not a full path, ...), the file then as it was.
void replaceWholeFile(const std::string& path, std::string_view bytes, const FileBytes& versionRead);

// Waits before attempt `attempt` (2 or 3) of a change after FileChanged, 50 ms then 200 ms, through the
// seam (tests count the pauses): a program saving again and again must not use up the attempts at once.
void pauseBeforeAttempt(int attempt);

// The full path of the running executable, as the operating system knows it (never argv[0] nor the
// current directory). Empty if the system cannot tell.
std::string executablePath();

// Whether the path names one file whatever the current directory is: /x on POSIX; C:\x or \\server\x on
// Windows.
bool isFullPath(std::string_view path);

// The line break of a settings file that has none yet, and the characters that end a path's directory
// part (on Windows a drive colon as well as the backslash).
#ifdef _WIN32
constexpr std::string_view nativeNewline = "\r\n";
constexpr std::string_view pathSeparators = "\\:";
#else
constexpr std::string_view nativeNewline = "\n";
constexpr std::string_view pathSeparators = "/";
#endif

} // namespace settings
