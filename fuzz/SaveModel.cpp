#include "SaveModel.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace fuzz {
namespace {

using Units = std::vector<std::uint16_t>; // the text's code units: bytes, or UTF-16 units

// A file as byte-order mark, text and, for UTF-16, an odd last byte that belongs to no unit.
struct Decoded {
    enum class Kind { Bytes, Utf16Le, Utf16Be } kind = Kind::Bytes;
    std::string mark;
    Units text;
    std::string oddByte;
};

Decoded decode(const std::string& file) {
    Decoded decoded;
    const auto startsWith = [&](const std::string& mark) { return file.compare(0, mark.size(), mark) == 0; };
    if (startsWith("\xFF\xFE"))
        decoded = {Decoded::Kind::Utf16Le, "\xFF\xFE", {}, {}};
    else if (startsWith("\xFE\xFF"))
        decoded = {Decoded::Kind::Utf16Be, "\xFE\xFF", {}, {}};
    else if (startsWith("\xEF\xBB\xBF"))
        decoded.mark = "\xEF\xBB\xBF";
    const std::string_view body = std::string_view(file).substr(decoded.mark.size());
    decoded.text.reserve(body.size());
    if (decoded.kind == Decoded::Kind::Bytes) {
        for (unsigned char byte : body)
            decoded.text.push_back(byte);
        return decoded;
    }
    const bool bigEndian = decoded.kind == Decoded::Kind::Utf16Be;
    for (std::size_t i = 0; i + 1 < body.size(); i += 2) {
        const unsigned first = static_cast<unsigned char>(body[i]);
        const unsigned second = static_cast<unsigned char>(body[i + 1]);
        decoded.text.push_back(
            static_cast<std::uint16_t>(bigEndian ? first << 8 | second : second << 8 | first));
    }
    if (body.size() % 2 == 1)
        decoded.oddByte = std::string(body.substr(body.size() - 1));
    return decoded;
}

std::string encode(const Decoded& layout, const Units& text) {
    std::string out = layout.mark;
    out.reserve(out.size() + text.size() * (layout.kind == Decoded::Kind::Bytes ? 1 : 2) + 1);
    for (std::uint16_t unit : text) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        switch (layout.kind) {
        case Decoded::Kind::Bytes:
            out += low;
            break;
        case Decoded::Kind::Utf16Le:
            out += {low, high};
            break;
        case Decoded::Kind::Utf16Be:
            out += {high, low};
            break;
        }
    }
    return out + layout.oddByte;
}

struct Line {
    std::size_t begin; // the line's text: begin to end
    std::size_t end;   // its line break: end to next
    std::size_t next;
};

// The line that starts at `begin`. Lines end at CR LF, LF or a lone CR; the last may have no break.
Line lineAt(const Units& text, std::size_t begin) {
    std::size_t i = begin;
    while (i < text.size() && text[i] != '\r' && text[i] != '\n')
        ++i;
    const std::size_t end = i;
    if (i < text.size())
        i += text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
    return {begin, end, i};
}

bool isBlank(std::uint16_t unit) {
    return unit == ' ' || unit == '\t' || unit == '\v';
}

enum class Kind { Blank, Comment, DevicesHeader, OtherHeader, Other };

Kind kindOf(const Units& text, const Line& line) {
    std::size_t i = line.begin;
    while (i < line.end && isBlank(text[i]))
        ++i;
    if (i == line.end)
        return Kind::Blank;
    if (text[i] == ';')
        return Kind::Comment;
    if (text[i] != '[')
        return Kind::Other;
    std::size_t nameBegin = i + 1;
    std::size_t nameEnd = nameBegin;
    while (nameEnd < line.end && text[nameEnd] != ']')
        ++nameEnd;
    while (nameBegin < nameEnd && isBlank(text[nameBegin]))
        ++nameBegin;
    while (nameEnd > nameBegin && isBlank(text[nameEnd - 1]))
        --nameEnd;
    const std::string wanted = "DEVICES";
    if (nameEnd - nameBegin != wanted.size())
        return Kind::OtherHeader;
    for (std::size_t k = 0; k < wanted.size(); ++k) {
        const std::uint16_t unit = text[nameBegin + k];
        if ((unit >= 'a' && unit <= 'z' ? unit - ('a' - 'A') : unit) != wanted[k])
            return Kind::OtherHeader;
    }
    return Kind::DevicesHeader;
}

void appendLine(Units& out, const Units& text, const Line& line) {
    out.insert(out.end(), text.begin() + static_cast<long>(line.begin),
               text.begin() + static_cast<long>(line.next));
}

struct Kept {
    Units text;
    std::optional<std::size_t> firstDevices; // where in `text` the first Devices section stood
};

// Every line outside the Devices sections. A section runs to the next header of another name, but the
// blank and comment lines straight before that header stay with it.
Kept withoutDevices(const Units& text) {
    Kept result;
    Units& kept = result.text;
    kept.reserve(text.size());
    bool inDevices = false;
    std::vector<Line> introduction; // blank and comment lines in a Devices section since its last other line
    for (Line line{0, 0, 0}; line.next < text.size();) {
        line = lineAt(text, line.next);
        const Kind kind = kindOf(text, line);
        if (kind == Kind::DevicesHeader) {
            if (!result.firstDevices)
                result.firstDevices = kept.size();
            inDevices = true;
            introduction.clear();
        } else if (!inDevices) {
            appendLine(kept, text, line);
        } else if (kind == Kind::OtherHeader) {
            for (const Line& introducing : introduction)
                appendLine(kept, text, introducing);
            appendLine(kept, text, line);
            inDevices = false;
        } else if (kind == Kind::Blank || kind == Kind::Comment) {
            introduction.push_back(line);
        } else {
            introduction.clear();
        }
    }
    return result;
}

void appendAscii(Units& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
}

} // namespace

std::string expectedSave(const std::string& file, const settings::TPortSelection& selection) {
    const Decoded decoded = decode(file);
    Kept kept = withoutDevices(decoded.text);
    if (selection == settings::TPortSelection{})
        return encode(decoded, kept.text);

    // New lines take the break of the file's first line; "\n" where it has none.
    Units newline;
    const Line first = lineAt(decoded.text, 0);
    if (first.next > first.end)
        newline.assign(decoded.text.begin() + static_cast<long>(first.end),
                       decoded.text.begin() + static_cast<long>(first.next));
    else
        newline.assign(1, '\n');

    Units section;
    appendAscii(section, "[Devices]");
    section.insert(section.end(), newline.begin(), newline.end());
    for (int port = 0; port < settings::portCount; ++port)
        if (selection.Ports[port]) {
            appendAscii(section,
                        std::string(settings::portTable[port].key) + "=" + settings::portTable[port].value);
            section.insert(section.end(), newline.begin(), newline.end());
        }

    Units& saved = kept.text;
    if (kept.firstDevices) {
        // The section's last line break must not join an LF that follows it into one CR LF.
        const std::size_t at = *kept.firstDevices;
        if (newline == Units{'\r'} && at < saved.size() && saved[at] == '\n')
            section.push_back('\n');
        saved.insert(saved.begin() + static_cast<long>(at), section.begin(), section.end());
    } else {
        if (!saved.empty() && saved.back() != '\r' && saved.back() != '\n')
            saved.insert(saved.end(), newline.begin(), newline.end());
        saved.insert(saved.end(), section.begin(), section.end());
    }
    return encode(decoded, saved);
}

} // namespace fuzz
