// The Win32 program's dialog template, dialog/win32/Main.rc, against the control table both programs lay
// out from: the template names every control of the table once, with the class and style of its kind, and
// its Tab stops in the table's order; the texts are the table's, so the template gives none.

#include "dialog/FormControls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct TemplateControl {
    std::string text;
    std::string name; // after IDC_
    std::string windowClass;
    std::vector<std::string> style; // the words joined by |
};

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    return first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The fields after the point `from`, up to the next comma each, trimmed.
std::vector<std::string> fields(const std::string& line, std::size_t from) {
    std::vector<std::string> parts;
    std::istringstream rest(line.substr(from));
    for (std::string part; std::getline(rest, part, ',');)
        parts.push_back(trimmed(part));
    return parts;
}

// The script's lines, trimmed; a line ending in a comma goes on with the next.
std::vector<std::string> scriptLines() {
    std::ifstream file(COMSETUP_MAIN_RC, std::ios::binary);
    std::vector<std::string> lines;
    bool continued = false;
    for (std::string line; std::getline(file, line);) {
        line = trimmed(line);
        if (continued)
            lines.back() += " " + line;
        else
            lines.push_back(line);
        continued = !line.empty() && line.back() == ',';
    }
    return lines;
}

// CONTROL "TEXT", IDC_NAME, "CLASS", STYLE | STYLE, X, Y, WIDTH, HEIGHT
std::vector<TemplateControl> templateControls() {
    std::vector<TemplateControl> controls;
    for (const std::string& line : scriptLines()) {
        if (line.rfind("CONTROL ", 0) != 0)
            continue;
        const std::size_t open = line.find('"');
        const std::size_t close = line.find('"', open + 1);
        const std::vector<std::string> after = fields(line, close + 1); // "", IDC_NAME, "CLASS", STYLE, ...
        TemplateControl control;
        control.text = line.substr(open + 1, close - open - 1);
        if (after.size() >= 4) {
            control.name = after[1].rfind("IDC_", 0) == 0 ? after[1].substr(4) : after[1];
            control.windowClass = after[2].size() >= 2 ? after[2].substr(1, after[2].size() - 2) : after[2];
            std::istringstream words(after[3]);
            for (std::string word; std::getline(words, word, '|');)
                control.style.push_back(trimmed(word));
        }
        controls.push_back(control);
    }
    return controls;
}

// The window class and the style word the template gives each kind of control.
const std::map<dialog::ControlKind, std::pair<std::string, std::string>> templateOfKind{
    {dialog::ControlKind::GroupBox, {"BUTTON", "BS_GROUPBOX"}},
    {dialog::ControlKind::Panel, {"STATIC", "SS_OWNERDRAW"}},
    {dialog::ControlKind::CheckBox, {"BUTTON", "BS_AUTOCHECKBOX"}},
    {dialog::ControlKind::Memo, {"EDIT", "ES_MULTILINE"}},
    {dialog::ControlKind::Button, {"BUTTON", "BS_PUSHBUTTON"}},
};

bool hasWord(const std::vector<std::string>& style, const std::string& word) {
    return std::find(style.begin(), style.end(), word) != style.end();
}

std::string joined(const std::vector<std::string>& style) {
    std::string text;
    for (const std::string& word : style)
        text += (text.empty() ? "" : " | ") + word;
    return text;
}

} // namespace

TEST(DialogTemplate, namesEveryControlOnceWithItsKindsClassAndStyle) {
    const std::vector<TemplateControl> controls = templateControls();
    ASSERT_EQ(controls.size(), std::size(dialog::formControls));
    for (const dialog::FormControl& expected : dialog::formControls) {
        SCOPED_TRACE(std::string(expected.name));
        const auto found =
            std::find_if(controls.begin(), controls.end(),
                         [&expected](const TemplateControl& c) { return c.name == expected.name; });
        ASSERT_NE(found, controls.end());
        const auto& [windowClass, styleWord] = templateOfKind.at(expected.kind);
        EXPECT_EQ(found->windowClass, windowClass);
        EXPECT_TRUE(hasWord(found->style, styleWord)) << joined(found->style);
        EXPECT_EQ(hasWord(found->style, "WS_TABSTOP"), expected.tabPosition >= 0) << joined(found->style);
        EXPECT_EQ(found->text, "");
    }
}

TEST(DialogTemplate, givesTheTabStopsInTheTablesOrder) {
    std::vector<std::string> stops;
    for (const TemplateControl& control : templateControls())
        if (hasWord(control.style, "WS_TABSTOP"))
            stops.push_back(control.name);
    std::vector<std::string> expected;
    for (int position = 0; position < dialog::tabStopCount; ++position)
        expected.emplace_back(dialog::tabStop(position).name);
    EXPECT_EQ(stops, expected);
}

TEST(DialogTemplate, leavesTheTitleToTheTable) {
    for (const std::string& line : scriptLines())
        EXPECT_NE(line.rfind("CAPTION", 0), 0u) << line;
}

// Every parent is the form or a control of the table, and the Tab positions run from 0 without a gap.
TEST(FormControls, hangTogether) {
    for (const dialog::FormControl& control : dialog::formControls)
        EXPECT_TRUE(
            control.parent == "TForm1" ||
            std::any_of(std::begin(dialog::formControls), std::end(dialog::formControls),
                        [&control](const dialog::FormControl& c) { return c.name == control.parent; }))
            << control.name;
    std::vector<int> positions;
    for (const dialog::FormControl& control : dialog::formControls)
        if (control.tabPosition >= 0)
            positions.push_back(control.tabPosition);
    std::sort(positions.begin(), positions.end());
    for (std::size_t i = 0; i < positions.size(); ++i)
        EXPECT_EQ(positions[i], static_cast<int>(i));
}
