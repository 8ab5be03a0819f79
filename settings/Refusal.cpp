/*
 * Maps the platform's error channel, GetLastError or errno, onto one interface, and turns a
 * Refusal thrown inside a replace into the exception that names the path.
 */
#include "Refusal.h"

#include "FileSystem.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif

namespace settings {

#ifdef _WIN32
const int diskFullError = ERROR_DISK_FULL;
const int tooLargeError = ERROR_FILE_TOO_LARGE;
int lastSystemError() {
    return static_cast<int>(GetLastError());
}
void setLastSystemError(int error) {
    SetLastError(static_cast<DWORD>(error));
}
#else
const int diskFullError = ENOSPC;
const int tooLargeError = EFBIG;
int lastSystemError() {
    return errno;
}
void setLastSystemError(int error) {
    errno = error;
}
#endif

void refuse(int error) {
    throw Refusal{error};
}

void changedMeanwhile(int error) {
    throw Refusal{error, true};
}

// A Refusal marked changed becomes FileChanged and any other Refusal becomes WriteError;
// exceptions of other types pass through untouched.
void reportingRefusals(const std::string& path, const std::function<void()>& replace) {
    try {
        replace();
    } catch (const Refusal& refusal) {
        if (refusal.changed)
            throw FileChanged(path, refusal.error);
        throw WriteError(path, refusal.error);
    }
}

} // namespace settings
