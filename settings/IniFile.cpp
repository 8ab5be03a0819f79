#include "IniFile.h"

#include "FileSystem.h"
#include "IniText.h"
#include "WriteError.h"

#include <optional>
#include <utility>

namespace settings {

TIniFile::TIniFile(std::string path) : path_(std::move(path)) {}

std::vector<std::string> TIniFile::readKeys(std::string_view section,
                                            const std::vector<std::string_view>& names) const {
    FileBytes file = readWholeFile(path_);
    std::vector<std::string> values = IniText::readKeys(file.bytes, section, names);
    lastRead_.reset();
    if (stampOutlivesTheRead && file.status != FileBytes::Status::Unreadable)
        lastRead_ = std::move(file);
    return values;
}

void TIniFile::replaceSection(std::string_view section, const std::vector<IniText::KeyValue>& keys) {
    constexpr int attempts = 3;
    // The file as the last read found it comes first; the replace tells whether it is still the file's
    // version. Only then, or where there is none, is the file read again.
    std::optional<FileBytes> file = std::exchange(lastRead_, std::nullopt);
    for (int attempt = 1;;) {
        const bool fresh = !file;
        if (fresh)
            file = readWholeFile(path_);
        // A file that is there but cannot be read must not be taken for an empty one: the change would be
        // written over the other program's settings.
        if (file->status == FileBytes::Status::Unreadable)
            throw WriteError(path_, file->error);
        const std::optional<std::string> edited =
            IniText::replaceSection(std::move(file->bytes), section, keys, nativeNewline);
        if (edited) {
            try {
                replaceWholeFile(path_, *edited, *file);
                return;
            } catch (const FileChanged&) {
                if (attempt == attempts)
                    throw;
                ++attempt;
                pauseBeforeAttempt(attempt);
            }
        } else if (fresh) {
            return; // nothing to write, as the file is now
        }
        // Nothing to write by the kept read says nothing of the file as it is now: read it afresh.
        file.reset();
    }
}

} // namespace settings
