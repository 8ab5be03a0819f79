#pragma once

// The recovery after ReplaceFileW's ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 (1177), which leaves the old file
// under the backup name and none under the target's, and of a backup stranded so by an earlier save.
// Internal to the Windows replace. `named` is the settings file's name as the program gives it
// (extendedPath), `target` the file links lead to.

#include "../FileSystem.h"
#include "WindowsCalls.h"

#include <windows.h>

#include <string>

namespace settings {

// Before a save: a backup stranded by an earlier save goes back under the name, and the file is then no
// longer the version this save read (none), so the change is made again from a fresh read. Refused while
// it cannot go back. Where another program has created the file meanwhile, the backup is left beside it,
// hidden: it may hold settings no other file has.
void putBackStranded(const std::wstring& named, const std::wstring& target, WindowsCalls& calls);

// The error a ReplaceFileW that failed with `error` counts as. A 1177 whose old file goes straight back
// under its name, still the version read, leaves what 1176 leaves: both files under their own names, and
// counts as 1176, tried again with the same temporary. Wine's ReplaceFileW, which renames twice, gives it
// whenever another program holds the replacement (a scanner opens each new file), and a fresh temporary
// would be held the same way.
DWORD movedStraightBack(DWORD error, const std::wstring& target, const std::wstring& backup,
                        const FileStamp& versionRead, WindowsCalls& calls);

// Where a ReplaceFileW that failed with `error` left no file under the target's name: the old file goes
// back under it, and the change is made again from a fresh read; where it cannot, the new content takes
// the name. Returns where the new content holds the name, the old one removed; else throws a Refusal,
// what cannot go back remembered for the next save.
void recoverEmptyName(const std::wstring& named, const std::wstring& target, const std::wstring& temporary,
                      const std::wstring& backup, const FileStamp& versionRead, DWORD error,
                      WindowsCalls& calls);

} // namespace settings
