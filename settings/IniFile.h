#pragma once

#include "FileSystem.h"
#include "IniText.h"

#include <string>
#include <string_view>
#include <vector>

namespace settings {

// An INI file by its full path. Making or releasing one touches nothing on disk. Every read reads the file
// afresh and keeps nothing of it open nor in memory, and a change has reached the disk, whole or not at
// all, when it returns. A change is made from a read of its own, and lands only if the file is still that
// version when it is replaced, a few milliseconds later; should another program have changed the file in
// between, the change is made again from a fresh read, three attempts in all, and then refused. A change
// lands only in the folders the last read found, the program's and the one its links lead to (a stick
// pulled out meanwhile: refused). The syntax is IniText's.
class TIniFile {
public:
    explicit TIniFile(std::string path);

    const std::string& path() const noexcept { return path_; }

    // The value each of `keys` reads as in the section (see IniText::readValues), from one read of the
    // file. A missing, unreadable or non-regular file, or no such section: all empty. Never throws.
    std::vector<std::string> readValues(std::string_view section,
                                        const std::vector<std::string_view>& keys) const;

    // Gives the section exactly `keys` (see IniText::replaceSection) in one replace of the file: afterwards
    // it holds its old bytes or its new ones. No such section and no keys: nothing is written, no file is
    // created. Throws WriteError when the change is refused, the file then as it was.
    void replaceSection(std::string_view section, const std::vector<IniText::KeyValue>& keys);

private:
    std::string path_;
    // The folders the last read found the file in, which a change must land in.
    mutable FileFolders foldersRead_;
};

} // namespace settings
