// Our INI layer against the platform's own reader, GetPrivateProfileStringA, on generated settings files:
// the key list of Devices, each listed key's value, and the ports selected. We always read the file as
// generated. Where the platform reads it otherwise, a row of the table of known differences below must
// name the cause: the row rewrites the lines it is about into what they mean by our rules (a header
// closed, a line that is no key removed, a character the platform treats apart replaced by one both treat
// alike), the platform reads the rewritten file, and what it reads must be what we read from the original
// (renamed the same way, where a row replaced characters). A fault of ours on the very line a row rewrites
// therefore still shows. Every file some row applies to is also checked against the platform's reading of
// the file with all those rows' rewrites, so a fault that happens to read like the platform's quirk shows.
//
//   profile_differential_test [COUNT [FIRST]]   files FIRST .. FIRST+COUNT-1 (default 3000 files from 1)

#include "SettingsFileGenerator.h"
#include "settings/IniText.h"
#include "settings/PortSelection.h"
#include "support/ReferenceIniReading.h"
#include "support/ReferencePortReading.h"
#include "support/TestFiles.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace settings;

// --- What each side reads ----------------------------------------------------------------------------

struct Reading {
    std::vector<std::string> keys;
    std::vector<std::string> values; // of each name in `names`, in order
    TPortSelection selection;
};

// The selection the platform's values make, by the reference reading over what GetPrivateProfileStringA
// gives.
TPortSelection selectionFrom(const std::vector<std::string>& keys, const std::vector<std::string>& names,
                             const std::vector<std::string>& values) {
    return referencePortReading(keys, [&](const std::string& key) {
        return values[std::find(names.begin(), names.end(), key) - names.begin()];
    });
}

// The platform's key list: names separated by NUL, ended by a second NUL. Read by the length the call
// gives, so that an empty name inside the list is seen rather than taken for its end.
std::vector<std::string> platformKeys(const std::string& path, std::string& trouble) {
    std::vector<char> buffer(1 << 16);
    const DWORD length = GetPrivateProfileStringA(devicesSection, nullptr, "", buffer.data(),
                                                  static_cast<DWORD>(buffer.size()), path.c_str());
    if (length >= buffer.size() - 2)
        trouble += "key list cut short by the buffer; ";
    std::vector<std::string> keys;
    std::string name;
    for (DWORD i = 0; i < length; ++i) {
        if (buffer[i] != '\0') {
            name += buffer[i];
            continue;
        }
        keys.push_back(name);
        name.clear();
    }
    if (!name.empty())
        keys.push_back(name);
    return keys;
}

std::string platformValue(const std::string& path, const std::string& key, std::string& trouble) {
    std::vector<char> buffer(1 << 16);
    const DWORD length = GetPrivateProfileStringA(devicesSection, key.c_str(), "", buffer.data(),
                                                  static_cast<DWORD>(buffer.size()), path.c_str());
    if (length >= buffer.size() - 1)
        trouble += "value cut short by the buffer; ";
    return std::string(buffer.data(), length);
}

// --- A file's text -----------------------------------------------------------------------------------

// A file's text in its own code units, as the rules read it: bytes after any UTF-8 byte-order mark, or
// UTF-16 units after a UTF-16 one.
struct Text {
    std::string mark;
    bool utf16 = false;
    bool bigEndian = false;
    std::u16string units;
    std::string oddLastByte; // UTF-16 only
};

Text decoded(const std::string& file) {
    Text text;
    const std::string_view start(file.data(), std::min<std::size_t>(file.size(), 3));
    if (start.substr(0, 2) == "\xFF\xFE" || start.substr(0, 2) == "\xFE\xFF") {
        text.mark = file.substr(0, 2);
        text.utf16 = true;
        text.bigEndian = file[0] == '\xFE';
        for (std::size_t i = 2; i + 1 < file.size(); i += 2) {
            const auto a = static_cast<unsigned char>(file[i]), b = static_cast<unsigned char>(file[i + 1]);
            text.units.push_back(static_cast<char16_t>(text.bigEndian ? a << 8 | b : b << 8 | a));
        }
        if (file.size() % 2 != 0)
            text.oddLastByte = file.substr(file.size() - 1);
        return text;
    }
    if (start == "\xEF\xBB\xBF")
        text.mark = file.substr(0, 3);
    for (std::size_t i = text.mark.size(); i < file.size(); ++i)
        text.units.push_back(static_cast<unsigned char>(file[i]));
    return text;
}

