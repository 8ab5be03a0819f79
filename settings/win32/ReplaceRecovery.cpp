#include "ReplaceRecovery.h"

#include "../Refusal.h"
#include "ReplaceSteps.h"

#include <map>

namespace settings {

namespace {

// Where after 1177 neither file could take the target's name, the old file lies under the backup name
// alone: remembered for the rest of the run, so that a later save puts it back rather than create the
// file from nothing. The key is `named`: the name links lead to is the file system's spelling of it while
// the file exists, and not once it is gone.
std::map<std::wstring, std::wstring>& strandedBackups() {
    static std::map<std::wstring, std::wstring> backups;
    return backups;
}

// The old file, under the backup name, goes back under the target's by a move, or where none works
// (another program holds it, and a rename needs that it shares deleting) by a copy, which needs only that
// it shares reading. Neither replaces a file: one that appeared meanwhile is not ours to overwrite.
bool putBack(const std::wstring& backup, const std::wstring& target, WindowsCalls& calls) {
    if (moveToFreeName(calls, backup, target))
        return true;
    if (!retried(calls, backup, [&] { return calls.copy(backup.c_str(), target.c_str()); }))
        return false;
    // CopyFileW leaves the copy in the cache: the backup, until now the one copy surely on disk, goes only
    // once the copy is flushed, and stays beside it where that fails.
    const HANDLE copy = openForWriting(calls, target);
    const bool flushed = copy != INVALID_HANDLE_VALUE && calls.flush(copy);
    if (copy != INVALID_HANDLE_VALUE)
        calls.close(copy);
    if (flushed)
        removeOurs(calls, backup);
    return true;
}

} // namespace

void putBackStranded(const std::wstring& named, const std::wstring& target, WindowsCalls& calls) {
    const auto stranded = strandedBackups().find(named);
    if (stranded == strandedBackups().end())
        return;
    const std::wstring backup = stranded->second;
    if (missing(backup) || !missing(target)) {
        strandedBackups().erase(stranded);
        return;
    }
    if (!putBack(backup, target, calls))
        refuse();
    strandedBackups().erase(stranded);
    changedMeanwhile(ERROR_RETRY);
}

DWORD movedStraightBack(DWORD error, const std::wstring& target, const std::wstring& backup,
                        const FileStamp& versionRead, WindowsCalls& calls) {
    const bool backAsItWas = error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 && missing(target) &&
                             calls.move(backup.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) &&
                             isAsReadUnderNewName(target, versionRead);
    return backAsItWas ? ERROR_UNABLE_TO_MOVE_REPLACEMENT : error;
}

void recoverEmptyName(const std::wstring& named, const std::wstring& target, const std::wstring& temporary,
                      const std::wstring& backup, const FileStamp& versionRead, DWORD error,
                      WindowsCalls& calls) {
    // The old file back under its name, or nothing moved aside (another program removed the file since our
    // look): the change is made again from a fresh read, as after another program's save.
    if (putBack(backup, target, calls) || missing(backup)) {
        removeOurs(calls, temporary);
        changedMeanwhile(error);
    }
    // The old content cannot go back: the new one, whole, takes the name instead.
    if (moveToFreeName(calls, temporary, target) && isAsReadUnderNewName(backup, versionRead)) {
        removeOurs(calls, backup);
        return;
    }
    removeOurs(calls, temporary);
    if (missing(target))
        strandedBackups()[named] = backup;
    refuse(error); // what is not ours to remove stays under the backup name
}

} // namespace settings
