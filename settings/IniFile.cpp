#include "IniFile.h"

#include "FileSystem.h"
#include "IniText.h"
#include "WriteError.h"

#include <utility>

namespace settings {

IniFile::IniFile(std::string path) : path_(std::move(path)) {}

void IniFile::change(const std::function<std::optional<std::string>(std::string)>& edit) {
    constexpr int attempts = 3;
    for (int attempt = 1;; ++attempt) {
        FileBytes file = readWholeFile(path_);
        // A file that is there but cannot be read must not be taken for an empty one: the change would be
        // written over the other program's settings.
        if (file.status == FileBytes::Status::Unreadable)
            throw WriteError(path_, file.error);
        const std::optional<std::string> edited = edit(std::move(file.bytes));
        if (!edited)
            return;
        try {
            replaceWholeFile(path_, *edited, file);
            return;
        } catch (const FileChanged&) {
            if (attempt == attempts)
                throw;
        }
    }
}

IniText::SectionEntries IniFile::readSection(std::string_view section) const {
    return IniText::readSection(readWholeFile(path_).bytes, section);
}

IniText::SectionEntries IniFile::readSection(std::string_view section,
                                             const std::vector<std::string_view>& names) const {
    return IniText::readSection(readWholeFile(path_).bytes, section, names);
}

void IniFile::eraseSection(std::string_view section) {
    change([&](std::string file) { return IniText::eraseSection(std::move(file), section); });
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
    change([&](std::string file) -> std::optional<std::string> {
        return IniText::writeKey(std::move(file), section, key, value, nativeNewline);
    });
}

} // namespace settings
