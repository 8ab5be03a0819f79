// libFuzzer target for the INI editor. Input: the first byte's low four bits choose the ports
// (bit 0 is COM1), the rest is the settings file. Saving them must never crash or read out of bounds,
// and the saved file must
//   - hold exactly the chosen ports' keys in its Devices section, in order, reading back their values,
//   - keep every byte outside the Devices sections (at most one line break is added where the last line
//     had none),
//   - come out of a second save of the same selection byte for byte the same.

#include "settings/IniText.h"
#include "settings/PortSelection.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace settings;

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

std::string withoutDevices(const std::string& file) {
    return IniText::eraseSection(file, devicesSection).value_or(file);
}

// The same steps as WritePortSelection, on bytes instead of a file.
std::string save(const std::string& file, const TPortSelection& selection) {
    std::string saved = withoutDevices(file);
    for (int port = 0; port < portCount; ++port)
        if (selection.Ports[port])
            saved =
                IniText::writeKey(saved, devicesSection, portTable[port].key, portTable[port].value, "\n");
    return saved;
}

bool isUtf16(const std::string& file) {
    return file.compare(0, 2, "\xFF\xFE") == 0 || file.compare(0, 2, "\xFE\xFF") == 0;
}

bool isLineBreak(const std::string& bytes, bool utf16, bool bigEndian) {
    if (!utf16)
        return bytes == "\n" || bytes == "\r" || bytes == "\r\n";
    std::string units;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        units += bytes[i + (bigEndian ? 0 : 1)] == 0 ? bytes[i + (bigEndian ? 1 : 0)] : '?';
    return bytes.size() % 2 == 0 && (units == "\n" || units == "\r" || units == "\r\n");
}

// `after` is `before` with nothing changed but, possibly, one line break added at the end of its text.
bool keptWithOneBreakAtMost(const std::string& before, const std::string& after) {
    const bool utf16 = isUtf16(before);
    const std::size_t oddTail = utf16 && before.size() % 2 == 1 ? 1 : 0;
    const std::size_t text = before.size() - oddTail;
    if (after.size() < before.size() || after.compare(0, text, before, 0, text) != 0 ||
        after.compare(after.size() - oddTail, oddTail, before, text, oddTail) != 0)
        return false;
    const std::string added = after.substr(text, after.size() - before.size());
    return added.empty() || isLineBreak(added, utf16, before.compare(0, 2, "\xFE\xFF") == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    TPortSelection selection;
    for (int port = 0; port < portCount; ++port)
        selection.Ports[port] = (data[0] >> port) & 1;
    const std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);

    const std::string saved = save(file, selection);

    const IniText::SectionEntries read = IniText::readSection(saved, devicesSection);
    std::size_t entry = 0;
    for (int port = 0; port < portCount; ++port)
        if (selection.Ports[port]) {
            require(entry < read.entries.size() && read.name(entry) == portTable[port].key &&
                        read.value(entry) == portTable[port].value,
                    "the section holds the chosen keys in order, each reading back its value");
            ++entry;
        }
    require(entry == read.entries.size(), "the section holds exactly the chosen keys");
    require(keptWithOneBreakAtMost(withoutDevices(file), withoutDevices(saved)),
            "every byte outside the Devices sections survives");
    require(save(saved, selection) == saved, "a second save gives the same bytes");
    return 0;
}
