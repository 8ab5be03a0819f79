#include "IniFile.h"

#include "FileSystem.h"
#include "IniText.h"
#include "WriteError.h"

#include <cerrno>
#include <optional>
#include <utility>

namespace settings {

namespace {

// How often a change starts again when another program changed the file between our read and our replace.
constexpr int retriesWhenChanged = 3;

// A file that is there but cannot be read must not be taken for an empty one: the change would be written
// over the other program's settings.
FileBytes readForChange(const std::string& path) {
    FileBytes file = readWholeFile(path);
    if (file.status == FileBytes::Status::Unreadable)
        throw WriteError(path, EACCES);
    return file;
}

// Reads the file, edits its bytes and replaces it. Where another program changed the file in between, its
// change would be lost: the edit is made again on a fresh read, a few times at most.
template <typename Edit> void change(const std::string& path, Edit edit) {
    for (int retry = 0;; ++retry) {
        FileBytes file = readForChange(path);
        const std::optional<std::string> edited = edit(std::move(file.bytes));
        if (!edited)
            return;
        try {
            replaceWholeFile(path, *edited, file);
            return;
        } catch (const FileChanged&) {
            if (retry == retriesWhenChanged)
                throw;
        }
    }
}

} // namespace

IniFile::IniFile(std::string path) : path_(std::move(path)) {}

std::string IniFile::readForReading() const {
    return readWholeFile(path_).bytes;
}

std::vector<std::string> IniFile::readSectionKeys(std::string_view section) const {
    return IniText::listKeys(readForReading(), section);
}

std::string IniFile::readString(std::string_view section, std::string_view key) const {
    return IniText::readKey(readForReading(), section, key);
}

void IniFile::eraseSection(std::string_view section) {
    change(path_, [&](std::string file) { return IniText::eraseSection(std::move(file), section); });
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
    change(path_, [&](std::string file) -> std::optional<std::string> {
        return IniText::writeKey(std::move(file), section, key, value, nativeNewline);
    });
}

} // namespace settings