std::string encoded(const Text& text) {
    std::string file = text.mark;
    for (char16_t unit : text.units) {
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        if (!text.utf16)
            file += low;
        else
            file += text.bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return file + text.oddLastByte;
}

// Units a rewrite replaces by ASCII characters that the original file does not hold, one character for
// each unit value, none of them a letter, a digit or a character the syntax gives a meaning. Both readers
// treat such a character as ordinary text, so by our rules the rewritten file reads as the original does,
// renamed. Our reading of the original is renamed the same way before it is compared; the renaming tells
// apart whatever the original told apart, so a name or value we read wrongly still differs.
class Renaming {
public:
    explicit Renaming(const Text& original) {
        for (char c : std::string_view("!$%&()*+,-./:<>@^_`{|}~"))
            if (original.units.find(static_cast<char16_t>(c)) == std::u16string::npos)
                free_ += c;
    }

    // Replaces every unit `picks` picks. It may pick only units that our reading keeps as themselves: any
    // unit of 8-bit text, an ASCII unit of UTF-16 text.
    void replace(Text& text, bool (*picks)(const Text&, char16_t)) {
        for (char16_t& unit : text.units)
            if (picks(text, unit))
                unit = static_cast<unsigned char>(characterFor(unit));
    }

    // False when the file held so many characters that there were too few left to rename with.
    bool complete() const { return complete_; }

    // What we read, renamed as the file was.
    std::string applied(std::string_view read) const {
        std::string out;
        for (char c : read) {
            const auto found = to_.find(static_cast<unsigned char>(c));
            out += found == to_.end() ? c : found->second;
        }
        return out;
    }

    // A name the platform read from the rewrite, spelled as in the original.
    std::string undone(std::string_view read) const {
        std::string out;
        for (char c : read) {
            const auto found =
                std::find_if(to_.begin(), to_.end(), [&](const auto& pair) { return pair.second == c; });
            out += found == to_.end() ? c : static_cast<char>(found->first);
        }
        return out;
    }

private:
    char characterFor(char16_t unit) {
        const auto found = to_.find(unit);
        if (found != to_.end())
            return found->second;
        if (to_.size() == free_.size()) {
            complete_ = false;
            return '?';
        }
        const char renamed = free_[to_.size()];
        to_[unit] = renamed;
        return renamed;
    }

    std::string free_;
    std::map<char16_t, char> to_;
    bool complete_ = true;
};

// --- Both readings compared --------------------------------------------------------------------------

struct Comparison {
    std::vector<std::string> names; // every name either side lists, each asked of both
    Reading ours;
    Reading platform;
    std::string trouble;

    bool agrees() const {
        return trouble.empty() && ours.keys == platform.keys && ours.values == platform.values &&
               ours.selection == platform.selection;
    }
};

struct OurReading {
    std::string file;
    std::vector<ReferenceKeyValue> section;
    TPortSelection selection;
};

class Comparer {
public:
    OurReading readOurs(const std::string& file) {
        const std::string path = freshPath();
        writeFile(path, file);
        OurReading ours{file, referenceKeyValues(file, devicesSection), ReadPortSelection(TIniFile(path))};
        DeleteFileA(path.c_str());
        return ours;
    }

    // Our reading of a file, renamed, against the platform's reading of `platformFile`: the file itself or
    // its rewrite. The renaming leaves the ports selected alone: the characters it brings in are in no
    // selecting entry, as the ones it replaces are in none.
    Comparison compare(const OurReading& ours, const Renaming& renaming, const std::string& platformFile) {
        const std::string path = freshPath();
        writeFile(path, platformFile);
        Comparison c;
        for (const ReferenceKeyValue& line : ours.section)
            c.ours.keys.push_back(renaming.applied(line.key));
        c.platform.keys = platformKeys(path, c.trouble);
        c.names = c.ours.keys;
        for (const std::string& key : c.platform.keys)
            if (std::find(c.names.begin(), c.names.end(), key) == c.names.end())
                c.names.push_back(key);
        for (const std::string& name : c.names) {
            c.ours.values.push_back(renaming.applied(
                IniText::readValues(ours.file, devicesSection, {renaming.undone(name)}).front()));
            c.platform.values.push_back(platformValue(path, name, c.trouble));
        }
        c.ours.selection = ours.selection;
        c.platform.selection = selectionFrom(c.platform.keys, c.names, c.platform.values);
        if (!renaming.complete())
            c.trouble += "too few characters left to rename with; ";
        DeleteFileA(path.c_str());
        return c;
    }

private:
    // Each file gets a name of its own: Wine keeps files it has read in a cache.
    std::string freshPath() { return directory_.file("q" + std::to_string(++files_) + ".ini"); }

    TemporaryDirectory directory_;
    unsigned long long files_ = 0;
};

// --- Known differences -------------------------------------------------------------------------------

bool isBlank(char16_t c) {
    return c == ' ' || c == '\t' || c == '\v';
}

// The line's text from its first non-blank unit on.
std::u16string_view fromFirstNonBlank(std::u16string_view line) {
    while (!line.empty() && isBlank(line.front()))
        line.remove_prefix(1);
    return line;
}

bool isHeader(std::u16string_view line) {
    return fromFirstNonBlank(line).substr(0, 1) == u"[";
}

bool isComment(std::u16string_view line) {
    return fromFirstNonBlank(line).substr(0, 1) == u";";
}

// Neither blank, header nor comment: a key line by the rules where it holds '=' after a name.
bool isOtherText(std::u16string_view line) {
    return !fromFirstNonBlank(line).empty() && !isHeader(line) && !isComment(line);
}

bool isHeaderWithoutBracket(std::u16string_view line) {
    return isHeader(line) && line.find(u']') == line.npos;
}

bool isHeaderWithTwoBrackets(std::u16string_view line) {
    const std::size_t first = line.find(u']');
    return isHeader(line) && first != line.npos && line.find(u']', first + 1) != line.npos;
}

bool hasEmptyName(std::u16string_view line) {
    return isOtherText(line) && fromFirstNonBlank(line)[0] == '=';
}

bool lacksEquals(std::u16string_view line) {
    return isOtherText(line) && line.find(u'=') == line.npos;
}

// Calls `edit` on each line's text (without its line break); a line it empties goes with its break.
template <class Edit> void editLines(Text& text, Edit edit) {
    std::u16string out;
    const std::u16string& in = text.units;
    for (std::size_t begin = 0; begin < in.size();) {
        std::size_t end = begin;
        while (end < in.size() && in[end] != '\r' && in[end] != '\n')
            ++end;
        std::size_t next = end;
        if (next < in.size())
            next += in[next] == '\r' && next + 1 < in.size() && in[next + 1] == '\n' ? 2 : 1;
        std::u16string line = in.substr(begin, end - begin);
        edit(line);
        if (!line.empty() || end == begin)
            out += line + in.substr(end, next - end);
        begin = next;
    }
    text.units = out;
}

bool anyLine(const Text& text, bool (*test)(std::u16string_view)) {
    bool found = false;
    Text copy = text;
    editLines(copy, [&](std::u16string& line) { found = found || test(line); });
    return found;
}

bool anyUnit(const Text& text, bool (*test)(const Text&, char16_t)) {
    return std::any_of(text.units.begin(), text.units.end(), [&](char16_t unit) { return test(text, unit); });
}

bool nul(const Text&, char16_t unit) {
    return unit == 0;
}

// Beyond the rules' blanks: form feed, Ctrl-Z, and in 8-bit text without a mark the no-break space (0xA0
// in the ANSI code page; in UTF-16 it is a unit beyond ASCII, after a UTF-8 mark a byte that is no UTF-8).
bool wineSpace(const Text& text, char16_t unit) {
    return unit == '\f' || unit == 0x1A || (unit == 0xA0 && !text.utf16 && text.mark.empty());
}

bool beyondAsciiInUtf8(const Text& text, char16_t unit) {
    return !text.utf16 && !text.mark.empty() && unit >= 0x80;
}

// A unit beyond ASCII that the ANSI code page has a character for, or the platform takes for a blank.
// U+4E2D, a CJK ideograph, has neither: the platform, like the rules, reads it as '?' and finds no name
// that holds it when asked by its narrowed spelling.
constexpr char16_t unmappable = 0x4E2D;

bool mappableBeyondAscii(const Text& text, char16_t unit) {
    return text.utf16 && unit >= 0x80 && unit != unmappable;
}

struct KnownDifference {
    const char* name;
    const char* reason;
    bool (*applies)(const Text&);
    // Rewrites the file into what the rules read from it, touching nothing else; the characters it
    // replaces, it replaces through the renaming, which our reading then goes through as well.
    void (*takeOut)(Text&, Renaming&);
};

// Every disagreement with the platform that a run may show. Nothing else may disagree.
const KnownDifference knownDifferences[] = {
    {"header without ']'",
     "the rules take '[Devices' as a header, its name running to the end of the line; Wine takes no such "
     "line for a header but for a line of the section before it. Rewritten: the ']' added",
     [](const Text& t) { return anyLine(t, isHeaderWithoutBracket); },
     [](Text& t, Renaming&) {
         editLines(t, [](std::u16string& l) {
             if (isHeaderWithoutBracket(l))
                 l += u"]";
         });
     }},
    {"']' after a header's first ']'",
     "the rules end a header's name at its first ']'; Wine ends it at its last. Rewritten: what follows the "
     "first ']' removed, which the rules ignore",
     [](const Text& t) { return anyLine(t, isHeaderWithTwoBrackets); },
     [](Text& t, Renaming&) {
         editLines(t, [](std::u16string& l) {
             if (isHeaderWithTwoBrackets(l))
                 l.erase(l.find(u']') + 1);
         });
     }},
    {"key line with an empty name",
     "the rules take '=value' for no key; Wine lists it as an empty name (which ends a key list early on "
     "a caller that reads the list up to its first empty string). Rewritten: the line removed",
     [](const Text& t) { return anyLine(t, hasEmptyName); },
     [](Text& t, Renaming&) {
         editLines(t, [](std::u16string& l) {
             if (hasEmptyName(l))
                 l.clear();
         });
     }},
    {"line without '='",
     "the rules take a line without '=' for no key; Wine keeps it as a key without a value, so a key of "
     "that name on a later line reads as empty. Rewritten: the line removed",
     [](const Text& t) { return anyLine(t, lacksEquals); },
     [](Text& t, Renaming&) {
         editLines(t, [](std::u16string& l) {
             if (lacksEquals(l))
                 l.clear();
         });
     }},
    {"form feed, Ctrl-Z or no-break space",
     "the rules' blanks are space, tab and vertical tab, nothing else; Wine also trims form feed, Ctrl-Z and "
     "the no-break space from lines, names and values. Rewritten: each renamed",
     [](const Text& t) { return anyUnit(t, wineSpace); },
     [](Text& t, Renaming& renaming) { renaming.replace(t, wineSpace); }},
    {"NUL", "the rules keep NUL as an ordinary byte; the platform's strings end at it. Rewritten: renamed",
     [](const Text& t) { return anyUnit(t, nul); },
     [](Text& t, Renaming& renaming) { renaming.replace(t, nul); }},
    {"UTF-8 byte-order mark with bytes above 0x7F",
     "the rules keep the bytes after the mark unconverted; Wine decodes the file as UTF-8 and gives it back "
     "in the ANSI code page. Rewritten: each byte value renamed",
     [](const Text& t) { return anyUnit(t, beyondAsciiInUtf8); },
     [](Text& t, Renaming& renaming) { renaming.replace(t, beyondAsciiInUtf8); }},
    {"UTF-16 beyond ASCII",
     "a UTF-16 unit beyond ASCII reads as '?' by the rules, and no name holding one is found; the platform "
     "converts it to the ANSI code page where that has a character for it, and trims the no-break space. "
     "Rewritten: each such unit replaced by U+4E2D, which the rules read as they read any unit beyond ASCII "
     "and the ANSI code page has no character for",
     [](const Text& t) { return anyUnit(t, mappableBeyondAscii); },
     [](Text& t, Renaming&) {
         for (char16_t& unit : t.units)
             if (mappableBeyondAscii(t, unit))
                 unit = unmappable;
     }},
    {"UTF-16 with an odd last byte",
     "the rules leave a last byte without its pair out of the text; the platform reads it with whatever "
     "follows it in memory. Rewritten: the byte removed",
     [](const Text& t) { return !t.oddLastByte.empty(); }, [](Text& t, Renaming&) { t.oddLastByte.clear(); }},
};

struct Rewrite {
    std::string file;
    Renaming renaming;
};

Rewrite rewritten(const Text& original, const std::vector<const KnownDifference*>& rows) {
    Text text = original;
    Renaming renaming(original);
    for (const KnownDifference* row : rows)
        row->takeOut(text, renaming);
    return {encoded(text), renaming};
}

// --- Showing a disagreement --------------------------------------------------------------------------

std::string escaped(const std::string& bytes) {
    std::string out;
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\')
            out += "\\\\";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (byte >= 0x20 && byte < 0x7F)
            out += c;
        else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        }
    }
    return out;
}

