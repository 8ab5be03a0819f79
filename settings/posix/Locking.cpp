#include "Locking.h"

#include "../Refusal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace settings {

bool tryLock(int fd, bool exclusive) {
    if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        return false;
    struct flock range {};
    range.l_type = exclusive ? F_WRLCK : F_RDLCK;
    range.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &range) == 0 || (errno != EAGAIN && errno != EACCES))
        return true;
    ::flock(fd, LOCK_UN); // not held while we wait, so that the other program can finish
    errno = EWOULDBLOCK;
    return false;
}

void unlock(int fd) {
    struct flock range {};
    range.l_type = F_UNLCK;
    range.l_whence = SEEK_SET;
    ::fcntl(fd, F_OFD_SETLK, &range);
    ::flock(fd, LOCK_UN);
}

int openLocked(const std::string& target, SystemCalls& calls) {
    GrowingPause pauses;
    int opened = -1;
    // A lease's holder is told of the open and lets the file go.
    if (!whileOthersHold(calls, pauses,
                         [&] { return (opened = calls.openForUpdate(target.c_str())) >= 0; })) {
        if (errno == ENOENT)
            changedMeanwhile(errno);
        refuse();
    }
    if (!whileOthersHold(calls, pauses, [&] { return tryLock(opened, true); })) {
        const int error = errno;
        ::close(opened);
        refuse(error);
    }
    return opened;
}

} // namespace settings
