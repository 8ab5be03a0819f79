#pragma once

// The advisory locks a read and a replace take, and the wait while another program holds one or a lease.
// Internal to FileSystemPosix.cpp.

#include "../Pauses.h"
#include "SystemCalls.h"

#include <cerrno>
#include <string>

namespace settings {

// Tries `step` (true when it worked, else errno set) again while another program's lock, or a lease on an
// open, is what refuses it. The open of a file and its lock share one `pauses`: about two seconds in all.
template <typename Step> bool whileOthersHold(SystemCalls& calls, GrowingPause& pauses, Step step) {
    const auto heldByAnotherProgram = [](int error) { return error == EAGAIN || error == EWOULDBLOCK; };
    return retriedWhile(calls, pauses, heldByAnotherProgram, step);
}

// Takes both kinds of advisory lock on the whole file, shared or exclusive, without waiting: flock and an
// open file description's fcntl lock, which conflicts with the fcntl and lockf locks of other processes.
// False with EWOULDBLOCK where another program holds a conflicting one. A kind the file system does not
// offer is gone without: no other program can hold it either.
bool tryLock(int fd, bool exclusive);

void unlock(int fd);

// The existing file opened for writing and locked exclusively, after the wait for another program's lock.
// A Refusal where it cannot be, FileChanged's where the file is gone.
int openLocked(const std::string& target, SystemCalls& calls);

} // namespace settings
