#pragma once

// What the Windows replace (FileSystemWin32.cpp) and its recovery after 1177 (ReplaceRecovery.cpp) both
// do: handles, steps tried again while another program holds a file, and looks at which version a name
// holds. Internal to those two files.

#include "../FileSystem.h"
#include "../Pauses.h"
#include "WindowsCalls.h"

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

namespace settings {

class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (valid())
            CloseHandle(handle_);
    }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

inline bool stampOf(HANDLE file, FileStamp& stamp) {
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(file, &information))
        return false;
    const auto join = [](DWORD high, DWORD low) { return (static_cast<std::uint64_t>(high) << 32) | low; };
    stamp.device = information.dwVolumeSerialNumber;
    stamp.file = join(information.nFileIndexHigh, information.nFileIndexLow);
    stamp.size = join(information.nFileSizeHigh, information.nFileSizeLow);
    stamp.modified = static_cast<std::int64_t>(
        join(information.ftLastWriteTime.dwHighDateTime, information.ftLastWriteTime.dwLowDateTime));
    return true;
}

// Whether a refused step may go through once another program lets go of a file: virus scanners, indexers
// and Quarven itself open files for a moment. A sharing or lock violation; access denied on a file that is
// there and not read-only (a read-only one stays refused); or ReplaceFileW's 1175 and 1176, after which
// both files keep their names. `file` is the one whose attribute tells access denied apart.
inline bool mayBeAnotherProgramsHandle(DWORD error, const std::wstring& file) {
    switch (error) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_UNABLE_TO_REMOVE_REPLACED:
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
        return true;
    case ERROR_ACCESS_DENIED: {
        const DWORD attributes = GetFileAttributesW(file.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_READONLY);
    }
    default:
        return false;
    }
}

// A step of a replace on `file`, tried again for about two seconds in all while mayBeAnotherProgramsHandle
// allows: a scanner holds a file it saw change for a few hundred milliseconds.
template <typename Step> bool retried(WindowsCalls& calls, const std::wstring& file, Step step) {
    GrowingPause pauses;
    return retriedWhile(
        calls, pauses, [&file](DWORD error) { return mayBeAnotherProgramsHandle(error, file); }, step);
}

// A file of ours (the temporary, a backup of the version read) goes, tried again while another program
// holds it.
inline void removeOurs(WindowsCalls& calls, const std::wstring& name) {
    retried(calls, name, [&] { return calls.remove(name.c_str()); });
}

// A file of ours takes a name that no file holds, retried; without MOVEFILE_REPLACE_EXISTING, so that a
// file another program put there meanwhile makes it fail: the check that the name is free and the move
// are one call.
inline bool moveToFreeName(WindowsCalls& calls, const std::wstring& from, const std::wstring& to) {
    return retried(calls, from, [&] { return calls.move(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH); });
}

// The existing file opened for writing, retried; INVALID_HANDLE_VALUE where it cannot be.
inline HANDLE openForWriting(WindowsCalls& calls, const std::wstring& name) {
    HANDLE file = INVALID_HANDLE_VALUE;
    retried(calls, name, [&] {
        file = calls.openForWriting(name.c_str());
        return file != INVALID_HANDLE_VALUE;
    });
    return file;
}

// The stamp of the file by that name, opened for its attributes alone and closed at once: no handle of
// ours stays open to stand in the way of another program's save.
inline std::optional<FileStamp> stampByName(const std::wstring& name) {
    Handle file(CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                            nullptr));
    FileStamp stamp;
    if (!file.valid() || !stampOf(file.get(), stamp))
        return std::nullopt;
    return stamp;
}

// Whether the file by that name is still the version read.
inline bool isStillAsRead(const std::wstring& name, const FileStamp& versionRead) {
    const std::optional<FileStamp> stamp = stampByName(name);
    return stamp && *stamp == versionRead;
}

// The same for a file renamed since it was read, such as the backup: told by its volume, size and time,
// since on FAT a file index moves with the file's directory entry.
inline bool isAsReadUnderNewName(const std::wstring& name, const FileStamp& versionRead) {
    std::optional<FileStamp> stamp = stampByName(name);
    if (!stamp)
        return false;
    stamp->file = versionRead.file;
    return *stamp == versionRead;
}

inline bool missing(const std::wstring& name) {
    return GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES;
}

} // namespace settings
