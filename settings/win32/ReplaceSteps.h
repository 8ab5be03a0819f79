#pragma once

// What the Windows replace (FileSystemWin32.cpp) and its recovery after 1177 (ReplaceRecovery.cpp) both
// do: handles, steps tried again while another program holds a file, and looks at which version a name
// holds. Internal to those two files.

#include "../FileSystem.h"
#include "../Pauses.h"
#include "WindowsCalls.h"

#include <windows.h>

#include <string>

namespace settings {

class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (valid())
            CloseHandle(handle_);
    }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

// The stamp of the file `file` is open on.
bool stampOf(HANDLE file, FileStamp& stamp);

// Whether a refused step may go through once another program lets go of a file: virus scanners, indexers
// and Quarven itself open files for a moment. A sharing or lock violation; access denied on a file that is
// there and not read-only (a read-only one stays refused); or ReplaceFileW's 1175 and 1176, after which
// both files keep their names. `file` is the one whose attribute tells access denied apart.
bool mayBeAnotherProgramsHandle(DWORD error, const std::wstring& file);

// Makes `step` (a call giving whether it worked) and, while `mayPass` says of its error that another
// program's handle may be what refuses it, makes it again after a growing pause, for about two seconds in
// all: a scanner holds a file it saw change for a few hundred milliseconds. GetLastError then holds the last
// try's error.
template <typename MayPass, typename Step> bool retriedWhile(WindowsCalls& calls, MayPass mayPass, Step step) {
    GrowingPause pauses;
    for (;;) {
        if (step())
            return true;
        const DWORD error = GetLastError();
        const unsigned pause = mayPass(error) ? pauses.next() : 0;
        if (pause == 0) {
            SetLastError(error);
            return false;
        }
        calls.pause(pause);
    }
}

// A step of a replace on `file`, tried again as long as mayBeAnotherProgramsHandle allows.
template <typename Step> bool retried(WindowsCalls& calls, const std::wstring& file, Step step) {
    return retriedWhile(calls, [&file](DWORD error) { return mayBeAnotherProgramsHandle(error, file); }, step);
}

// A file of ours (the temporary, a backup of the version read) goes, tried again while another program
// holds it. GetLastError is kept for the refusal that follows.
void removeOurs(WindowsCalls& calls, const std::wstring& name);

// A file of ours takes a name that no file holds, retried; without MOVEFILE_REPLACE_EXISTING, so that a
// file another program put there meanwhile makes it fail: the check that the name is free and the move
// are one call.
bool moveToFreeName(WindowsCalls& calls, const std::wstring& from, const std::wstring& to);

// The existing file opened for writing, retried; INVALID_HANDLE_VALUE where it cannot be.
HANDLE openForWriting(WindowsCalls& calls, const std::wstring& name);

// Whether the file by that name is still the version read.
bool isStillAsRead(const std::wstring& name, const FileStamp& versionRead);

// The same for a file renamed since it was read, such as the backup: told by its volume, size and time,
// since on FAT a file index moves with the file's directory entry.
bool isAsReadUnderNewName(const std::wstring& name, const FileStamp& versionRead);

bool missing(const std::wstring& name);

} // namespace settings
