#include "ErrorBoxText.h"

#include "SystemLowerCase.h"
#include "settings/FileSystem.h"

namespace dialog {

std::string applicationTitle(std::string_view executablePath) {
    const std::size_t lastSeparator = executablePath.find_last_of(settings::pathSeparators);
    std::string_view name =
        lastSeparator == std::string_view::npos ? executablePath : executablePath.substr(lastSeparator + 1);
    name = name.substr(0, name.find('.'));
    // The first character whole, with the continuation bytes of its UTF-8 sequence.
    std::size_t first = name.empty() ? 0 : 1;
    while (first < name.size() && (static_cast<unsigned char>(name[first]) & 0xC0) == 0x80)
        ++first;
    return std::string(name.substr(0, first)) + systemLowerCase(name.substr(first));
}

std::string errorBoxText(std::string_view message) {
    std::string text(message);
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    return text;
}

} // namespace dialog
