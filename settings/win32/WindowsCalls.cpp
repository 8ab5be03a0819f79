#include "WindowsCalls.h"

#include <utility>

namespace settings {

HANDLE WindowsCalls::openForReading(const wchar_t* path) {
    // Shared for reading, writing and deleting: the companion application may hold the file open.
    return CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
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

BOOL WindowsCalls::freeSpace(const wchar_t* directory, std::uint64_t* bytes) {
    ULARGE_INTEGER available;
    if (!GetDiskFreeSpaceExW(directory, &available, nullptr, nullptr))
        return FALSE;
    *bytes = available.QuadPart;
    return TRUE;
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
