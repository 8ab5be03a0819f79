/*
 * Builds the bytes of a settings file from one 64-bit number: a Random seeded with it makes every
 * choice, in a fixed order, so the same number always gives the same bytes. generatedSettingsFile
 * picks a line count and fills each line through anyLine, whose helpers mix valid headers, keys
 * and comments with near misses. It may then force one exact Devices header and insert odd bytes,
 * joins the lines with a break style and may re-encode the text. Adding, removing or reordering
 * any draw changes the file every number gives.
 */
#include "SettingsFileGenerator.h"

#include <random>
#include <string_view>
#include <vector>

namespace {

// std::mt19937_64's sequence is fixed by the standard, and only `%` is used on it (the standard
// distributions differ between libraries): the same number gives the same file everywhere.
class Random {
public:
    explicit Random(std::uint64_t start) : engine_(start) {}

    // n must be above zero, since `%` by zero is undefined; the remainder leans very slightly
    // toward small results.
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(engine_() % n); }
    // True for draws 0 to chance-1 out of 100: percent(60) holds on 60 of them.
    bool percent(unsigned chance) { return below(100) < chance; }
    // N is deduced from the array's type, so the tables below need no separate count.
    template <class T, std::size_t N> const T& pick(const T (&items)[N]) { return items[below(N)]; }

private:
    std::mt19937_64 engine_;
};

