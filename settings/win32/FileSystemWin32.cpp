#include "../FileSystem.h"
#include "../WriteError.h"

#include <windows.h>

#include <new>
#include <random>
#include <utility>

namespace settings {

const std::string_view nativeNewline = "\r\n";
const std::string_view pathSeparators = "\\:";

namespace {

// Names are 8-bit strings in the ANSI code page; the wide functions get them converted.
std::wstring wide(const std::string& path) {
    const int length = MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), result.data(), length);
    return result;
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
    HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }

private:
    HANDLE handle_;
};

// A refused step inside a replace, carrying GetLastError; replaceWholeFile turns it into the WriteError.
struct Refusal {
    DWORD error;
};

[[noreturn]] void refuse(DWORD error = GetLastError()) {
    throw Refusal{error};
}

void writeAll(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), chunk, &written, nullptr))
            refuse();
        if (written == 0)
            refuse(ERROR_DISK_FULL);
        bytes.remove_prefix(written);
    }
}

std::wstring directoryOf(const std::wstring& path) {
    const std::size_t last = path.find_last_of(L"\\/:");
    return last == std::wstring::npos ? std::wstring() : path.substr(0, last + 1);
}

// A new file beside the target: hidden by its leading dot, plainly whose it is if a crash leaves it.
HANDLE createTemporary(const std::wstring& target, std::wstring& name) {
    static std::mt19937 random(GetTickCount() ^ GetCurrentProcessId());
    const wchar_t letters[] = L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const std::wstring directory = directoryOf(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = directory + L"." + target.substr(directory.size()) + L".";
        for (int i = 0; i < 6; ++i)
            name += letters[random() % (sizeof letters / sizeof *letters - 1)];
        const HANDLE file =
            CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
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

// Writes the new content beside the target and puts it in the target's place. Gives false, having
// changed nothing, when the directory does not let us create the temporary.
bool replaceByRename(const std::wstring& target, DWORD attributes, std::string_view bytes) {
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    std::wstring temporary;
    Handle file(createTemporary(target, temporary));
    if (!file.valid()) {
        if (exists && GetLastError() == ERROR_ACCESS_DENIED)
            return false;
        refuse();
    }
    try {
        writeAll(file.get(), bytes);
        // On disk before it takes the target's place, so that after a crash the name holds whole content.
        if (!FlushFileBuffers(file.get()) || !CloseHandle(file.release()))
            refuse();
    } catch (const Refusal&) {
        if (file.valid())
            CloseHandle(file.release()); // an open file cannot be deleted
        DeleteFileW(temporary.c_str());
        throw;
    }
    if (!exists) {
        if (!MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
            const DWORD error = GetLastError();
            DeleteFileW(temporary.c_str());
            refuse(error);
        }
        return true;
    }
    // ReplaceFileW keeps the target's security; the attributes the temporary takes on itself, since not
    // every implementation merges them. Each failure of ReplaceFileW leaves another state on disk.
    SetFileAttributesW(temporary.c_str(),
                       attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                     FILE_ATTRIBUTE_NOT_CONTENT_INDEXED));
    if (ReplaceFileW(target.c_str(), temporary.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                     nullptr))
        return true;
    const DWORD error = GetLastError();
    switch (error) {
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT: // the target is gone, the new content is in the temporary
        if (MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH))
            return true;
        refuse();
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT_2: // the target moved aside: the temporary is all that is left
        refuse(error);
    default: // ERROR_UNABLE_TO_REMOVE_REPLACED and the rest: nothing changed
        DeleteFileW(temporary.c_str());
        refuse(error);
    }
}

