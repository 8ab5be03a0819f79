#pragma once

// The system calls a read and a replace make on Windows, as one object so that tests can make any of them
// fail. Each behaves as the call it names: a failure returns INVALID_HANDLE_VALUE or FALSE with the error set
// for GetLastError.

#include "../FileSystem.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace settings {

class WindowsCalls {
public:
    virtual ~WindowsCalls() = default;

    virtual HANDLE openForReading(const wchar_t* path); // CreateFileW for reading, shared for everything
    // ReadFile from where the file stands.
    virtual BOOL read(HANDLE file, void* into, DWORD size, DWORD* got) {
        return ReadFile(file, into, size, got, nullptr);
    }
    virtual HANDLE createNew(const wchar_t* path); // CreateFileW for writing, CREATE_NEW: the temporary
    // CreateFileW for writing, an existing file as it is, shared for reading and writing.
    virtual HANDLE openForWriting(const wchar_t* path);
    // WriteFile at `offset` (the handle's position is not used), at most `size` bytes.
    virtual BOOL write(HANDLE file, std::uint64_t offset, const void* data, DWORD size, DWORD* written);
    virtual BOOL setLength(HANDLE file, std::uint64_t length); // SetFilePointerEx and SetEndOfFile
    virtual BOOL flush(HANDLE file) { return FlushFileBuffers(file); }
    virtual BOOL close(HANDLE file) { return CloseHandle(file); }
    virtual BOOL setAttributes(const wchar_t* path, DWORD attributes) {
        return SetFileAttributesW(path, attributes);
    }
    virtual BOOL replace(const wchar_t* target, const wchar_t* replacement, const wchar_t* backup) {
        return ReplaceFileW(target, replacement, backup, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
    }
    virtual BOOL move(const wchar_t* from, const wchar_t* to, DWORD flags) {
        return MoveFileExW(from, to, flags);
    }
    virtual BOOL remove(const wchar_t* path) { return DeleteFileW(path); }
    // Failing where `to` exists.
    virtual BOOL copy(const wchar_t* from, const wchar_t* to) { return CopyFileW(from, to, TRUE); }
    // GetDiskFreeSpaceExW: the bytes this process may still write to the volume that holds `directory`.
    virtual BOOL freeSpace(const wchar_t* directory, std::uint64_t* bytes);
    // Before a refused step or a change is tried again.
    virtual void pause(DWORD milliseconds) { Sleep(milliseconds); }
};

// The calls readWholeFile and replaceWholeFile of FileSystem.h make: the system's, or those of the
// innermost WindowsCallsInUse while it lives, so that a test can drive a whole OK through the seam.
WindowsCalls& windowsCalls();

class WindowsCallsInUse {
public:
    explicit WindowsCallsInUse(WindowsCalls& calls);
    WindowsCallsInUse(const WindowsCallsInUse&) = delete;
    WindowsCallsInUse& operator=(const WindowsCallsInUse&) = delete;
    ~WindowsCallsInUse();

private:
    WindowsCalls* previous_;
};

// readWholeFile and replaceWholeFile of FileSystem.h, making their system calls through `calls`.
FileBytes readWholeFile(const std::string& path, WindowsCalls& calls);
void replaceWholeFile(const std::string& path, std::string_view bytes, const FileBytes& versionRead,
                      WindowsCalls& calls);

} // namespace settings
