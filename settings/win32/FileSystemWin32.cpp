// How a save goes on Windows (replaceWholeFile); each step that another program's handle refuses is tried
// again for about two seconds:
//  1. A backup an earlier save left stranded goes back under the name (ReplaceRecovery.cpp), and the
//     change is made again from a fresh read. Refused before anything is written where the path is not
//     full or names a directory or a read-only file, or where the file is there and was not read, or the
//     other way round (FileChanged).
//  2. By replace, the ordinary road: a temporary ".<name>.<six letters>" beside the file links lead to
//     takes the new content, flushed. For a new file it is moved to the name, which fails where one
//     appeared. An existing file, once it shows to be the version read, is replaced by ReplaceFileW with
//     a backup name; the backup goes where it is the version read, and gets the name back where it is
//     another program's save. A 1177, after which no file holds the name, is recovered from in
//     ReplaceRecovery.cpp.
//  3. In place, where the folder refuses the temporary (access denied) or another program's handle keeps
//     refusing the replace: rewriteInPlace, once the file shows to be the version read.

#include "../InPlaceRewrite.h"
#include "../ReadToEnd.h"
#include "../Refusal.h"
#include "../TemporaryName.h"
#include "ReplaceRecovery.h"
#include "ReplaceSteps.h"
#include "Utf16.h"
#include "WindowsCalls.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

