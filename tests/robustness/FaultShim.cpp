// Preloaded into a program (LD_PRELOAD) to make the calls fail that libacl and libattr make inside
// acl_get_fd, acl_set_fd and attr_copy_fd, where the save's SystemCalls cannot reach, and to stage what
// other programs do where no seam reaches:
//   COMSETUP_FAULTS="fgetxattr:2:ENOSPC,fsetxattr:1:EIO"   the 2nd fgetxattr fails with ENOSPC, ...
//   COMSETUP_FAULT_COUNTS=/path                            at exit, "call count" lines of every call seen
//   COMSETUP_NAME_TAKEN=1                                  the first exclusive open finds a file already
//                                                          there by its name, as a killed save leaves one
//   COMSETUP_CHANGED_AT_SYNC=/path                         before each of the first ten fsyncs a line is
//                                                          appended to the file, as by another program
// umask, open and fsync are only counted, never failed. Every other call goes to the C library unchanged.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum Call { GetAttribute, SetAttribute, ListAttributes, Umask, ExclusiveOpen, Sync };
const char* const callNames[] = {"fgetxattr", "fsetxattr", "flistxattr", "umask", "exclusive_open", "fsync"};
constexpr long changesAtSync = 10; // then no more, so that a save that tries for ever ends all the same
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
    } errors[] = {{"ENOSPC", ENOSPC}, {"EIO", EIO}, {"EACCES", EACCES}, {"EROFS", EROFS}};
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
    if (std::FILE* file = std::fopen(path, "w")) {
        for (int call = 0; call < callKinds; ++call)
            std::fprintf(file, "%s %ld\n", callNames[call], counts[call]);
        std::fclose(file);
    }
}

using Open = int (*)(const char*, int, ...);

} // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = static_cast<mode_t>(va_arg(arguments, int));
        va_end(arguments);
    }
    const Open realOpen = next<Open>("open");
    if ((flags & O_CREAT) != 0 && (flags & O_EXCL) != 0 && ++counts[ExclusiveOpen] == 1 &&
        std::getenv("COMSETUP_NAME_TAKEN")) {
        const int leftover = realOpen(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (leftover >= 0)
            close(leftover);
    }
    return realOpen(path, flags, mode);
}

int fsync(int fd) {
    const char* changed = std::getenv("COMSETUP_CHANGED_AT_SYNC");
    if (++counts[Sync] <= changesAtSync && changed) {
        const int file = next<Open>("open")(changed, O_WRONLY | O_APPEND | O_CLOEXEC);
        if (file >= 0) {
            if (write(file, "other=1\n", 8) != 8)
                std::abort();
            close(file);
        }
    }
    return next<int (*)(int)>("fsync")(fd);
}

mode_t umask(mode_t mask) {
    ++counts[Umask];
    return next<mode_t (*)(mode_t)>("umask")(mask);
}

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
