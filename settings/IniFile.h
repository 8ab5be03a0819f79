#pragma once

#include "IniText.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace settings {

// An INI file by its full path. Making or releasing one touches nothing on disk. Nothing is cached: every
// call reads the file afresh, and every change has reached the disk, whole or not at all, when it returns.
// A change is made from a fresh read and lands only if the file is still that version when it is replaced;
// should another program change the file in between, the change is made again from a new read, three
// attempts in all, and then refused. The syntax is IniText's.
class IniFile {
public:
    explicit IniFile(std::string path);

    const std::string& path() const noexcept { return path_; }

    // The section's key lines in file order, each name as listed with the value it reads as (see
    // IniText::readSection), from one read of the file. A missing, unreadable or non-regular file, or no
    // such section: no entries. Never throws.
    IniText::SectionEntries readSection(std::string_view section) const;

    // As readSection, with only the keys named in `names` (see IniText::readSection).
    IniText::SectionEntries readSection(std::string_view section,
                                        const std::vector<std::string_view>& names) const;

    // Removes every occurrence of the section. No such section: nothing is written, no file is created.
    // Throws WriteError when the change is refused.
    void eraseSection(std::string_view section);

    // Sets the key, adding it, the section and the file where they are not there yet.
    // Throws WriteError when the change is refused.
    void writeString(std::string_view section, std::string_view key, std::string_view value);

private:
    // Reads the file, hands its bytes to `edit` and puts the result in its place (nothing when `edit`
    // gives nullopt), from a new read while another program's change comes between.
    void change(const std::function<std::optional<std::string>(std::string)>& edit);

    std::string path_;
};

} // namespace settings
