#include "IniText.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>

namespace settings::IniText {
namespace {

template <class Unit> using View = std::basic_string_view<Unit>;
template <class Unit> using Text = std::basic_string<Unit>;

template <class Unit> unsigned unitValue(Unit u) {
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
    while (!s.empty() && isBlank(unitValue(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(unitValue(s.back())))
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
        if (upper(unitValue(inFile[i])) != upper(static_cast<unsigned char>(wanted[i])))
            return false;
    return true;
}

template <class Unit> std::string narrow(View<Unit> s) {
    std::string out;
    out.reserve(s.size());
    for (Unit u : s)
        out.push_back(sizeof(Unit) == 1 || unitValue(u) < 0x80 ? static_cast<char>(u) : '?');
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

// What the line starting at `begin` is, by the syntax atop IniText.h. Told without knowing where the line
// ends, so that a header is recognised before its line is looked for; the name is compared while scanning,
// so that another section's header is told apart at its first differing character.
enum class Kind { Blank, Comment, HeaderOfSection, OtherHeader, Content };

template <class Unit> inline Kind kindOf(View<Unit> text, std::size_t begin, std::string_view section) {
    const auto atLineEnd = [&](std::size_t i) { return i == text.size() || isLineBreak(unitValue(text[i])); };
    std::size_t i = begin;
    while (!atLineEnd(i) && isBlank(unitValue(text[i])))
        ++i;
    if (atLineEnd(i))
        return Kind::Blank;
    if (text[i] == Unit(';'))
        return Kind::Comment;
    if (text[i] != Unit('['))
        return Kind::Content;
    ++i;
    while (!atLineEnd(i) && isBlank(unitValue(text[i])))
        ++i;
    for (char wanted : section) { // a line break equals no character of a name
        if (i == text.size() || upper(unitValue(text[i])) != upper(static_cast<unsigned char>(wanted)))
            return Kind::OtherHeader;
        ++i;
    }
    while (!atLineEnd(i) && isBlank(unitValue(text[i])))
        ++i;
    return atLineEnd(i) || text[i] == Unit(']') ? Kind::HeaderOfSection : Kind::OtherHeader;
}

template <class Unit> class Lines {
public:
    explicit Lines(View<Unit> text)
        : text_(text), nextLf_(find(Unit('\n'), 0)), nextCr_(find(Unit('\r'), 0)) {}

    bool next(Line& line) {
        if (pos_ >= text_.size())
            return false;
        line = lineAt(pos_);
        pos_ = line.next;
        return true;
    }

    // Moves to the next header line of `section`, passing over everything before it without splitting
    // it into lines: only a line whose first '[' is its first non-blank can be a header, so only the line
    // of each first '[' is told, and the way back to its start ends at any '[' before it.
    bool nextHeaderOf(std::string_view section, Line& line) {
        for (std::size_t from = pos_;;) {
            const std::size_t bracket = find(Unit('['), from);
            if (bracket == text_.size())
                break;
            std::size_t start = bracket;
            while (start > from && !isLineBreak(unitValue(text_[start - 1])))
                --start;
            if ((start == pos_ || isLineBreak(unitValue(text_[start - 1]))) &&
                kindOf(text_, start, section) == Kind::HeaderOfSection) {
                line = lineAt(start);
                pos_ = line.next;
                return true;
            }
            from = bracket + 1;
        }
        pos_ = text_.size();
        return false;
    }

private:
    // The line that starts at `begin`, which is never before a place asked about earlier.
    Line lineAt(std::size_t begin) {
        // Each kind of break is looked for once and remembered until passed: one fast scan per kind.
        if (nextLf_ < begin)
            nextLf_ = find(Unit('\n'), begin);
        if (nextCr_ < begin)
            nextCr_ = find(Unit('\r'), begin);
        const std::size_t end = std::min(nextLf_, nextCr_);
        const bool crLf = end + 1 < text_.size() && text_[end] == Unit('\r') && text_[end + 1] == Unit('\n');
        return {begin, end, end == text_.size() ? end : end + (crLf ? 2 : 1)};
    }

    // The first `unit` at or after `from`; the text's size when there is none.
    std::size_t find(Unit unit, std::size_t from) const {
        if constexpr (sizeof(Unit) == 1) {
            const void* found = std::memchr(text_.data() + from, unit, text_.size() - from);
            return found ? static_cast<std::size_t>(static_cast<const Unit*>(found) - text_.data())
                         : text_.size();
        } else {
            const std::size_t found = text_.find(unit, from);
            return found == View<Unit>::npos ? text_.size() : found;
        }
    }

    View<Unit> text_;
    std::size_t pos_ = 0;
    std::size_t nextLf_; // the first LF at or after the last place asked about
    std::size_t nextCr_; // likewise for CR
};

template <class Unit> struct KeyValueOf {
    View<Unit> key;
    View<Unit> value;
};

// The key and value of a content line; nullopt for a line without '=' or with an empty key.
template <class Unit> inline std::optional<KeyValueOf<Unit>> keyValueOf(View<Unit> text, const Line& line) {
    const View<Unit> whole = text.substr(line.begin, line.end - line.begin);
    const std::size_t equals = whole.find(Unit('='));
    if (equals == View<Unit>::npos)
        return std::nullopt;
    const View<Unit> key = trim(whole.substr(0, equals));
    if (key.empty())
        return std::nullopt;
    return KeyValueOf<Unit>{key, unquote(trim(whole.substr(equals + 1)))};
}

// Calls onKeyValue(keyValue) for each key line of the section's first occurrence, until it gives false.
template <class Unit, class OnKeyValue>
void walkSection(View<Unit> text, std::string_view section, OnKeyValue onKeyValue) {
    Lines<Unit> lines(text);
    Line line{};
    if (!lines.nextHeaderOf(section, line))
        return;
    while (lines.next(line)) {
        const Kind kind = kindOf(text, line.begin, section);
        if (kind == Kind::HeaderOfSection || kind == Kind::OtherHeader)
            break;
        if (kind == Kind::Content)
            if (const auto keyValue = keyValueOf(text, line))
                if (!onKeyValue(*keyValue))
                    return;
    }
}

struct Range {
    std::size_t begin;
    std::size_t end;
};

// The ranges that erasing the section removes, in file order; none when the section is not there.
template <class Unit> std::vector<Range> erasedRanges(View<Unit> text, std::string_view section) {
    constexpr std::size_t none = View<Unit>::npos;
    std::vector<Range> ranges;
    Lines<Unit> lines(text);
    Line line{};
    while (lines.nextHeaderOf(section, line)) {
        Range range{line.begin, text.size()}; // unless a header of another section ends it
        std::size_t introStart = none;        // blank and comment lines that may introduce the next header
        while (lines.next(line)) {
            const Kind kind = kindOf(text, line.begin, section);
            if (kind == Kind::OtherHeader) {
                range.end = introStart != none ? introStart : line.begin;
                break;
            }
            if (kind == Kind::Blank || kind == Kind::Comment) {
                if (introStart == none)
                    introStart = line.begin;
            } else {
                introStart = none;
            }
        }
        ranges.push_back(range);
    }
    return ranges;
}

// Closes the gaps the ranges leave, moving each kept part down once: no second copy of the text.
template <class Unit>
void removeRanges(Text<Unit>& text, std::size_t offset, const std::vector<Range>& ranges) {
    std::size_t to = offset + ranges.front().begin;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const std::size_t keepFrom = offset + ranges[i].end;
        const std::size_t keepTo = i + 1 < ranges.size() ? offset + ranges[i + 1].begin : text.size();
        std::char_traits<Unit>::move(text.data() + to, text.data() + keepFrom, keepTo - keepFrom);
        to += keepTo - keepFrom;
    }
    text.resize(to);
}

// Puts `with` in the place of the first range and removes the others. The text after the first range
// moves only where `with` differs from it in length, as a rewritten section mostly does not.
template <class Unit>
void replaceRanges(Text<Unit>& text, std::size_t offset, std::vector<Range> ranges, const Text<Unit>& with) {
    const std::size_t replaced = ranges.front().end - ranges.front().begin;
    text.replace(offset + ranges.front().begin, replaced, with);
    ranges.erase(ranges.begin());
    if (ranges.empty())
        return;
    for (Range& range : ranges) {
        range.begin = range.begin - replaced + with.size();
        range.end = range.end - replaced + with.size();
    }
    removeRanges(text, offset, ranges);
}

template <class Unit> View<Unit> firstLineBreak(View<Unit> text) {
    Lines<Unit> lines(text);
    Line first{};
    if (!lines.next(first))
        return {};
    return text.substr(first.end, first.next - first.end);
}

// --- Encodings ---------------------------------------------------------------------------------------

enum class Encoding { Bytes, Utf16Le, Utf16Be };

// How a file holds its text: the encoding, and the size of the byte-order mark before it.
struct FileEncoding {
    Encoding encoding;
    std::size_t bomSize;
};

FileEncoding encodingOf(std::string_view file) {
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

std::string encodeUtf16(std::string_view file, const FileEncoding& encoding, std::u16string_view units) {
    const std::string_view body = file.substr(encoding.bomSize);
    std::string out(file.substr(0, encoding.bomSize));
    out.reserve(encoding.bomSize + 2 * units.size() + 1);
    for (char16_t u : units) {
        const char high = static_cast<char>(u >> 8);
        const char low = static_cast<char>(u & 0xFF);
        out.push_back(encoding.encoding == Encoding::Utf16Be ? high : low);
        out.push_back(encoding.encoding == Encoding::Utf16Be ? low : high);
    }
    if (body.size() % 2 != 0) // an odd last byte is no unit: kept as it was
        out.push_back(body.back());
    return out;
}

// Runs `step(text, offset)` on the file's text in its own code units, the one place the encoding is told:
// the file's own bytes, the text starting after any byte-order mark, or its UTF-16 units, decoded once.
// On a const file the step reads. On a file it may change, the step edits the text in place and says
// whether it changed anything; changed UTF-16 units are then encoded back into the file.
template <class File, class Step> auto withTextUnits(File& file, Step step) {
    const FileEncoding encoding = encodingOf(file);
    if (encoding.encoding == Encoding::Bytes)
        return step(file, encoding.bomSize);
    std::u16string units =
        decodeUtf16(std::string_view(file).substr(encoding.bomSize), encoding.encoding == Encoding::Utf16Be);
    if constexpr (std::is_const_v<File>) {
        return step(std::as_const(units), std::size_t{0});
    } else {
        const bool changed = step(units, std::size_t{0});
        if (changed)
            file = encodeUtf16(file, encoding, units);
        return changed;
    }
}

} // namespace

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    return sameName(a, b);
}

std::vector<std::string> readValues(std::string_view file, std::string_view section,
                                    const std::vector<std::string_view>& keys) {
    const std::string_view text = file;
    return withTextUnits(text, [&](const auto& units, std::size_t offset) {
        using Unit = typename std::decay_t<decltype(units)>::value_type;
        std::vector<std::string> values(keys.size());
        std::vector<std::size_t> unread(keys.size()); // the keys not found yet
        for (std::size_t i = 0; i < unread.size(); ++i)
            unread[i] = i;
        walkSection(View<Unit>(units).substr(offset), section, [&](const KeyValueOf<Unit>& line) {
            for (auto key = unread.begin(); key != unread.end();)
                if (sameName(line.key, keys[*key])) {
                    values[*key] = narrow(line.value);
                    key = unread.erase(key);
                } else {
                    ++key;
                }
            return !unread.empty();
        });
        return values;
    });
}

std::optional<std::string> replaceSection(std::string file, std::string_view section,
                                          const std::vector<KeyValue>& keys,
                                          std::string_view newlineForNewFile) {
    const bool changed = withTextUnits(file, [&](auto& text, std::size_t offset) {
        using Unit = typename std::decay_t<decltype(text)>::value_type;
        const View<Unit> view = View<Unit>(text).substr(offset);
        const std::vector<Range> ranges = erasedRanges(view, section);
        if (ranges.empty() && keys.empty())
            return false;
        Text<Unit> newline(firstLineBreak(view));
        if (newline.empty())
            appendWide(newline, newlineForNewFile);
        Text<Unit> written;
        if (!keys.empty()) {
            written.push_back(Unit('['));
            appendWide(written, section);
            written.push_back(Unit(']'));
            written += newline;
        }
        for (const KeyValue& line : keys) {
            appendWide(written, line.key);
            written.push_back(Unit('='));
            appendWide(written, line.value);
            written += newline;
        }
        // A lone CR right before an LF that starts a kept line would join it into one CR LF, and that line
        // would be lost to the section on the next save: the last line then ends with CR LF.
        if (!written.empty() && !ranges.empty() && newline.size() == 1 && newline[0] == Unit('\r') &&
            ranges.front().end < view.size() && view[ranges.front().end] == Unit('\n'))
            written.push_back(Unit('\n'));
        if (!ranges.empty()) {
            replaceRanges(text, offset, ranges, written);
            return true;
        }
        if (!view.empty() && !isLineBreak(unitValue(view.back())))
            text += newline;
        text += written;
        return true;
    });
    if (!changed)
        return std::nullopt;
    return file;
}

} // namespace settings::IniText
