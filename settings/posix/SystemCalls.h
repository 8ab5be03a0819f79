#pragma once

// The system calls an atomic replace makes, as one object so that tests can make any of them fail.
// Each behaves as the call it names: -1 (or a negative count) with errno set on failure.

#include "../FileSystem.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace settings {

class SystemCalls {
public:
    virtual ~SystemCalls() = default;

    // Creates a new file whose name is the template with its last six characters ("XXXXXX") made random,
    // with O_CREAT | O_EXCL and `mode` (less the umask), open for reading and writing, as mkstemp does with
    // 0600.
    virtual int makeTemporary(char* pathTemplate, mode_t mode);
    // An existing file, for reading and writing, never blocking (a FIFO put in its place), no truncation.
    virtual int openForUpdate(const char* path);
    virtual int changeMode(int fd, mode_t mode) { return ::fchmod(fd, mode); }
    virtual int changeOwner(int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); }
    virtual int reserve(int fd, off_t offset, off_t length); // posix_fallocate, but with errno
    virtual ssize_t read(int fd, void* into, std::size_t size) { return ::read(fd, into, size); }
    virtual ssize_t write(int fd, const void* data, std::size_t size) { return ::write(fd, data, size); }
    virtual int truncate(int fd, off_t length) { return ::ftruncate(fd, length); }
    virtual int sync(int fd) { return ::fsync(fd); }
    virtual int close(int fd) { return ::close(fd); }
    virtual int rename(const char* from, const char* to) { return std::rename(from, to); }
    // Waits before a step another program holds up is tried again.
    virtual void pause(unsigned milliseconds);
};

// The calls as the operating system makes them.
SystemCalls& realSystemCalls();

// readWholeFile and replaceWholeFile of FileSystem.h, making their system calls through `calls`.
FileBytes readWholeFile(const std::string& path, SystemCalls& calls);
void replaceWholeFile(const std::string& path, std::string_view bytes, const FileBytes& versionRead,
                      SystemCalls& calls);

} // namespace settings