std::string shown(const Reading& reading, const std::vector<std::string>& names) {
    std::string out = "  keys:";
    for (const std::string& key : reading.keys)
        out += " \"" + escaped(key) + "\"";
    out += "\n  values:";
    for (std::size_t i = 0; i < names.size(); ++i)
        out += " \"" + escaped(names[i]) + "\"=\"" + escaped(reading.values[i]) + "\"";
    out += "\n  ports:";
    for (std::size_t port = 0; port < portTable.size(); ++port)
        if (reading.selection.Ports[port])
            out += " COM" + std::to_string(port + 1);
    return out + "\n";
}

void report(unsigned long long number, const std::string& file, const std::string& platformFile,
            const Comparison& c) {
    std::printf("file %llu disagrees with the platform, and no known difference explains it\n"
                "  bytes: \"%s\"\n",
                number, escaped(file).c_str());
    if (platformFile != file)
        std::printf("  rewritten for the platform: \"%s\"\n", escaped(platformFile).c_str());
    std::printf("%sours (renamed as the rewrite renames):\n%splatform:\n%s",
                c.trouble.empty() ? "" : ("  trouble: " + c.trouble + "\n").c_str(),
                shown(c.ours, c.names).c_str(), shown(c.platform, c.names).c_str());
}

// --- One file ----------------------------------------------------------------------------------------

