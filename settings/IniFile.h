#pragma once

#include "FileSystem.h"
#include "IniText.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace settings {

// An INI file by its full path. Making or releasing one touches nothing on disk. Every read reads the file
// afresh, and a change has reached the disk, whole or not at all, when it returns. A change is made from
// the file as the last read found it where the system's stamp can tell (stampOutlivesTheRead; else from a
// fresh read), and lands only if the file is still that version when it is replaced: a program that reads
// the file and then changes it reads it once. Should another program have changed the file in between,
// the change is made again from a fresh read, three attempts in all, and then refused. The syntax is
// IniText's.
class TIniFile {
public:
    explicit TIniFile(std::string path);

    const std::string& path() const noexcept { return path_; }

    // The value each of `names` reads as in the section (see IniText::readKeys), from one read of the
    // file, which the next change starts from. A missing, unreadable or non-regular file, or no such
    // section: all empty. Never throws.
    std::vector<std::string> readKeys(std::string_view section,
                                      const std::vector<std::string_view>& names) const;

    // Gives the section exactly `keys` (see IniText::replaceSection) in one replace of the file: afterwards
    // it holds its old bytes or its new ones. No such section and no keys: nothing is written, no file is
    // created. Throws WriteError when the change is refused, the file then as it was.
    void replaceSection(std::string_view section, const std::vector<IniText::KeyValue>& keys);

private:
    std::string path_;
    // The last read's file, readable or missing, until a change takes it: as much memory as the file, and
    // on POSIX its descriptor, for that while.
    mutable std::optional<FileBytes> lastRead_;
};

} // namespace settings