namespace settings {

namespace {

constexpr std::wstring_view extendedPrefix = L"\\\\?\\";         // \\?\ : no MAX_PATH, no normalising
constexpr std::wstring_view extendedUncPrefix = L"\\\\?\\UNC\\"; // \\?\UNC\ : the same for a share

bool startsWith(std::wstring_view text, std::wstring_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// What a call that fills a buffer of wide characters gives, the buffer grown until it fits: `call(buffer,
// size)` gives the length it wrote, or one not below `size` where the buffer was too short, or 0 where it
// failed (empty then).
template <typename Call> std::wstring grownUntilItFits(std::size_t size, Call call) {
    std::wstring buffer(size, L'\0');
    for (;;) {
        const DWORD length = call(buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return {};
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        buffer.resize(std::max<std::size_t>(length + 1, 2 * buffer.size()));
    }
}

// The path as the wide functions take it at any length: made full and in backslashes, then given the
// \\?\ prefix (\\?\UNC\ for a share), which lifts MAX_PATH. A path in that form already, or a device's, is
// taken as it stands: making it full would normalise it into another file's name ("x." into "x").
std::wstring extendedPath(const std::string& path) {
    const std::wstring given = utf16(path);
    if (startsWith(given, extendedPrefix) || startsWith(given, L"\\\\.\\"))
        return given;
    const std::wstring full = grownUntilItFits(given.size() + 1, [&](wchar_t* into, DWORD size) {
        return GetFullPathNameW(given.c_str(), size, into, nullptr);
    });
    if (full.empty())
        return given; // the call that uses it reports what is wrong with it
    if (startsWith(full, L"\\\\"))
        return std::wstring(extendedUncPrefix) + full.substr(2);
    return std::wstring(extendedPrefix) + full;
}

// The file a symbolic link (or a chain of them) ends at, so that the link stays a link; the path itself
// where it names no file yet.
std::wstring followLinks(const std::wstring& path) {
    Handle file(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid())
        return path;
    const std::wstring final = grownUntilItFits(MAX_PATH, [&](wchar_t* into, DWORD size) {
        return GetFinalPathNameByHandleW(file.get(), into, size, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    });
    return final.empty() ? path : final;
}

std::wstring directoryOf(const std::wstring& path) {
    const std::size_t last = path.find_last_of(L"\\/:");
    return last == std::wstring::npos ? std::wstring() : path.substr(0, last + 1);
}

FileBytes unreadable(DWORD error) {
    return FileBytes{FileBytes::Status::Unreadable, {}, static_cast<int>(error), {}, {}};
}

// One try at reading the whole file by its name in the \\?\ form.
FileBytes readOnce(const std::wstring& name, WindowsCalls& calls) {
    Handle file(calls.openForReading(name.c_str()));
    if (!file.valid()) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return {FileBytes::Status::Missing, {}, static_cast<int>(error), {}, {}};
        return unreadable(error);
    }
    if (GetFileType(file.get()) != FILE_TYPE_DISK)
        return unreadable(ERROR_INVALID_FUNCTION);
    // Taken before reading: a change made while we read then shows as a changed file at the replace.
    FileStamp stamp;
    if (!stampOf(file.get(), stamp))
        return unreadable(GetLastError());
    // Checked before anything is allocated, and before the size is cut to 32 bits.
    if (stamp.size > largestFileHeld)
        return unreadable(ERROR_FILE_TOO_LARGE);

    try {
        std::string bytes;
        const int error = readToEnd(stamp.size, bytes, [&](char* into, std::size_t room, std::size_t& got) {
            DWORD read = 0;
            if (!calls.read(file.get(), into, static_cast<DWORD>(room), &read)) {
                const int error = lastSystemError();
                return error != 0 ? error : static_cast<int>(ERROR_READ_FAULT); // never the end
            }
            got = read;
            return 0;
        });
        if (error)
            return unreadable(static_cast<DWORD>(error));
        return {FileBytes::Status::Read, std::move(bytes), 0, stamp, {}};
    } catch (const std::bad_alloc&) {
        return unreadable(ERROR_NOT_ENOUGH_MEMORY);
    }
}

// A handle open for writing, its calls made through the seam.
class WindowsFile : public WritableFile {
public:
    // `name` is the file's, for the room left on its volume; it must outlive this.
    WindowsFile(WindowsCalls& calls, HANDLE file, const std::wstring& name)
        : calls_(calls), file_(file), name_(name) {}

    long long writeAt(std::uint64_t offset, const char* data, std::size_t size) override {
        DWORD written = 0;
        if (!calls_.write(file_, offset, data, static_cast<DWORD>(size), &written))
            return -1;
        return written;
    }
    bool setLength(std::uint64_t length) override { return calls_.setLength(file_, length); }
    // Setting the length allocates the blocks: writing below it cannot run out of room.
    bool reserve(std::uint64_t, std::uint64_t to) override { return calls_.setLength(file_, to); }
    bool hasRoomFor(std::uint64_t length) override {
        std::uint64_t room = 0;
        if (!calls_.freeSpace(directoryOf(name_).c_str(), &room))
            return false;
        if (room >= length)
            return true;
        SetLastError(ERROR_DISK_FULL);
        return false;
    }
    bool sync() override { return calls_.flush(file_); }

private:
    WindowsCalls& calls_;
    HANDLE file_;
    const std::wstring& name_;
};

// A new file beside the target, ".<target's name>.<six random letters>": plainly whose it is if a crash
// leaves it, and never a name the settings file could have.
HANDLE createTemporary(const std::wstring& target, std::wstring& name, WindowsCalls& calls) {
    const std::wstring directory = directoryOf(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string letters = randomLetters();
        name = directory + L"." + target.substr(directory.size()) + L"." +
               std::wstring(letters.begin(), letters.end());
        HANDLE file = INVALID_HANDLE_VALUE;
        retried(calls, name, [&] {
            file = calls.createNew(name.c_str());
            return file != INVALID_HANDLE_VALUE;
        });
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS)
            return file;
    }
    SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
}

// Writes, flushes and closes the temporary; any failure deletes it and refuses the change.
void fillTemporary(HANDLE file, const std::wstring& temporary, std::string_view bytes, WindowsCalls& calls) {
    try {
        WindowsFile written(calls, file, temporary);
        std::uint64_t reached = 0;
        writeAll(written, bytes, reached);
        // On disk before it takes the target's place, so that after a crash the name holds whole content.
        if (!calls.flush(file))
            refuse();
    } catch (const Refusal&) {
        calls.close(file); // an open file cannot be deleted
        removeOurs(calls, temporary);
        throw;
    }
    if (!calls.close(file)) {
        const DWORD error = GetLastError();
        removeOurs(calls, temporary);
        refuse(error);
    }
}

// Puts the temporary in the place of the existing target, provided the target is still the version read.
// ReplaceFileW is given a backup name: without one, its documented failures 1176 and 1177 leave the old
// file deleted or under a name we never learn. Gives false, the temporary removed and the target as it
// was, where another program's handle kept refusing the replace. `named`, `target`: see ReplaceRecovery.h.
bool replaceExisting(const std::wstring& named, const std::wstring& target, const std::wstring& temporary,
                     const FileStamp& versionRead, WindowsCalls& calls) {
    // Unique because the temporary's name, reserved by CREATE_NEW, is part of it.
    const std::wstring backup = temporary + L".bak";
    if (!isStillAsRead(target, versionRead)) {
        removeOurs(calls, temporary);
        changedMeanwhile(ERROR_RETRY);
    }
    const auto replaceOnce = [&] {
        if (calls.replace(target.c_str(), temporary.c_str(), backup.c_str()))
            return true;
        SetLastError(movedStraightBack(GetLastError(), target, backup, versionRead, calls));
        return false;
    };
    if (retried(calls, target, replaceOnce)) {
        if (isAsReadUnderNewName(backup, versionRead)) {
            removeOurs(calls, backup);
            return true;
        }
        if (retried(calls, backup, [&] {
                return calls.move(backup.c_str(), target.c_str(),
                                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
            }))
            changedMeanwhile(ERROR_RETRY);
        // Ours holds the name, and that save stays beside it under the backup name: refused, so that the
        // user hears of it rather than have it hidden.
        refuse();
    }
    const DWORD error = GetLastError();
    // 1177 leaves no file under the target's name (ReplaceRecovery.h), every other error both files under
    // their own; the name is checked rather than the code, so that no failure, documented or not, ends
    // with no file there.
    if (missing(target)) {
        recoverEmptyName(named, target, temporary, backup, versionRead, error, calls);
        return true;
    }
    removeOurs(calls, temporary);
    // Wine's ReplaceFileW renames twice and gives 1177 where another program put its file under the name
    // in between: the backup is then the version read, and the change is made again from a fresh read.
    if (isAsReadUnderNewName(backup, versionRead))
        removeOurs(calls, backup);
    if (!isStillAsRead(target, versionRead))
        changedMeanwhile(error);
    if (mayBeAnotherProgramsHandle(error, target))
        return false;
    refuse(error);
}

// The road by replace (2 above). Gives false, having changed nothing, where the file is to be rewritten
// in place instead (3 above).
bool replaceByRename(const std::wstring& named, const std::wstring& target, DWORD attributes,
                     std::string_view bytes, const FileStamp& versionRead, WindowsCalls& calls) {
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    std::wstring temporary;
    const HANDLE file = createTemporary(target, temporary, calls);
    if (file == INVALID_HANDLE_VALUE) {
        if (exists && GetLastError() == ERROR_ACCESS_DENIED)
            return false;
        refuse();
    }
    fillTemporary(file, temporary, bytes, calls);
    if (!exists) {
        if (!moveToFreeName(calls, temporary, target)) {
            const DWORD error = GetLastError();
            removeOurs(calls, temporary);
            if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
                changedMeanwhile(error);
            refuse(error);
        }
        return true;
    }
    // ReplaceFileW keeps the target's security; the attributes the temporary takes on itself, since not
    // every implementation merges them. Should that fail, the change still goes ahead: the content is what
    // matters, and the replace merges the attributes where it can.
    calls.setAttributes(temporary.c_str(),
                        attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                      FILE_ATTRIBUTE_NOT_CONTENT_INDEXED));
    return replaceExisting(named, target, temporary, versionRead, calls);
}

// The road in place (3 above), from the file's content as it is now, once it shows to be the version read.
void replaceInPlace(const std::wstring& target, const std::string& path, std::string_view bytes,
                    const FileStamp& versionRead, WindowsCalls& calls) {
    const FileBytes previous = readWholeFile(path, calls);
    if (previous.status != FileBytes::Status::Read)
        refuse(previous.error);
    if (previous.stamp != versionRead)
        changedMeanwhile(ERROR_RETRY);
    Handle file(openForWriting(calls, target));
    if (!file.valid())
        refuse();
    // The file opened must be the one just read, or a failure would write back another file's content.
    FileStamp stamp;
    if (!stampOf(file.get(), stamp) || stamp != previous.stamp)
        changedMeanwhile(ERROR_RETRY);
    WindowsFile written(calls, file.get(), target);
    rewriteInPlace(written, previous.bytes, bytes);
}

} // namespace

bool isFullPath(std::string_view path) {
    const auto separator = [](char c) { return c == '\\' || c == '/'; };
    if (path.size() >= 2 && separator(path[0]) && separator(path[1]))
        return true; // \\server\share\... or \\?\...
    return path.size() >= 3 && path[1] == ':' && separator(path[2]);
}

FileBytes readWholeFile(const std::string& path, WindowsCalls& calls) {
    if (!isFullPath(path))
        return unreadable(ERROR_INVALID_NAME);
    const std::wstring name = extendedPath(path);
    FileBytes file;
    // Another program that holds the file without sharing it, or locks a range of it, refuses the read for
    // a moment: the file is not empty for that.
    const auto heldByAnotherProgram = [](DWORD error) {
        return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
    };
    GrowingPause pauses;
    retriedWhile(calls, pauses, heldByAnotherProgram, [&] {
        file = readOnce(name, calls);
        SetLastError(static_cast<DWORD>(file.error));
        return file.status == FileBytes::Status::Read;
    });
    return file;
}

FileBytes readWholeFile(const std::string& path) {
    return readWholeFile(path, windowsCalls());
}

void replaceWholeFile(const std::string& path, std::string_view bytes, const FileBytes& versionRead,
                      WindowsCalls& calls) {
    reportingRefusals(path, [&] {
        if (!isFullPath(path))
            refuse(ERROR_INVALID_NAME);
        const std::wstring named = extendedPath(path);
        const std::wstring target = followLinks(named);
        putBackStranded(named, target, calls);
        const DWORD attributes = GetFileAttributesW(target.c_str());
        const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
        if (!exists && GetLastError() != ERROR_FILE_NOT_FOUND)
            refuse();
        if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            refuse(ERROR_DIRECTORY);
        // ReplaceFileW would replace a read-only file without asking: the attribute is checked here.
        if (exists && (attributes & FILE_ATTRIBUTE_READONLY))
            refuse(ERROR_ACCESS_DENIED);
        const bool wasRead = versionRead.status == FileBytes::Status::Read;
        if (exists != wasRead)
            changedMeanwhile(exists ? ERROR_FILE_EXISTS : ERROR_FILE_NOT_FOUND);
        if (!replaceByRename(named, target, attributes, bytes, versionRead.stamp, calls))
            replaceInPlace(target, path, bytes, versionRead.stamp, calls);
    });
}

void replaceWholeFile(const std::string& path, std::string_view bytes, const FileBytes& versionRead) {
    replaceWholeFile(path, bytes, versionRead, windowsCalls());
}

void pauseBeforeAttempt(int attempt) {
    windowsCalls().pause(pauseBeforeAttemptMs(attempt));
}

std::string executablePath() {
    // A name cut short fills the buffer: tried again with room to spare.
    return utf8(grownUntilItFits(
        MAX_PATH, [](wchar_t* into, DWORD size) { return GetModuleFileNameW(nullptr, into, size); }));
}

} // namespace settings
