#include "WindowsCalls.h"

#include <utility>

namespace settings {

HANDLE WindowsCalls::openForReading(const wchar_t* path) {
    // Shared for reading, writing and deleting: the companion application may hold the file open.
    return CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

BOOL WindowsCalls::read(HANDLE file, void* into, DWORD size, DWORD* got) {
    return ReadFile(file, into, size, got, nullptr);
}

HANDLE WindowsCalls::createNew(const wchar_t* path) {
    return CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
}

HANDLE WindowsCalls::openForWriting(const wchar_t* path) {
    // Others may go on reading and writing: the companion application may hold the file open for both
    // while it is not writing, and a handle with write access must not keep the change out.
    return CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

BOOL WindowsCalls::write(HANDLE file, std::uint64_t offset, const void* data, DWORD size, DWORD* written) {
    // On a handle opened without FILE_FLAG_OVERLAPPED the OVERLAPPED offset makes a plain positioned write.
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(offset);
    position.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return WriteFile(file, data, size, written, &position);
}

BOOL WindowsCalls::setLength(HANDLE file, std::uint64_t length) {
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(length);
    return SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
}

BOOL WindowsCalls::flush(HANDLE file) {
    return FlushFileBuffers(file);
}

BOOL WindowsCalls::close(HANDLE file) {
    return CloseHandle(file);
}

BOOL WindowsCalls::setAttributes(const wchar_t* path, DWORD attributes) {
    return SetFileAttributesW(path, attributes);
}

BOOL WindowsCalls::replace(const wchar_t* target, const wchar_t* replacement, const wchar_t* backup) {
    return ReplaceFileW(target, replacement, backup, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
}

BOOL WindowsCalls::move(const wchar_t* from, const wchar_t* to, DWORD flags) {
    return MoveFileExW(from, to, flags);
}

BOOL WindowsCalls::remove(const wchar_t* path) {
    return DeleteFileW(path);
}

BOOL WindowsCalls::copy(const wchar_t* from, const wchar_t* to) {
    return CopyFileW(from, to, TRUE);
}

BOOL WindowsCalls::freeSpace(const wchar_t* directory, std::uint64_t* bytes) {
    ULARGE_INTEGER available;
    if (!GetDiskFreeSpaceExW(directory, &available, nullptr, nullptr))
        return FALSE;
    *bytes = available.QuadPart;
    return TRUE;
}

void WindowsCalls::pause(DWORD milliseconds) {
    Sleep(milliseconds);
}

namespace {

WindowsCalls*& callsInUse() {
    static WindowsCalls system;
    static WindowsCalls* inUse = &system;
    return inUse;
}

} // namespace

WindowsCalls& windowsCalls() {
    return *callsInUse();
}

WindowsCallsInUse::WindowsCallsInUse(WindowsCalls& calls) : previous_(std::exchange(callsInUse(), &calls)) {}

WindowsCallsInUse::~WindowsCallsInUse() {
    callsInUse() = previous_;
}

} // namespace settings