// For a writable file in a directory that allows no new file. Not atomic, so the new length is set first:
// a full disk then refuses the change before a byte is overwritten. Should a later step fail all the
// same, the previous content is written back.
void replaceInPlace(const std::wstring& target, const std::string& path, std::string_view bytes) {
    const FileBytes previous = readWholeFile(path);
    if (previous.status != FileBytes::Status::Read)
        refuse(static_cast<DWORD>(previous.error));
    Handle file(CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid())
        refuse();
    const auto setLength = [&](std::size_t length) {
        LARGE_INTEGER position;
        position.QuadPart = static_cast<LONGLONG>(length);
        return SetFilePointerEx(file.get(), position, nullptr, FILE_BEGIN) && SetEndOfFile(file.get());
    };
    if (bytes.size() > previous.bytes.size() && !setLength(bytes.size()))
        refuse();
    try {
        LARGE_INTEGER start{};
        if (!SetFilePointerEx(file.get(), start, nullptr, FILE_BEGIN))
            refuse();
        writeAll(file.get(), bytes);
        if (!setLength(bytes.size()) || !FlushFileBuffers(file.get()))
            refuse();
    } catch (const Refusal&) {
        LARGE_INTEGER start{};
        if (SetFilePointerEx(file.get(), start, nullptr, FILE_BEGIN)) {
            try {
                writeAll(file.get(), previous.bytes);
                setLength(previous.bytes.size());
                FlushFileBuffers(file.get());
            } catch (const Refusal&) {
            }
        }
        throw;
    }
}

} // namespace

bool isFullPath(std::string_view path) {
    const auto separator = [](char c) { return c == '\\' || c == '/'; };
    if (path.size() >= 2 && separator(path[0]) && separator(path[1]))
        return true; // \\server\share\... or \\?\...
    return path.size() >= 3 && path[1] == ':' && separator(path[2]);
}

FileBytes readWholeFile(const std::string& path) {
    const auto unreadable = [](DWORD error) {
        return FileBytes{FileBytes::Status::Unreadable, {}, static_cast<int>(error)};
    };
    if (!isFullPath(path))
        return unreadable(ERROR_INVALID_NAME);
    // Shared for reading, writing and deleting: the companion application may hold the file open.
    Handle file(CreateFileW(wide(path).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return {FileBytes::Status::Missing, {}, static_cast<int>(error)};
        return unreadable(error);
    }
    if (GetFileType(file.get()) != FILE_TYPE_DISK)
        return unreadable(ERROR_INVALID_FUNCTION);
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size))
        return unreadable(GetLastError());
    // Checked before anything is allocated, and before the size is cut to 32 bits.
    if (static_cast<std::uint64_t>(size.QuadPart) > largestFileHeld)
        return unreadable(ERROR_FILE_TOO_LARGE);

    try {
        // Room to spare, as on POSIX: the end of the file and the lines a change adds need no reallocation.
        std::string bytes(static_cast<std::size_t>(size.QuadPart) + 4096, '\0');
        std::size_t filled = 0;
        for (;;) {
            if (filled == bytes.size()) { // the file grew since its size was taken
                if (filled > largestFileHeld)
                    return unreadable(ERROR_FILE_TOO_LARGE);
                bytes.resize(bytes.size() * 2);
            }
            const std::size_t room = bytes.size() - filled;
            DWORD got = 0;
            if (!ReadFile(file.get(), bytes.data() + filled,
                          room > (1u << 30) ? (1u << 30) : static_cast<DWORD>(room), &got, nullptr))
                return unreadable(GetLastError());
            if (got == 0)
                break;
            filled += got;
        }
        bytes.resize(filled);
        return {FileBytes::Status::Read, std::move(bytes), 0};
    } catch (const std::bad_alloc&) {
        return unreadable(ERROR_NOT_ENOUGH_MEMORY);
    }
}

void replaceWholeFile(const std::string& path, std::string_view bytes, const FileBytes& /*readAs*/) {
    try {
        if (!isFullPath(path))
            refuse(ERROR_INVALID_NAME);
        const std::wstring target = followLinks(wide(path));
        const DWORD attributes = GetFileAttributesW(target.c_str());
        const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
        if (!exists && GetLastError() != ERROR_FILE_NOT_FOUND)
            refuse();
        if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            refuse(ERROR_DIRECTORY);
        // ReplaceFileW would replace a read-only file without asking: the attribute is checked here.
        if (exists && (attributes & FILE_ATTRIBUTE_READONLY))
            refuse(ERROR_ACCESS_DENIED);
        if (!replaceByRename(target, attributes, bytes))
            replaceInPlace(target, path, bytes);
    } catch (const Refusal& refusal) {
        throw WriteError(path, static_cast<int>(refusal.error));
    }
}

std::string executablePath() {
    std::string buffer(MAX_PATH, '\0');
    for (;;) {
        const DWORD length = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return {};
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        buffer.resize(buffer.size() * 2); // cut short: try again with room to spare
    }
}

} // namespace settings
