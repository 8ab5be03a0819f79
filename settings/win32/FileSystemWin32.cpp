#include "FileSystemWin32.h"

#include "../FileSystemCommon.h"
#include "Utf16.h"

#include <windows.h>

#include <cstdint>
#include <map>
#include <new>
#include <optional>
#include <utility>

namespace settings {

const std::string_view nativeNewline = "\r\n";
const std::string_view pathSeparators = "\\:";
const int diskFullError = ERROR_DISK_FULL;
const int tooLargeError = ERROR_FILE_TOO_LARGE;

int lastSystemError() {
    return static_cast<int>(GetLastError());
}

namespace {

constexpr std::wstring_view extendedPrefix = L"\\\\?\\";         // \\?\ : no MAX_PATH, no normalising
constexpr std::wstring_view extendedUncPrefix = L"\\\\?\\UNC\\"; // \\?\UNC\ : the same for a share

bool startsWith(std::wstring_view text, std::wstring_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The path as the wide functions take it at any length: made full and in backslashes, then given the
// \\?\ prefix (\\?\UNC\ for a share), which lifts MAX_PATH. A path in that form already, or a device's, is
// taken as it stands: making it full would normalise it into another file's name ("x." into "x").
std::wstring extendedPath(const std::string& path) {
    const std::wstring given = utf16(path);
    if (startsWith(given, extendedPrefix) || startsWith(given, L"\\\\.\\"))
        return given;
    std::wstring full(given.size() + 1, L'\0');
    for (;;) {
        const DWORD length =
            GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0)
            return given; // the call that uses it reports what is wrong with it
        if (length < full.size()) {
            full.resize(length);
            break;
        }
        full.resize(length);
    }
    if (startsWith(full, L"\\\\"))
        return std::wstring(extendedUncPrefix) + full.substr(2);
    return std::wstring(extendedPrefix) + full;
}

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

// The stamp of the file `file` is open on.
bool stampOf(HANDLE file, FileStamp& stamp) {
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
bool mayBeAnotherProgramsHandle(DWORD error, const std::wstring& file) {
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

// Makes `step` (a call giving whether it worked) and, while `mayPass` says of its error that another
// program's handle may be what refuses it, makes it again after a growing pause, for about two seconds in
// all: a scanner holds a file it saw change for a few hundred milliseconds. GetLastError then holds the last
// try's error.
template <typename MayPass, typename Step> bool retriedWhile(WindowsCalls& calls, MayPass mayPass, Step step) {
    GrowingPause pauses;
    for (;;) {
        if (step())
            return true;
        const DWORD error = GetLastError();
        const unsigned pause = mayPass(error) ? pauses.next() : 0;
        if (pause == 0) {
            SetLastError(error);
            return false;
        }
        calls.pause(pause);
    }
}

// A step of a replace on `file`, tried again as long as mayBeAnotherProgramsHandle allows.
template <typename Step> bool retried(WindowsCalls& calls, const std::wstring& file, Step step) {
    return retriedWhile(calls, [&file](DWORD error) { return mayBeAnotherProgramsHandle(error, file); }, step);
}

// A file of ours (the temporary, a backup of the version read) goes, tried again while another program
// holds it. GetLastError is kept for the refusal that follows.
void removeOurs(WindowsCalls& calls, const std::wstring& name) {
    const DWORD error = GetLastError();
    retried(calls, name, [&] { return calls.remove(name.c_str()); });
    SetLastError(error);
}

std::wstring directoryOf(const std::wstring& path) {
    const std::size_t last = path.find_last_of(L"\\/:");
    return last == std::wstring::npos ? std::wstring() : path.substr(0, last + 1);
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

// The file a symbolic link (or a chain of them) ends at, so that the link stays a link; the path itself
// where it names no file yet.
std::wstring followLinks(const std::wstring& path) {
    Handle file(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid())
        return path;
    std::wstring final(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetFinalPathNameByHandleW(file.get(), final.data(), static_cast<DWORD>(final.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0)
            return path;
        if (length < final.size()) {
            final.resize(length);
            return final;
        }
        final.resize(length + 1);
    }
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

bool isVersionRead(const std::wstring& name, const FileStamp& readAs) {
    const std::optional<FileStamp> stamp = stampByName(name);
    return stamp && *stamp == readAs;
}

// For a file renamed since it was read, such as the backup: told by its volume, size and time, since on
// FAT a file index moves with the file's directory entry.
bool isRenamedVersionRead(const std::wstring& name, const FileStamp& readAs) {
    std::optional<FileStamp> stamp = stampByName(name);
    if (!stamp)
        return false;
    stamp->file = readAs.file;
    return *stamp == readAs;
}

bool missing(const std::wstring& name) {
    return GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES;
}

// After 1177 the old file lies under the backup name and none under the target's: it goes back by a move,
// or where none works (another program holds it, and a rename needs that it shares deleting) by a copy,
// which needs only that it shares reading. Neither replaces a file: one that appeared meanwhile is not ours
// to overwrite.
bool putBack(const std::wstring& backup, const std::wstring& target, WindowsCalls& calls) {
    if (retried(calls, backup,
                [&] { return calls.move(backup.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH); }))
        return true;
    if (!retried(calls, backup, [&] { return calls.copy(backup.c_str(), target.c_str()); }))
        return false;
    // CopyFileW leaves the copy in the cache: the backup, until now the one copy surely on disk, goes only
    // once the copy is flushed, and stays beside it where that fails.
    HANDLE copy = INVALID_HANDLE_VALUE;
    retried(calls, target, [&] {
        copy = calls.openForWriting(target.c_str());
        return copy != INVALID_HANDLE_VALUE;
    });
    const bool flushed = copy != INVALID_HANDLE_VALUE && calls.flush(copy);
    if (copy != INVALID_HANDLE_VALUE)
        calls.close(copy);
    if (flushed)
        removeOurs(calls, backup);
    return true;
}

// Where after 1177 neither file could take the target's name, the old file lies under the backup name
// alone: remembered for the rest of the run, so that a later save puts it back rather than create the
// file from nothing. The key is the settings file's name as the program gives it (extendedPath): the
// name links lead to is the file system's spelling of it while the file exists, and not once it is gone.
std::map<std::wstring, std::wstring>& strandedBackups() {
    static std::map<std::wstring, std::wstring> backups;
    return backups;
}

// Before a save of `target`: a backup stranded by an earlier save goes back under the name, and the file
// is then no longer the version this save read (none), so the change is made again from a fresh read.
// Refused while it cannot go back. Where another program has created the file meanwhile, the backup is
// left beside it, hidden: it may hold settings no other file has.
void putBackStranded(const std::wstring& named, const std::wstring& target, WindowsCalls& calls) {
    const auto stranded = strandedBackups().find(named);
    if (stranded == strandedBackups().end())
        return;
    const std::wstring backup = stranded->second;
    if (missing(backup) || !missing(target)) {
        strandedBackups().erase(stranded);
        return;
    }
    if (!putBack(backup, target, calls))
        refuse();
    strandedBackups().erase(stranded);
    changedMeanwhile(ERROR_RETRY);
}

// Puts the temporary in the place of the existing target, provided the target is still the version read.
// ReplaceFileW is given a backup name: without one, its documented failures 1176 and 1177 leave the old
// file deleted or under a name we never learn. What ends up under the backup name is removed only where
// it is the version read; anything else is a save another program made after our look, and it gets the
// name back. Gives false, the temporary removed and the target as it was, where another program's handle
// kept refusing the replace: the file can still be written where it stands. `named` is the settings file's
// name as the program gives it, `target` the file links lead to.
bool replaceExisting(const std::wstring& named, const std::wstring& target, const std::wstring& temporary,
                     const FileStamp& readAs, WindowsCalls& calls) {
    // Unique because the temporary's name, reserved by CREATE_NEW, is part of it.
    const std::wstring backup = temporary + L".bak";
    if (!isVersionRead(target, readAs)) {
        removeOurs(calls, temporary);
        changedMeanwhile(ERROR_RETRY);
    }
    // A 1177 whose old file goes straight back under its name, still the version read, leaves what 1176
    // leaves: both files under their own names, and is tried again as 1176 is, with the same temporary.
    // Wine's ReplaceFileW, which renames twice, gives it whenever another program holds the replacement (a
    // scanner opens each new file), and a fresh temporary would be held the same way.
    const auto replaceOnce = [&] {
        if (calls.replace(target.c_str(), temporary.c_str(), backup.c_str()))
            return true;
        const DWORD error = GetLastError();
        const bool backAsItWas = error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 && missing(target) &&
                                 calls.move(backup.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) &&
                                 isRenamedVersionRead(target, readAs);
        SetLastError(backAsItWas ? ERROR_UNABLE_TO_MOVE_REPLACEMENT : error);
        return false;
    };
    if (retried(calls, target, replaceOnce)) {
        if (isRenamedVersionRead(backup, readAs)) {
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
    // With a backup name, ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 (1177) leaves the old file under the backup
    // name and none under the target's; ERROR_UNABLE_TO_REMOVE_REPLACED (1175),
    // ERROR_UNABLE_TO_MOVE_REPLACEMENT (1176) and every other error leave both files under their own names.
    // The target's name is checked rather than the code, so that no failure, documented or not, ends with
    // no file there.
    if (missing(target)) {
        // The old file back under its name: nothing has changed, and the change is made again from a fresh
        // read, as after another program's save.
        if (putBack(backup, target, calls)) {
            removeOurs(calls, temporary);
            changedMeanwhile(error);
        }
        if (missing(backup)) { // nothing was moved aside: another program removed the file since our look
            removeOurs(calls, temporary);
            changedMeanwhile(error);
        }
        // The old content cannot go back: the new one, whole, takes the name instead.
        if (retried(calls, temporary,
                    [&] { return calls.move(temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH); }) &&
            isRenamedVersionRead(backup, readAs)) {
            removeOurs(calls, backup);
            return true;
        }
        removeOurs(calls, temporary);
        if (missing(target))
            strandedBackups()[named] = backup;
        refuse(error); // what is not ours to remove stays under the backup name
    }
    removeOurs(calls, temporary);
    // Wine's ReplaceFileW renames twice and gives 1177 where another program put its file under the name
    // in between: the backup is then the version read, and the change is made again from a fresh read.
    if (isRenamedVersionRead(backup, readAs))
        removeOurs(calls, backup);
    if (!isVersionRead(target, readAs))
        changedMeanwhile(error);
    if (mayBeAnotherProgramsHandle(error, target))
        return false;
    refuse(error);
}

// Writes the new content beside the target and puts it in the target's place. Gives false, having
// changed nothing, when the directory does not let us create the temporary or another program's handle
// keeps the replace from going through.
bool replaceByRename(const std::wstring& named, const std::wstring& target, DWORD attributes,
                     std::string_view bytes, const FileStamp& readAs, WindowsCalls& calls) {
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
        // Without MOVEFILE_REPLACE_EXISTING: a file that another program created meanwhile makes the move
        // fail, so that the check that the target is still missing and the move are one call.
        if (!retried(calls, temporary,
                     [&] { return calls.move(temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH); })) {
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
    return replaceExisting(named, target, temporary, readAs, calls);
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
        const int error =
            readToEnd(stamp.size, bytes, [&](char* into, std::size_t room, std::size_t& got) {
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

// For a writable file where no temporary can take its place: rewritten where it stands, from its content
// as it is now, once that shows to be the version read.
void replaceInPlace(const std::wstring& target, const std::string& path, std::string_view bytes,
                    const FileStamp& readAs, WindowsCalls& calls) {
    const FileBytes previous = readWholeFile(path, calls);
    if (previous.status != FileBytes::Status::Read)
        refuse(previous.error);
    if (previous.stamp != readAs)
        changedMeanwhile(ERROR_RETRY);
    HANDLE opened = INVALID_HANDLE_VALUE;
    retried(calls, target, [&] {
        opened = calls.openForWriting(target.c_str());
        return opened != INVALID_HANDLE_VALUE;
    });
    Handle file(opened);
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
    retriedWhile(calls, heldByAnotherProgram, [&] {
        file = readOnce(name, calls);
        SetLastError(static_cast<DWORD>(file.error));
        return file.status == FileBytes::Status::Read;
    });
    return file;
}

FileBytes readWholeFile(const std::string& path) {
    return readWholeFile(path, windowsCalls());
}

void replaceWholeFile(const std::string& path, std::string_view bytes, const FileBytes& readAs,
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
        const bool wasRead = readAs.status == FileBytes::Status::Read;
        if (exists != wasRead)
            changedMeanwhile(exists ? ERROR_FILE_EXISTS : ERROR_FILE_NOT_FOUND);
        if (!replaceByRename(named, target, attributes, bytes, readAs.stamp, calls))
            replaceInPlace(target, path, bytes, readAs.stamp, calls);
    });
}

void replaceWholeFile(const std::string& path, std::string_view bytes, const FileBytes& readAs) {
    replaceWholeFile(path, bytes, readAs, windowsCalls());
}

void pauseBeforeAttempt(int attempt) {
    windowsCalls().pause(pauseBeforeAttemptMs(attempt));
}

std::string executablePath() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return {};
        if (length < buffer.size()) {
            buffer.resize(length);
            return utf8(buffer);
        }
        buffer.resize(buffer.size() * 2); // cut short: try again with room to spare
    }
}

} // namespace settings
