// Preloaded into a program (LD_PRELOAD) to make chosen system calls fail:
//   COMSETUP_FAULTS="write:2:ENOSPC,create:1:EACCES"   the 2nd write fails with ENOSPC, ...
//   COMSETUP_FAULT_COUNTS=/path                       at exit, "call count" lines of every call seen
// "create" is an open with O_CREAT | O_EXCL, "open" any other. umask is only counted, never failed.
// Every other call goes to the C library unchanged.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* const callNames[] = {
    "open",   "create",          "fchmod",    "fchown",    "write",     "fsync",      "close",
    "rename", "posix_fallocate", "ftruncate", "fgetxattr", "fsetxattr", "flistxattr", "umask"};
constexpr int callKinds = sizeof callNames / sizeof *callNames;

struct Fault {
    int call;
    long nth;
    int error;
};

long counts[callKinds];
Fault faults[8];
int faultCount = -1; // not parsed yet

int errorNamed(const char* name) {
    static const struct {
        const char* name;
        int value;
    } errors[] = {{"ENOSPC", ENOSPC}, {"EIO", EIO},     {"EACCES", EACCES}, {"EROFS", EROFS},
                  {"EPERM", EPERM},   {"EINTR", EINTR}, {"EDQUOT", EDQUOT}, {"EINVAL", EINVAL}};
    for (const auto& error : errors)
        if (std::strcmp(error.name, name) == 0)
            return error.value;
    return EIO;
}

void parseFaults() {
    faultCount = 0;
    const char* list = std::getenv("COMSETUP_FAULTS");
    if (!list)
        return;
    char copy[512];
    std::snprintf(copy, sizeof copy, "%s", list);
    char* save = nullptr;
    for (char* item = strtok_r(copy, ",", &save); item && faultCount < 8;
         item = strtok_r(nullptr, ",", &save)) {
        char name[32], error[32];
        long nth = 0;
        if (std::sscanf(item, "%31[^:]:%ld:%31s", name, &nth, error) != 3)
            continue;
        for (int call = 0; call < callKinds; ++call)
            if (std::strcmp(callNames[call], name) == 0)
                faults[faultCount++] = {call, nth, errorNamed(error)};
    }
}

// Counts the call; true (with errno set) when this one is to fail.
bool failHere(int call) {
    if (faultCount < 0)
        parseFaults();
    const long nth = ++counts[call];
    for (int i = 0; i < faultCount; ++i)
        if (faults[i].call == call && faults[i].nth == nth) {
            errno = faults[i].error;
            return true;
        }
    return false;
}

template <class Function> Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

__attribute__((destructor)) void reportCounts() {
    const char* path = std::getenv("COMSETUP_FAULT_COUNTS");
    if (!path)
        return;
    char text[1024];
    int length = 0;
    for (int call = 0; call < callKinds; ++call)
        length +=
            std::snprintf(text + length, sizeof text - length, "%s %ld\n", callNames[call], counts[call]);
    // Straight to the kernel: our own write and close are the ones being counted.
    const long fd = syscall(SYS_openat, AT_FDCWD, path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        syscall(SYS_write, fd, text, length);
        syscall(SYS_close, fd);
    }
}

enum Call {
    Open,
    Create,
    ChangeMode,
    ChangeOwner,
    Write,
    Sync,
    Close,
    Rename,
    Reserve,
    Truncate,
    GetAttribute,
    SetAttribute,
    ListAttributes,
    Umask
};

Call openKind(int flags) {
    return (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL) ? Create : Open;
}

// open's third argument, which is there only when the flags create a file.
mode_t modeArgument(int flags, va_list arguments) {
    return (flags & (O_CREAT | O_TMPFILE)) ? va_arg(arguments, mode_t) : 0;
}

} // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    return failHere(openKind(flags)) ? -1 : next<int (*)(const char*, int, ...)>("open")(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    return failHere(openKind(flags)) ? -1 : next<int (*)(const char*, int, ...)>("open64")(path, flags, mode);
}

int fchmod(int fd, mode_t mode) {
    return failHere(ChangeMode) ? -1 : next<int (*)(int, mode_t)>("fchmod")(fd, mode);
}

int fchown(int fd, uid_t owner, gid_t group) {
    return failHere(ChangeOwner) ? -1 : next<int (*)(int, uid_t, gid_t)>("fchown")(fd, owner, group);
}

mode_t umask(mode_t mask) {
    ++counts[Umask];
    return next<mode_t (*)(mode_t)>("umask")(mask);
}

ssize_t write(int fd, const void* data, size_t size) {
    return failHere(Write) ? -1 : next<ssize_t (*)(int, const void*, size_t)>("write")(fd, data, size);
}

int fsync(int fd) {
    return failHere(Sync) ? -1 : next<int (*)(int)>("fsync")(fd);
}

int close(int fd) {
    // Like the kernel: the descriptor is released even when close reports an error.
    const int result = next<int (*)(int)>("close")(fd);
    return failHere(Close) ? -1 : result;
}

int rename(const char* from, const char* to) {
    return failHere(Rename) ? -1 : next<int (*)(const char*, const char*)>("rename")(from, to);
}

int posix_fallocate(int fd, off_t offset, off_t length) {
    if (failHere(Reserve))
        return errno; // posix_fallocate gives the error number instead of setting errno
    return next<int (*)(int, off_t, off_t)>("posix_fallocate")(fd, offset, length);
}

int posix_fallocate64(int fd, off_t offset, off_t length) {
    if (failHere(Reserve))
        return errno;
    return next<int (*)(int, off_t, off_t)>("posix_fallocate64")(fd, offset, length);
}

int ftruncate(int fd, off_t length) {
    return failHere(Truncate) ? -1 : next<int (*)(int, off_t)>("ftruncate")(fd, length);
}

int ftruncate64(int fd, off_t length) {
    return failHere(Truncate) ? -1 : next<int (*)(int, off_t)>("ftruncate64")(fd, length);
}

// What libacl and libattr carry a file's ACL and extended attributes over with.
ssize_t fgetxattr(int fd, const char* name, void* value, size_t size) {
    return failHere(GetAttribute)
               ? -1
               : next<ssize_t (*)(int, const char*, void*, size_t)>("fgetxattr")(fd, name, value, size);
}

int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) {
    return failHere(SetAttribute) ? -1
                                  : next<int (*)(int, const char*, const void*, size_t, int)>("fsetxattr")(
                                        fd, name, value, size, flags);
}

ssize_t flistxattr(int fd, char* list, size_t size) {
    return failHere(ListAttributes) ? -1
                                    : next<ssize_t (*)(int, char*, size_t)>("flistxattr")(fd, list, size);
}

} // extern "C"
