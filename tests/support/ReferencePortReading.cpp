/*
 * Reads a port selection the plain way. It walks the listed key names in order and keeps at most
 * one "KEY=VALUE" entry per name, with names compared without ASCII case. It then marks each port
 * whose table key and value, joined by '=', equal an entry once both are upper-cased.
 */
#include "ReferencePortReading.h"

#include <algorithm>

namespace {

// Only 'a' to 'z' change, so bytes outside ASCII compare as they are.
char upperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string upperCased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), upperAscii);
    return text;
}

} // namespace

// Sizes are compared first, because the three-iterator std::equal would otherwise read past the
// end of a shorter b.
bool sameIgnoringAsciiCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return upperAscii(x) == upperAscii(y); });
}

settings::TPortSelection referencePortReading(const std::vector<std::string>& listedNames,
                                              const std::function<std::string(const std::string&)>& valueOf) {
    struct Formed {
        std::string key, text;
    };
    std::vector<Formed> list;
    for (const std::string& name : listedNames) {
        const std::string value = valueOf(name);
        // A later spelling such as "com1" finds the entry an earlier "COM1" made. An empty value
        // removes it; otherwise it is replaced in place, keeping its position but taking the later
        // spelling. Example: "COM1" reading "1" and then "com1" reading "" leave no entry.
        const auto formed = std::find_if(list.begin(), list.end(), [&](const Formed& entry) {
            return sameIgnoringAsciiCase(entry.key, name);
        });
        if (value.empty()) {
            if (formed != list.end())
                list.erase(formed);
        } else if (formed != list.end()) {
            *formed = {name, name + "=" + value};
        } else {
            list.push_back({name, name + "=" + value});
        }
    }
    // An entry selects the port whose own "KEY=VALUE", upper-cased, it equals.
    settings::TPortSelection selection;
    // Whole strings are compared, so "com1=1" matches a row "COM1"/"1" but "COM1=01" does not.
    for (const Formed& entry : list)
        for (std::size_t port = 0; port < settings::portTable.size(); ++port)
            if (upperCased(entry.text) == upperCased(std::string(settings::portTable[port].key) + "=" +
                                                     settings::portTable[port].value))
                selection.Ports[port] = true;
    return selection;
}
