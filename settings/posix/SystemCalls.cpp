#include "SystemCalls.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace settings {

int SystemCalls::makeTemporary(char* pathTemplate) {
    return ::mkostemp(pathTemplate, O_CLOEXEC);
}

int SystemCalls::openForWriting(const char* path) {
    return ::open(path, O_WRONLY | O_CLOEXEC | O_NOCTTY);
}

int SystemCalls::changeMode(int fd, mode_t mode) {
    return ::fchmod(fd, mode);
}

int SystemCalls::changeOwner(int fd, uid_t owner, gid_t group) {
    return ::fchown(fd, owner, group);
}

int SystemCalls::reserve(int fd, off_t length) {
    const int error = ::posix_fallocate(fd, 0, length);
    if (error == 0)
        return 0;
    errno = error;
    return -1;
}

ssize_t SystemCalls::write(int fd, const void* data, std::size_t size) {
    return ::write(fd, data, size);
}

int SystemCalls::truncate(int fd, off_t length) {
    return ::ftruncate(fd, length);
}

int SystemCalls::sync(int fd) {
    return ::fsync(fd);
}

int SystemCalls::close(int fd) {
    return ::close(fd);
}

int SystemCalls::rename(const char* from, const char* to) {
    return ::rename(from, to);
}

int SystemCalls::renameNoReplace(const char* from, const char* to) {
#ifdef RENAME_NOREPLACE
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
#else
    (void)from;
    (void)to;
    errno = ENOSYS;
    return -1;
#endif
}

SystemCalls& realSystemCalls() {
    static SystemCalls calls;
    return calls;
}

} // namespace settings
