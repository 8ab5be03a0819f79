#include "ReferenceIniReading.h"

#include <cstdint>

namespace {

using Units = std::vector<std::uint32_t>; // the text's code units: bytes, or UTF-16 units

// The text after any byte-order mark, in its own code units; an odd last byte of UTF-16 is no unit.
Units unitsOf(std::string_view file) {
    const auto byte = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(file[i]));
    };
    Units units;
    const bool littleEndian = file.substr(0, 2) == "\xFF\xFE";
    if (littleEndian || file.substr(0, 2) == "\xFE\xFF") {
        for (std::size_t i = 2; i + 1 < file.size(); i += 2)
            units.push_back(littleEndian ? byte(i + 1) << 8 | byte(i) : byte(i) << 8 | byte(i + 1));
        return units;
    }
    for (std::size_t i = file.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0; i < file.size(); ++i)
        units.push_back(byte(i));
    return units;
}

// The lines without their breaks, which are CR LF, LF or a lone CR.
std::vector<Units> linesOf(const Units& text) {
    std::vector<Units> lines;
    Units line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') {
            line.push_back(text[i]);
            continue;
        }
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        lines.push_back(line);
        line.clear();
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

Units trimmed(const Units& units) {
    const auto blank = [](std::uint32_t unit) { return unit == ' ' || unit == '\t' || unit == '\v'; };
    std::size_t first = 0, last = units.size();
    while (first < last && blank(units[first]))
        ++first;
    while (last > first && blank(units[last - 1]))
        --last;
    return Units(units.begin() + static_cast<long>(first), units.begin() + static_cast<long>(last));
}

Units between(const Units& units, std::size_t from, std::size_t to) {
    return Units(units.begin() + static_cast<long>(from), units.begin() + static_cast<long>(to));
}

std::size_t indexOf(const Units& units, std::uint32_t wanted) {
    std::size_t i = 0;
    while (i < units.size() && units[i] != wanted)
        ++i;
    return i;
}

bool namesSection(const Units& name, std::string_view section) {
    const auto folded = [](std::uint32_t unit) { return unit >= 'a' && unit <= 'z' ? unit - 32 : unit; };
    if (name.size() != section.size())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (folded(name[i]) != folded(static_cast<unsigned char>(section[i])))
            return false;
    return true;
}

std::string narrowed(const Units& units, bool utf16) {
    std::string out;
    for (std::uint32_t unit : units)
        out += !utf16 || unit < 0x80 ? static_cast<char>(unit) : '?';
    return out;
}

bool isUtf16(std::string_view file) {
    return file.substr(0, 2) == "\xFF\xFE" || file.substr(0, 2) == "\xFE\xFF";
}

} // namespace

std::vector<ReferenceKeyValue> referenceKeyValues(std::string_view file, std::string_view section) {
    const bool utf16 = isUtf16(file);
    std::vector<ReferenceKeyValue> keyValues;
    bool inSection = false;
    for (const Units& line : linesOf(unitsOf(file))) {
        const Units text = trimmed(line);
        if (!text.empty() && text.front() == '[') {
            if (inSection)
                break; // any header ends the first occurrence
            const Units afterBracket = between(text, 1, text.size());
            inSection = namesSection(trimmed(between(afterBracket, 0, indexOf(afterBracket, ']'))), section);
            continue;
        }
        if (!inSection || text.empty() || text.front() == ';')
            continue;
        const std::size_t equals = indexOf(text, '=');
        const Units key = trimmed(between(text, 0, equals));
        if (equals == text.size() || key.empty())
            continue;
        Units value = trimmed(between(text, equals + 1, text.size()));
        if (value.size() >= 2 && value.front() == value.back() &&
            (value.front() == '"' || value.front() == '\''))
            value = between(value, 1, value.size() - 1);
        keyValues.push_back({narrowed(key, utf16), narrowed(value, utf16)});
    }
    return keyValues;
}

std::vector<std::string> referenceNamesBeforeEquals(std::string_view file) {
    std::vector<std::string> names;
    for (const Units& line : linesOf(unitsOf(file))) {
        const std::size_t equals = indexOf(line, '=');
        if (equals != line.size())
            names.push_back(narrowed(trimmed(between(line, 0, equals)), isUtf16(file)));
    }
    return names;
}
