// The Win32 program's dialog template, dialog/win32/Main.rc, against the control table both programs lay
// out from: the template names every control of the table once, with the class and style of its kind, and
// its Tab stops in the table's order; the texts are the table's, so the template gives none.

#include "dialog/FormControls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct TemplateControl {
    std::string text;
    std::string name; // after IDC_
    std::string windowClass;
    std::string style;
};

std::string mainRc() {
    std::ifstream file(COMSETUP_MAIN_RC, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::vector<TemplateControl> templateControls(const std::string& script) {
    static const std::regex control(
        R"re(\n\s*CONTROL\s+"([^"]*)"\s*,\s*IDC_(\w+)\s*,\s*"(\w+)"\s*,\s*([^,]+),)re");
    std::vector<TemplateControl> controls;
    for (auto match = std::sregex_iterator(script.begin(), script.end(), control);
         match != std::sregex_iterator(); ++match)
        controls.push_back({(*match)[1], (*match)[2], (*match)[3], (*match)[4]});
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

bool hasWord(const std::string& style, const std::string& word) {
    return std::regex_search(style, std::regex("\\b" + word + "\\b"));
}

} // namespace

TEST(DialogTemplate, namesEveryControlOnceWithItsKindsClassAndStyle) {
    const std::vector<TemplateControl> controls = templateControls(mainRc());
    ASSERT_EQ(controls.size(), std::size(dialog::formControls));
    for (const dialog::FormControl& expected : dialog::formControls) {
        SCOPED_TRACE(std::string(expected.name));
        const auto found =
            std::find_if(controls.begin(), controls.end(),
                         [&expected](const TemplateControl& c) { return c.name == expected.name; });
        ASSERT_NE(found, controls.end());
        const auto& [windowClass, styleWord] = templateOfKind.at(expected.kind);
        EXPECT_EQ(found->windowClass, windowClass);
        EXPECT_TRUE(hasWord(found->style, styleWord)) << found->style;
        EXPECT_EQ(hasWord(found->style, "WS_TABSTOP"), expected.tabPosition >= 0) << found->style;
        EXPECT_EQ(found->text, "");
    }
}

TEST(DialogTemplate, givesTheTabStopsInTheTablesOrder) {
    std::vector<std::string> stops;
    for (const TemplateControl& control : templateControls(mainRc()))
        if (hasWord(control.style, "WS_TABSTOP"))
            stops.push_back(control.name);
    std::vector<std::string> expected;
    for (int position = 0; position < dialog::tabStopCount; ++position)
        expected.emplace_back(dialog::tabStop(position).name);
    EXPECT_EQ(stops, expected);
}

TEST(DialogTemplate, leavesTheTitleToTheTable) {
    EXPECT_FALSE(hasWord(mainRc(), "CAPTION"));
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
