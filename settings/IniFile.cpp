#include "IniFile.h"

#include "WriteError.h"

#include <optional>
#include <utility>

namespace settings {

TIniFile::TIniFile(std::string path) : path_(std::move(path)) {}

std::vector<std::string> TIniFile::readValues(std::string_view section,
                                              const std::vector<std::string_view>& keys) const {
    const FileBytes file = readWholeFile(path_);
    foldersRead_ = file.folders;
    return IniText::readValues(file.bytes, section, keys);
}

void TIniFile::replaceSection(std::string_view section, const std::vector<IniText::KeyValue>& keys) {
    constexpr int attempts = 3;
    for (int attempt = 1;; ++attempt) {
        FileBytes file = readWholeFile(path_);
        // A file that is there but cannot be read must not be taken for an empty one: the change would be
        // written over the other program's settings.
        if (file.status == FileBytes::Status::Unreadable)
            throw WriteError(path_, file.error);
        if (foldersRead_.named.known())
            file.folders.named = foldersRead_.named;
        if (foldersRead_.followed.known())
            file.folders.followed = foldersRead_.followed;
        const std::optional<std::string> edited =
            IniText::replaceSection(std::move(file.bytes), section, keys, nativeNewline);
        if (!edited)
            return; // nothing to write, as the file is now
        try {
            replaceWholeFile(path_, *edited, file);
            return;
        } catch (const FileChanged&) {
            if (attempt == attempts)
                throw;
            pauseBeforeAttempt(attempt + 1);
        }
    }
}

} // namespace settings
