#include "IniText.h"

#include <type_traits>

namespace settings::IniText {
namespace {

template <class Unit> using View = std::basic_string_view<Unit>;
template <class Unit> using Text = std::basic_string<Unit>;

template <class Unit> unsigned code(Unit u) {
    return static_cast<std::make_unsigned_t<Unit>>(u);
}

bool isBlank(unsigned c) {
    return c == ' ' || c == '\t' || c == '\v';
}
bool isLineBreak(unsigned c) {
    return c == '\r' || c == '\n';
}
unsigned upper(unsigned c) {
    return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
}

template <class Unit> View<Unit> trim(View<Unit> s) {
    while (!s.empty() && isBlank(code(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(code(s.back())))
        s.remove_suffix(1);
    return s;
}

template <class Unit> View<Unit> unquote(View<Unit> s) {
    if (s.size() >= 2 && s.front() == s.back() && (s.front() == Unit('"') || s.front() == Unit('\'')))
        return s.substr(1, s.size() - 2);
    return s;
}

// Names in the file are compared with the plain ASCII names the program asks for.
template <class Unit> bool sameName(View<Unit> inFile, std::string_view wanted) {
    if (inFile.size() != wanted.size())
        return false;
    for (std::size_t i = 0; i < wanted.size(); ++i)
        if (upper(code(inFile[i])) != upper(static_cast<unsigned char>(wanted[i])))
            return false;
    return true;
}

// 8-bit text passes unchanged; a UTF-16 unit outside ASCII has no 8-bit form and reads as '?'.
template <class Unit> std::string narrow(View<Unit> s) {
    std::string out;
    out.reserve(s.size());
    for (Unit u : s)
        out.push_back(sizeof(Unit) == 1 || code(u) < 0x80 ? static_cast<char>(u) : '?');
    return out;
}

template <class Unit> void appendWide(Text<Unit>& out, std::string_view s) {
    for (char c : s)
        out.push_back(static_cast<Unit>(static_cast<unsigned char>(c)));
}

struct Line {
    std::size_t begin; // first unit of the text
    std::size_t end;   // one past the text, where the line break starts
    std::size_t next;  // one past the line break
};

template <class Unit> class Lines {
public:
    explicit Lines(View<Unit> text) : text_(text) {}

    bool next(Line& line) {
        if (pos_ >= text_.size())
            return false;
        std::size_t i = pos_;
        while (i < text_.size() && !isLineBreak(code(text_[i])))
            ++i;
        line.begin = pos_;
        line.end = i;
        if (i < text_.size())
            i += (text_[i] == Unit('\r') && i + 1 < text_.size() && text_[i + 1] == Unit('\n')) ? 2 : 1;
        line.next = pos_ = i;
        return true;
    }

private:
    View<Unit> text_;
    std::size_t pos_ = 0;
};

enum class Kind { Blank, Comment, Header, Key, Other };

template <class Unit> struct Parsed {
    Kind kind;
    View<Unit> name;
    View<Unit> value;
};

template <class Unit> Parsed<Unit> parse(View<Unit> text, const Line& line) {
    const View<Unit> whole = text.substr(line.begin, line.end - line.begin);
    View<Unit> rest = whole;
    while (!rest.empty() && isBlank(code(rest.front())))
        rest.remove_prefix(1);
    if (rest.empty())
        return {Kind::Blank, {}, {}};
    if (rest.front() == Unit('[')) {
        const View<Unit> inside = rest.substr(1);
        return {Kind::Header, trim(inside.substr(0, inside.find(Unit(']')))), {}};
    }
    if (rest.front() == Unit(';'))
        return {Kind::Comment, {}, {}};
    const std::size_t equals = whole.find(Unit('='));
    if (equals == View<Unit>::npos)
        return {Kind::Other, {}, {}};
    const View<Unit> name = trim(whole.substr(0, equals));
    if (name.empty())
        return {Kind::Other, {}, {}};
    return {Kind::Key, name, unquote(trim(whole.substr(equals + 1)))};
}

// Calls onKey(line, parsed) for each key line of the section's first occurrence until it returns false.
// Gives the header line, or nullopt when the section is not there.
template <class Unit, class OnKey>
std::optional<Line> walkSection(View<Unit> text, std::string_view section, OnKey onKey) {
    std::optional<Line> header;
    Lines<Unit> lines(text);
    Line line{};
    while (lines.next(line)) {
        const Parsed<Unit> parsed = parse(text, line);
        if (parsed.kind == Kind::Header) {
            if (header)
                break;
            if (sameName(parsed.name, section))
                header = line;
        } else if (header && parsed.kind == Kind::Key && !onKey(line, parsed)) {
            break;
        }
    }
    return header;
}

template <class Unit> std::vector<std::string> listKeysIn(View<Unit> text, std::string_view section) {
    std::vector<std::string> keys;
    walkSection(text, section, [&](const Line&, const Parsed<Unit>& key) {
        keys.push_back(narrow(key.name));
        return true;
    });
    return keys;
}

template <class Unit> std::string readKeyIn(View<Unit> text, std::string_view section, std::string_view key) {
    std::string value;
    walkSection(text, section, [&](const Line&, const Parsed<Unit>& entry) {
        if (!sameName(entry.name, key))
            return true;
        value = narrow(entry.value);
        return false;
    });
    return value;
}

// Appends the text without the section to `out`; false (and `out` untouched) when there is no such section.
template <class Unit> bool eraseIn(View<Unit> text, std::string_view section, Text<Unit>& out) {
    constexpr std::size_t none = View<Unit>::npos;
    bool found = false;
    bool erasing = false;
    std::size_t copyFrom = 0;
    std::size_t introStart = none; // blank and comment lines that may introduce the next header
    Lines<Unit> lines(text);
    Line line{};
    while (lines.next(line)) {
        const Parsed<Unit> parsed = parse(text, line);
        if (parsed.kind == Kind::Header) {
            const bool target = sameName(parsed.name, section);
            if (target && !erasing) {
                if (!found)
                    out.reserve(out.size() + text.size());
                out.append(text.substr(copyFrom, line.begin - copyFrom));
                found = erasing = true;
            } else if (!target && erasing) {
                copyFrom = introStart != none ? introStart : line.begin;
                erasing = false;
            }
            introStart = none;
        } else if (parsed.kind == Kind::Blank || parsed.kind == Kind::Comment) {
            if (introStart == none)
                introStart = line.begin;
        } else {
            introStart = none;
        }
    }
    if (found && !erasing)
        out.append(text.substr(copyFrom));
    return found;
}

template <class Unit> View<Unit> firstLineBreak(View<Unit> text) {
    Lines<Unit> lines(text);
    Line first{};
    if (!lines.next(first))
        return {};
    return text.substr(first.end, first.next - first.end);
}

template <class Unit>
void writeIn(View<Unit> text, std::string_view section, std::string_view key, std::string_view value,
             std::string_view newlineForNewFile, Text<Unit>& out) {
    std::optional<Line> lastKey;
    std::optional<Line> sameKey;
    const std::optional<Line> header =
        walkSection(text, section, [&](const Line& line, const Parsed<Unit>& entry) {
            lastKey = line;
            if (!sameName(entry.name, key))
                return true;
            sameKey = line;
            return false;
        });

    Text<Unit> newline(firstLineBreak(text));
    if (newline.empty())
        appendWide(newline, newlineForNewFile);
    Text<Unit> entry;
    appendWide(entry, key);
    entry.push_back(Unit('='));
    appendWide(entry, value);

    out.reserve(out.size() + text.size() + section.size() + entry.size() + 4 * newline.size() + 2);
    if (sameKey) {
        out.append(text.substr(0, sameKey->begin));
        out.append(entry);
        out.append(text.substr(sameKey->end));
    } else if (header) {
        const Line& anchor = lastKey ? *lastKey : *header;
        out.append(text.substr(0, anchor.next));
        if (anchor.next == anchor.end) // the anchor is the file's last line and has no line break
            out.append(newline);
        out.append(entry);
        out.append(newline);
        out.append(text.substr(anchor.next));
    } else {
        out.append(text);
        if (!text.empty() && !isLineBreak(code(text.back())))
            out.append(newline);
        out.push_back(Unit('['));
        appendWide(out, section);
        out.push_back(Unit(']'));
        out.append(newline);
        out.append(entry);
        out.append(newline);
    }
}

// --- Encodings ---------------------------------------------------------------------------------------

enum class Encoding { Bytes, Utf16Le, Utf16Be };

struct Layout {
    Encoding encoding;
    std::size_t bomSize;
};

Layout layoutOf(std::string_view file) {
    if (file.substr(0, 2) == "\xFF\xFE")
        return {Encoding::Utf16Le, 2};
    if (file.substr(0, 2) == "\xFE\xFF")
        return {Encoding::Utf16Be, 2};
    if (file.substr(0, 3) == "\xEF\xBB\xBF")
        return {Encoding::Bytes, 3};
    return {Encoding::Bytes, 0};
}

std::u16string decodeUtf16(std::string_view bytes, bool bigEndian) {
    std::u16string units(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        const unsigned first = static_cast<unsigned char>(bytes[2 * i]);
        const unsigned second = static_cast<unsigned char>(bytes[2 * i + 1]);
        units[i] = static_cast<char16_t>(bigEndian ? (first << 8 | second) : (second << 8 | first));
    }
    return units;
}

void appendUtf16(std::string& out, std::u16string_view units, bool bigEndian) {
    out.reserve(out.size() + 2 * units.size() + 1);
    for (char16_t u : units) {
        const char high = static_cast<char>(u >> 8);
        const char low = static_cast<char>(u & 0xFF);
        out.push_back(bigEndian ? high : low);
        out.push_back(bigEndian ? low : high);
    }
}

// Runs a reading step on the file's text in its own code units.
template <class Read> auto readText(std::string_view file, Read read) {
    const Layout layout = layoutOf(file);
    const std::string_view body = file.substr(layout.bomSize);
    if (layout.encoding == Encoding::Bytes)
        return read(body);
    const std::u16string units = decodeUtf16(body, layout.encoding == Encoding::Utf16Be);
    return read(std::u16string_view(units));
}

// Runs an editing step on the file's text in its own code units and gives the new file: the byte-order
// mark, the edited text in the file's encoding and, for UTF-16, an odd last byte as it was.
template <class Edit> std::optional<std::string> editText(std::string_view file, Edit edit) {
    const Layout layout = layoutOf(file);
    const std::string_view body = file.substr(layout.bomSize);
    std::string out(file.substr(0, layout.bomSize));
    if (layout.encoding == Encoding::Bytes) {
        if (!edit(body, out))
            return std::nullopt;
        return out;
    }
    const bool bigEndian = layout.encoding == Encoding::Utf16Be;
    const std::u16string units = decodeUtf16(body, bigEndian);
    std::u16string edited;
    if (!edit(std::u16string_view(units), edited))
        return std::nullopt;
    appendUtf16(out, edited, bigEndian);
    if (body.size() % 2 != 0)
        out.push_back(body.back());
    return out;
}

} // namespace

std::vector<std::string> listKeys(std::string_view file, std::string_view section) {
    return readText(file, [&](auto text) { return listKeysIn(text, section); });
}

std::string readKey(std::string_view file, std::string_view section, std::string_view key) {
    return readText(file, [&](auto text) { return readKeyIn(text, section, key); });
}

std::optional<std::string> eraseSection(std::string_view file, std::string_view section) {
    return editText(file, [&](auto text, auto& out) { return eraseIn(text, section, out); });
}

std::string writeKey(std::string_view file, std::string_view section, std::string_view key,
                     std::string_view value, std::string_view newlineForNewFile) {
    return *editText(file, [&](auto text, auto& out) {
        writeIn(text, section, key, value, newlineForNewFile, out);
        return true;
    });
}

} // namespace settings::IniText
