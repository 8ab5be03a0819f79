#include "ErrorBoxText.h"

#include "settings/FileSystem.h"

namespace dialog {

std::string applicationTitle(std::string_view executablePath) {
    const std::size_t lastSeparator = executablePath.find_last_of(settings::pathSeparators);
    std::string_view name =
        lastSeparator == std::string_view::npos ? executablePath : executablePath.substr(lastSeparator + 1);
    name = name.substr(0, name.find('.'));
    std::string title(name);
    for (std::size_t i = 1; i < title.size(); ++i)
        if (title[i] >= 'A' && title[i] <= 'Z')
            title[i] = static_cast<char>(title[i] - 'A' + 'a');
    return title;
}

std::string errorBoxText(std::string_view message) {
    std::string text(message);
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    return text;
}

} // namespace dialog
