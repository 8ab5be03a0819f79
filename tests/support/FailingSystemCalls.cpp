#include "FailingSystemCalls.h"

#include <cerrno>

const char* nameOf(Call call) {
    static const char* const names[] = {"makeTemporary", "openForUpdate", "changeMode", "changeOwner",
                                        "reserve",       "write",         "truncate",   "sync",
                                        "close",         "rename"};
    return names[static_cast<std::size_t>(call)];
}

bool FailingSystemCalls::fails(Call call) {
    const long nth = ++counts_[static_cast<std::size_t>(call)];
    if (!fault_ || fault_->call != call || nth < fault_->nth || (nth > fault_->nth && !fault_->lasting))
        return false;
    errno = fault_->error;
    return true;
}

int FailingSystemCalls::makeTemporary(char* pathTemplate, mode_t mode) {
    if (fails(Call::MakeTemporary))
        return -1;
    if (temporaryRefused_) {
        errno = EACCES;
        return -1;
    }
    return SystemCalls::makeTemporary(pathTemplate, mode);
}

int FailingSystemCalls::openForUpdate(const char* path) {
    return fails(Call::OpenForUpdate) ? -1 : SystemCalls::openForUpdate(path);
}

int FailingSystemCalls::changeMode(int fd, mode_t mode) {
    return fails(Call::ChangeMode) ? -1 : SystemCalls::changeMode(fd, mode);
}

int FailingSystemCalls::changeOwner(int fd, uid_t owner, gid_t group) {
    return fails(Call::ChangeOwner) ? -1 : SystemCalls::changeOwner(fd, owner, group);
}

int FailingSystemCalls::reserve(int fd, off_t offset, off_t length) {
    if (!fails(Call::Reserve))
        return SystemCalls::reserve(fd, offset, length);
    // As a disk that fills up part way: the file has grown, and yet the reserve fails.
    const int error = errno;
    SystemCalls::truncate(fd, offset + length);
    errno = error;
    return -1;
}

ssize_t FailingSystemCalls::write(int fd, const void* data, std::size_t size) {
    return fails(Call::Write) ? -1 : SystemCalls::write(fd, data, size);
}

int FailingSystemCalls::truncate(int fd, off_t length) {
    return fails(Call::Truncate) ? -1 : SystemCalls::truncate(fd, length);
}

int FailingSystemCalls::sync(int fd) {
    return fails(Call::Sync) ? -1 : SystemCalls::sync(fd);
}

int FailingSystemCalls::close(int fd) {
    const bool failing = fails(Call::Close);
    const int result = SystemCalls::close(fd); // as the kernel does, a failed close releases the descriptor
    if (!failing)
        return result;
    errno = fault_->error;
    return -1;
}

int FailingSystemCalls::rename(const char* from, const char* to) {
    return fails(Call::Rename) ? -1 : SystemCalls::rename(from, to);
}
