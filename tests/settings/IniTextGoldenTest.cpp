// Each folder under golden/ is a case: `input` bytes, `operations` to apply one per line, and the
// `expected` bytes, compared byte for byte (line breaks, byte-order marks and all).
//
//   newline CRLF | LF                      the line break for a file that has none yet (default LF)
//   replace <section> [<key>=<value> ...]  the section rewritten with these keys; none: removed

#include "settings/IniText.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace settings;

std::string applyOperations(std::string file, const std::string& operations) {
    std::string newline = "\n";
    std::istringstream lines(operations);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string verb, section, word;
        words >> verb;
        if (verb == "newline") {
            words >> word;
            newline = word == "CRLF" ? "\r\n" : "\n";
        } else if (verb == "replace") {
            words >> section;
            std::vector<std::string> lines;
            while (words >> word)
                lines.push_back(word);
            std::vector<IniText::KeyValue> keys;
            for (const std::string& keyValue : lines) {
                const std::size_t equals = keyValue.find('=');
                keys.push_back({std::string_view(keyValue).substr(0, equals),
                                std::string_view(keyValue).substr(equals + 1)});
            }
            if (auto replaced = IniText::replaceSection(file, section, keys, newline))
                file = std::move(*replaced);
        } else {
            ADD_FAILURE() << "unknown operation: " << line;
        }
    }
    return file;
}

std::vector<std::string> goldenCases() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(GOLDEN_DIR))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class IniTextGolden : public testing::TestWithParam<std::string> {};

TEST_P(IniTextGolden, OperationsGiveTheExpectedBytes) {
    const std::string folder = std::string(GOLDEN_DIR) + "/" + GetParam() + "/";
    const std::string expected = readFile(folder + "expected");
    const std::string operations = readFile(folder + "operations");

    const std::string once = applyOperations(readFile(folder + "input"), operations);
    EXPECT_EQ(once, expected);
    // A save repeated on its own result changes nothing.
    EXPECT_EQ(applyOperations(once, operations), once);
}

INSTANTIATE_TEST_SUITE_P(Cases, IniTextGolden, testing::ValuesIn(goldenCases()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace
