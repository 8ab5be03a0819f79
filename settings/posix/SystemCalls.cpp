/*
 * Implements the system calls that are not inline in the header: a temporary file created under
 * six random letters, with a fresh name tried on each collision, an existing file opened for
 * update, posix_fallocate made to report through errno, and a pause that sleeps through signals.
 * realSystemCalls hands out one shared instance.
 */
#include "SystemCalls.h"

#include "../TemporaryName.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>

namespace settings {

int SystemCalls::makeTemporary(char* pathTemplate, mode_t mode) {
    char* const name = pathTemplate + std::strlen(pathTemplate) - 6;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::memcpy(name, randomLetters().data(), 6);
        const int fd = ::open(pathTemplate, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
        // Success or any error but a name collision ends the loop at once; a collision draws new
        // letters, up to 100 times.
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

int SystemCalls::openForUpdate(const char* path) {
    return ::open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

int SystemCalls::reserve(int fd, off_t offset, off_t length) {
    const int error = ::posix_fallocate(fd, offset, length);
    if (error == 0)
        return 0;
    // posix_fallocate returns its error number rather than setting errno.
    errno = error;
    return -1;
}

void SystemCalls::pause(unsigned milliseconds) {
    timespec left{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000};
    // nanosleep leaves the unslept time in `left`, so an interrupted sleep resumes for just the
    // rest; 1500 ms becomes 1 s and 500000000 ns.
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

SystemCalls& realSystemCalls() {
    static SystemCalls calls;
    return calls;
}

} // namespace settings
