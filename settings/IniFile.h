#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace settings {

// An INI file by its full path. Making or releasing one touches nothing on disk. Nothing is cached: every
// call reads the file afresh, and every change has reached the disk, whole or not at all, when it returns.
// A change that finds the file changed by another program between its read and its replace starts again
// from a fresh read, so that the other program's change is kept; a few times, then it is refused.
// The syntax is IniText's.
class IniFile {
public:
    explicit IniFile(std::string path);

    const std::string& path() const noexcept { return path_; }

    // The section's key names in file order. A missing, unreadable or non-regular file, or no such
    // section: an empty list. Never throws.
    std::vector<std::string> readSectionKeys(std::string_view section) const;

    // The key's value; the empty string where it or the file is absent. Never throws.
    std::string readString(std::string_view section, std::string_view key) const;

    // Removes every occurrence of the section. No such section: nothing is written, no file is created.
    // Throws WriteError when the change is refused.
    void eraseSection(std::string_view section);

    // Sets the key, adding it, the section and the file where they are not there yet.
    // Throws WriteError when the change is refused.
    void writeString(std::string_view section, std::string_view key, std::string_view value);

private:
    std::string readForReading() const;

    std::string path_;
};

} // namespace settings
