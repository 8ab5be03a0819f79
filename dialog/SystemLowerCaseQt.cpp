#include "SystemLowerCase.h"

#include <QFile>
#include <QString>

namespace dialog {

// Decoded as Qt decodes file names, lowered by QString's full Unicode case mapping, encoded back.
std::string systemLowerCase(std::string_view text) {
    const QByteArray lowered =
        QFile::encodeName(QFile::decodeName(QByteArray(text.data(), static_cast<int>(text.size()))).toLower());
    return std::string(lowered.constData(), static_cast<std::size_t>(lowered.size()));
}

} // namespace dialog
