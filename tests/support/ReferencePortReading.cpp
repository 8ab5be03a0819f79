#include "ReferencePortReading.h"

#include <algorithm>

namespace {

char upperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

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
    settings::TPortSelection selection;
    for (Formed& entry : list) {
        std::transform(entry.text.begin(), entry.text.end(), entry.text.begin(), upperAscii);
        for (std::size_t port = 0; port < settings::portTable.size(); ++port)
            if (entry.text == settings::portTable[port].selectingEntry)
                selection.Ports[port] = true;
    }
    return selection;
}
