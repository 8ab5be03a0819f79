#include "IniFile.h"

#include "FileSystem.h"
#include "IniText.h"
#include "WriteError.h"

#include <cerrno>
#include <utility>

namespace settings {

IniFile::IniFile(std::string path) : path_(std::move(path)) {}

// A file that is there but cannot be read must not be taken for an empty one: the change would be written
// over the other program's settings.
std::string IniFile::readForChange() const {
    FileBytes file = readWholeFile(path_);
    if (file.status == FileBytes::Status::Unreadable)
        throw WriteError(path_, EACCES);
    return std::move(file.bytes);
}

IniText::SectionEntries IniFile::readSection(std::string_view section) const {
    return IniText::readSection(readWholeFile(path_).bytes, section);
}

void IniFile::eraseSection(std::string_view section) {
    if (const auto erased = IniText::eraseSection(readForChange(), section))
        replaceWholeFile(path_, *erased);
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
    replaceWholeFile(path_, IniText::writeKey(readForChange(), section, key, value, nativeNewline));
}

} // namespace settings
