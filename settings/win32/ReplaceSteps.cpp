/*
 * Reads a file's identity and state as a FileStamp, and runs the replace's steps that are tried
 * again while another program may hold a file. Each retried step goes through retried, which asks
 * mayBeAnotherProgramsHandle after a failure, with that step's file. Version checks open a name
 * for its attributes alone, take its stamp and close it at once. A renamed file is matched without
 * its file index.
 */
#include "ReplaceSteps.h"

#include <cstdint>
#include <optional>

namespace settings {

bool stampOf(HANDLE file, FileStamp& stamp) {
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(file, &information))
        return false;
    // The high word is shifted up 32 bits and the low one is ORed in: high 1 and low 5 give
    // 0x100000005.
    const auto join = [](DWORD high, DWORD low) { return (static_cast<std::uint64_t>(high) << 32) | low; };
    stamp.device = information.dwVolumeSerialNumber;
    stamp.file = join(information.nFileIndexHigh, information.nFileIndexLow);
    stamp.size = join(information.nFileSizeHigh, information.nFileSizeLow);
    // The last write time is kept as the FILETIME's 64-bit count, cast to signed.
    stamp.modified = static_cast<std::int64_t>(
        join(information.ftLastWriteTime.dwHighDateTime, information.ftLastWriteTime.dwLowDateTime));
    return true;
}

bool mayBeAnotherProgramsHandle(DWORD error, const std::wstring& file) {
    switch (error) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_UNABLE_TO_REMOVE_REPLACED:
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
        return true;
    case ERROR_ACCESS_DENIED: {
        // A name that is gone (INVALID_FILE_ATTRIBUTES) or a read-only file keeps access denied a
        // final refusal.
        const DWORD attributes = GetFileAttributesW(file.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_READONLY);
    }
    default:
        return false;
    }
}

void removeOurs(WindowsCalls& calls, const std::wstring& name) {
    // The last error is saved and restored so that a caller's GetLastError still tells the step
    // that failed, not this cleanup.
    const DWORD error = GetLastError();
    retried(calls, name, [&] { return calls.remove(name.c_str()); });
    SetLastError(error);
}

bool moveToFreeName(WindowsCalls& calls, const std::wstring& from, const std::wstring& to) {
    return retried(calls, from, [&] { return calls.move(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH); });
}

HANDLE openForWriting(WindowsCalls& calls, const std::wstring& name) {
    // If every try fails, the result stays INVALID_HANDLE_VALUE. Each try overwrites it, so only
    // the last handle is returned.
    HANDLE file = INVALID_HANDLE_VALUE;
    retried(calls, name, [&] {
        file = calls.openForWriting(name.c_str());
        return file != INVALID_HANDLE_VALUE;
    });
    return file;
}

namespace {

// The stamp of the file by that name, opened for its attributes alone and closed at once: no handle of
// ours stays open to stand in the way of another program's save.
std::optional<FileStamp> stampByName(const std::wstring& name) {
    Handle file(CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                            nullptr));
    FileStamp stamp;
    if (!file.valid() || !stampOf(file.get(), stamp))
        return std::nullopt;
    return stamp;
}

} // namespace

bool isStillAsRead(const std::wstring& name, const FileStamp& versionRead) {
    const std::optional<FileStamp> stamp = stampByName(name);
    return stamp && *stamp == versionRead;
}

bool isAsReadUnderNewName(const std::wstring& name, const FileStamp& versionRead) {
    std::optional<FileStamp> stamp = stampByName(name);
    if (!stamp)
        return false;
    // The read index is copied in so that only volume, size and time decide.
    stamp->file = versionRead.file;
    return *stamp == versionRead;
}

bool missing(const std::wstring& name) {
    // Any failure of GetFileAttributesW counts as missing, not only a name that no file holds.
    return GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES;
}

} // namespace settings
