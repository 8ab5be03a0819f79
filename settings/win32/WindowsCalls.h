#pragma once

// The system calls a replace makes on Windows, as one object so that tests can make any of them fail.
// Each behaves as the call it names: a failure returns INVALID_HANDLE_VALUE or FALSE with the error set
// for GetLastError.

#include <windows.h>

#include <cstdint>

namespace settings {

class WindowsCalls {
public:
    virtual ~WindowsCalls() = default;

    virtual HANDLE createNew(const wchar_t* path);      // CreateFileW for writing, CREATE_NEW: the temporary
    virtual HANDLE openForWriting(const wchar_t* path); // CreateFileW for writing, an existing file as it is
    // WriteFile at `offset` (the handle's position is not used), at most `size` bytes.
    virtual BOOL write(HANDLE file, std::uint64_t offset, const void* data, DWORD size, DWORD* written);
    virtual BOOL setLength(HANDLE file, std::uint64_t length); // SetFilePointerEx and SetEndOfFile
    virtual BOOL flush(HANDLE file);                           // FlushFileBuffers
    virtual BOOL close(HANDLE file);                           // CloseHandle
    virtual BOOL setAttributes(const wchar_t* path, DWORD attributes);
    // ReplaceFileW with REPLACEFILE_IGNORE_MERGE_ERRORS.
    virtual BOOL replace(const wchar_t* target, const wchar_t* replacement, const wchar_t* backup);
    virtual BOOL move(const wchar_t* from, const wchar_t* to, DWORD flags); // MoveFileExW
    virtual BOOL remove(const wchar_t* path);                               // DeleteFileW
    virtual BOOL copy(const wchar_t* from, const wchar_t* to); // CopyFileW, failing where `to` exists
    // GetDiskFreeSpaceExW: the bytes this process may still write to the volume that holds `directory`.
    virtual BOOL freeSpace(const wchar_t* directory, std::uint64_t* bytes);
    virtual void pause(DWORD milliseconds); // Sleep, before a refused step is tried again
};

// The calls as the operating system makes them.
WindowsCalls& realWindowsCalls();

} // namespace settings
