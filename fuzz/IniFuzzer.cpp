// libFuzzer target for the INI editor. Input: the first byte's low four bits choose the ports
// (bit 0 is COM1), the rest is the settings file. Saving them must never crash or read out of bounds,
// and the saved file must
//   - be byte for byte what a line-by-line model of the INI rules makes of it (SaveModel, which does not
//     use the editor): every byte outside the Devices sections kept, the section in the first one's place,
//   - hold exactly the chosen ports' keys in its Devices section, in order, reading back their values,
//   - come out of a second save of the same selection byte for byte the same.

#include "SaveModel.h"
#include "settings/IniText.h"
#include "settings/PortSelection.h"
#include "support/ReferenceIniReading.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace settings;

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

// What WritePortSelection makes of the file, on bytes instead of a file.
std::string save(const std::string& file, const TPortSelection& selection) {
    return IniText::replaceSection(file, devicesSection, keyValuesOf(selection), "\n").value_or(file);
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

    const std::vector<ReferenceKeyValue> read = referenceKeyValues(saved, devicesSection);
    std::size_t entry = 0;
    for (int port = 0; port < portCount; ++port)
        if (selection.Ports[port]) {
            require(entry < read.size() && read[entry].key == portTable[port].key &&
                        read[entry].value == portTable[port].value,
                    "the section holds the chosen keys in order, each reading back its value");
            ++entry;
        }
    require(entry == read.size(), "the section holds exactly the chosen keys");
    std::vector<std::string_view> keys;
    for (const PortTableRow& row : portTable)
        keys.emplace_back(row.key);
    const std::vector<std::string> values = IniText::readValues(saved, devicesSection, keys);
    for (int port = 0; port < portCount; ++port)
        require(values[port] == (selection.Ports[port] ? portTable[port].value : ""),
                "each port's key reads as its value where chosen, and as nothing where not");
    require(saved == fuzz::expectedSave(file, selection),
            "every byte outside the Devices sections survives, and the section is added as the rules say");
    require(save(saved, selection) == saved, "a second save gives the same bytes");
    return 0;
}