// What a file came to: agreement, the known differences that explain a disagreement (joined by " + "),
// or neither, with what was compared last.
struct Verdict {
    bool agrees = false;
    std::string explanation;
    std::string platformFile;
    Comparison comparison;
};

Verdict judged(Comparer& comparer, const std::string& file) {
    const OurReading ours = comparer.readOurs(file);
    const Text text = decoded(file);
    std::vector<const KnownDifference*> causes;
    for (const KnownDifference& difference : knownDifferences)
        if (difference.applies(text))
            causes.push_back(&difference);

    Verdict verdict;
    // With every cause taken out, the platform must read what we read, whether or not it reads the
    // original alike.
    if (!causes.empty()) {
        const Rewrite all = rewritten(text, causes);
        verdict.platformFile = all.file;
        verdict.comparison = comparer.compare(ours, all.renaming, all.file);
        if (!verdict.comparison.agrees())
            return verdict;
    }
    verdict.platformFile = file;
    verdict.comparison = comparer.compare(ours, Renaming(text), file);
    if (verdict.comparison.agrees()) {
        verdict.agrees = true;
        return verdict;
    }

    // The fewest causes whose rewrite the platform reads as we read the original.
    const unsigned sets = 1u << causes.size();
    for (std::size_t size = 1; size <= causes.size(); ++size) {
        for (unsigned set = 1; set < sets; ++set) {
            if (static_cast<std::size_t>(__builtin_popcount(set)) != size)
                continue;
            std::vector<const KnownDifference*> rows;
            std::string names;
            for (std::size_t i = 0; i < causes.size(); ++i) {
                if (!(set & 1u << i))
                    continue;
                rows.push_back(causes[i]);
                names += (names.empty() ? "" : " + ") + std::string(causes[i]->name);
            }
            const Rewrite rewrite = rewritten(text, rows);
            if (comparer.compare(ours, rewrite.renaming, rewrite.file).agrees()) {
                verdict.explanation = names;
                return verdict;
            }
        }
    }
    return verdict;
}

} // namespace

int main(int argc, char** argv) {
    const unsigned long long count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 3000;
    const unsigned long long first = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;

    Comparer comparer;
    std::map<std::string, unsigned long long> explained; // by the names of the known differences
    unsigned long long agreeing = 0, unexplained = 0;
    for (unsigned long long number = first; number < first + count; ++number) {
        const std::string file = generatedSettingsFile(number);
        const Verdict verdict = judged(comparer, file);
        if (verdict.agrees)
            ++agreeing;
        else if (!verdict.explanation.empty())
            ++explained[verdict.explanation];
        else if (++unexplained <= 20)
            report(number, file, verdict.platformFile, verdict.comparison);
    }

    std::printf("%llu files (numbers %llu to %llu): %llu agree with the platform, %llu disagree\n", count,
                first, first + count - 1, agreeing, count - agreeing);
    for (const auto& [name, files] : explained)
        std::printf("  %8llu  known difference: %s\n", files, name.c_str());
    std::printf("  %8llu  unexplained\n", unexplained);
    return unexplained == 0 ? 0 : 1;
}