std::string anyCase(Random& random, std::string_view word) {
    std::string out(word);
    const std::size_t style = random.below(4); // as written, upper, lower, mixed
    for (char& c : out) {
        // Only the mixed style draws, one coin per character whether it is a letter or not, so the
        // number of draws depends on the word's length.
        const bool upper = style == 1 || (style == 3 && random.percent(50));
        // In style 0 both flags are false and the word stays as written.
        const bool lower = style == 2 || (style == 3 && !upper);
        if (upper && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (lower && c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string blanks(Random& random) {
    // The four empty entries make "no blank" the likeliest run, 4 picks in 11.
    static const char* const runs[] = {"", "", "", "", " ", " ", "  ", "\t", "\v", " \t", "\t \v"};
    return random.pick(runs);
}

std::string headerLine(Random& random) {
    // None of these equals Devices in any letter case, so a reader must not take any of them for
    // the section.
    static const char* const others[] = {"Main", "Other", "Device", "Devices2", "Dev ices", "", "Devicesx"};
    const std::string name =
        random.percent(60) ? anyCase(random, "Devices") : anyCase(random, random.pick(others));
    std::string line = blanks(random) + "[" + blanks(random) + name + blanks(random);
    // One header in ten has no ']'; the text added below may still supply one, as "]" or "Other]"
    // do.
    if (random.percent(90))
        line += "]";
    if (random.percent(15)) {
        static const char* const after[] = {" x", "]", " ; note", "Other]", "=COM1", "[Main]"};
        line += random.pick(after);
    }
    return line + blanks(random);
}

int portOf(Random& random) {
    // Ports run 1 to 4, the range of the in-range DeviceN and COMn names.
    return 1 + static_cast<int>(random.below(4));
}

std::string keyName(Random& random, int port) {
    if (random.percent(60))
        return anyCase(random, "Device" + std::to_string(port));
    static const char* const others[] = {"Device5",  "Device0", "Device", "Device12", "Device 1",
                                         "Devices1", "Port",    "a",      "x y",      "#Device2"};
    return anyCase(random, random.pick(others));
}

std::string quoted(Random& random, const std::string& value) {
    switch (random.below(12)) {
    case 0:
        return "\"" + value + "\"";
    case 1:
        return "'" + value + "'";
    case 2:
        return "\"" + value + "'";
    case 3:
        return "\"" + value;
    case 4:
        return value + "'";
    case 5:
        return "\"" + blanks(random) + value + blanks(random) + "\"";
    default:
        return value;
    }
}

std::string keyValue(Random& random, int port) {
    std::string value;
    if (random.percent(65)) {
        // In three cases of four the value names the line's own port; otherwise a fresh port is
        // drawn, which may coincide or give a near miss such as Device1=COM2.
        value = anyCase(random, "COM" + std::to_string(random.percent(75) ? port : portOf(random)));
    } else {
        static const char* const others[] = {"COM5", "COM12", "COM 1", "COM1 ; x", "COM1=COM1", "", "",
                                             "\"\"", "''",    "\"",    "x=y",      "COM",       "1"};
        value = anyCase(random, random.pick(others));
    }
    return quoted(random, value);
}

std::string keyLine(Random& random) {
    const int port = portOf(random);
    // Each malformed shape takes 5 draws in 100, the second only after the first failed: about 5%
    // and 4.75% of key lines.
    if (random.percent(5)) // no name before the '='
        return blanks(random) + "=" + keyValue(random, port);
    if (random.percent(5)) // no '=' at all
        return blanks(random) + keyName(random, port) + blanks(random);
    return blanks(random) + keyName(random, port) + blanks(random) + "=" + blanks(random) +
           keyValue(random, port) + blanks(random);
}

std::string commentLine(Random& random) {
    static const char* const texts[] = {" note", "Device1=COM1", "[Devices]", ""};
    return blanks(random) + (random.percent(70) ? ";" : "#") + random.pick(texts);
}

std::string anyLine(Random& random) {
    // One draw picks the kind: 0-24 header, 25-79 key, 80-89 comment, 90-99 a blank run, possibly
    // empty.
    const std::size_t kind = random.below(100);
    if (kind < 25)
        return headerLine(random);
    if (kind < 80)
        return keyLine(random);
    if (kind < 90)
        return commentLine(random);
    return blanks(random);
}

// A byte the syntax gives no meaning, at a random place: NUL, Ctrl-Z, form feed, or a byte above 0x7F.
void sprinkleOddBytes(Random& random, std::vector<std::string>& lines) {
    static const char* const odd[] = {"\0", "\x1A", "\f", "\x80", "\xA0", "\xE9", "\xFF", "\xC3\xA9"};
    const std::size_t count = 1 + random.below(3);
    // Inserts 1 to 3 bytes, possibly more than one into the same line; `at` may equal the line's
    // size, which appends the byte.
    for (std::size_t i = 0; i < count && !lines.empty(); ++i) {
        std::string& line = lines[random.below(lines.size())];
        const std::size_t at = random.below(line.size() + 1);
        const std::size_t which = random.below(sizeof odd / sizeof *odd);
        // Entry 0 is built as a one-byte string because a string made from a char pointer stops at
        // the NUL and would insert nothing.
        line.insert(at, which == 0 ? std::string(1, '\0') : std::string(odd[which]));
    }
}

std::string lineBreak(Random& random, std::size_t style) {
    static const char* const breaks[] = {"\r\n", "\n", "\r"};
    // Styles 0 to 2 give every line the same break; style 3 draws one per line.
    return breaks[style < 3 ? style : random.below(3)];
}

// UTF-16 in either byte order: ASCII as itself, each high byte as one of a few characters beyond ASCII
// (a letter, a dotless i that upper-cases to ASCII, a no-break space, a CJK ideograph).
std::string utf16(Random& random, const std::string& text, bool bigEndian) {
    static const char16_t beyondAscii[] = {0x00E9, 0x0131, 0x00A0, 0x4E2D};
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const char16_t unit = byte < 0x80 ? byte : random.pick(beyondAscii);
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        out += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    // Makes the total length odd, so the last code unit is incomplete.
    if (random.percent(5)) // a last byte without its pair
        out.push_back('A');
    return out;
}

} // namespace

std::string generatedSettingsFile(std::uint64_t number) {
    Random random(number);
    // Two numbers in a hundred give an empty file, with no further draws.
    if (random.percent(2))
        return {};
    // 1 to 16 lines, so the below(lines.size()) calls that follow are never given zero.
    std::vector<std::string> lines(1 + random.below(16));
    for (std::string& line : lines)
        line = anyLine(random);
    if (random.percent(60)) // most files then have a Devices section to read
        lines[random.below(lines.size())] = anyCase(random, "[Devices]");
    if (random.percent(15))
        sprinkleOddBytes(random, lines);

    const std::size_t breakStyle = random.below(4); // CR LF, LF, CR, or mixed line by line
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        text += lines[i];
        // Every line but the last ends with a break; the last gets one in 80% of files.
        if (i + 1 < lines.size() || random.percent(80))
            text += lineBreak(random, breakStyle);
    }

    // 0-7 gives a UTF-8 byte-order mark (8%), 8-13 UTF-16 LE and 14-19 UTF-16 BE (6% each), the
    // remaining 80% plain bytes.
    const std::size_t encoding = random.below(100);
    if (encoding < 8)
        return "\xEF\xBB\xBF" + text;
    if (encoding < 14)
        return utf16(random, text, false);
    if (encoding < 20)
        return utf16(random, text, true);
    return text;
}
