#pragma once

// TForm1's controls as both programs lay them out: Main.ui describes the Qt form with these places, texts
// and Tab order (a test holds it to them), and the Win32 program lays out from this table, its template in
// win32/Main.rc giving only each control's class and style, in Tab order.

#include "win32/resource.h"

#include <cstddef>
#include <string_view>

namespace dialog {

constexpr std::string_view formTitle = "COM Setup for Quarven / V1.0";
constexpr int formWidth = 343; // the client area, pixels at 96 dpi
constexpr int formHeight = 169;

enum class ControlKind { GroupBox, Panel, CheckBox, Memo, Button };

struct FormControl {
    std::string_view name; // the object name in Main.ui; IDC_ and the name in win32/resource.h
    int id;
    ControlKind kind;
    std::string_view parent;      // the form's own name, TForm1, or another control's
    int left, top, width, height; // in the parent, pixels at 96 dpi
    std::string_view text;        // the caption, title or warning, lines separated by \n
    int tabPosition;              // from 0 where the focus starts; -1: not a Tab stop
};

constexpr FormControl formControls[] = {
    {"GroupBox1", IDC_GroupBox1, ControlKind::GroupBox, "TForm1", 0, 0, 343, 169, "Choose COM interfaces",
     -1},
    {"Panel2", IDC_Panel2, ControlKind::Panel, "GroupBox1", 8, 24, 89, 105, "", -1},
    {"CheckBox1", IDC_CheckBox1, ControlKind::CheckBox, "Panel2", 8, 8, 65, 17, "COM1", 2},
    {"CheckBox2", IDC_CheckBox2, ControlKind::CheckBox, "Panel2", 8, 32, 65, 17, "COM2", 3},
    {"CheckBox3", IDC_CheckBox3, ControlKind::CheckBox, "Panel2", 8, 56, 65, 17, "COM3", 5},
    {"CheckBox4", IDC_CheckBox4, ControlKind::CheckBox, "Panel2", 8, 80, 65, 17, "COM4", 4},
    {"Panel1", IDC_Panel1, ControlKind::Panel, "GroupBox1", 96, 24, 241, 105, "", -1},
    {"Memo1", IDC_Memo1, ControlKind::Memo, "Panel1", 8, 24, 225, 57,
     "Warning: All selected COM ports \nwill be allocated by Quarven on \nprogram start!", -1},
    {"OK", IDC_OK, ControlKind::Button, "GroupBox1", 64, 136, 89, 25, "OK", 0},
    {"Button2", IDC_Button2, ControlKind::Button, "GroupBox1", 192, 136, 89, 25, "Cancel", 1},
};
constexpr int tabStopCount = [] {
    int count = 0;
    for (const FormControl& control : formControls)
        count += control.tabPosition >= 0;
    return count;
}();

// The control of that name or identifier; a name or identifier the table lacks does not compile where a
// constant is asked for, and throws where the lookup runs.
constexpr const FormControl& formControl(std::string_view name) {
    for (const FormControl& control : formControls)
        if (control.name == name)
            return control;
    throw "no such control";
}
constexpr const FormControl& formControl(int id) {
    for (const FormControl& control : formControls)
        if (control.id == id)
            return control;
    throw "no such control";
}

// The control at that place in the Tab order.
constexpr const FormControl& tabStop(int position) {
    for (const FormControl& control : formControls)
        if (control.tabPosition == position)
            return control;
    throw "no such Tab stop";
}

// A control's place in the form's client area: its own place plus that of each parent above it.
struct FormPlace {
    int left, top, width, height;
};
constexpr FormPlace placeInForm(const FormControl& control) {
    FormPlace place{control.left, control.top, control.width, control.height};
    for (std::string_view parent = control.parent; parent != "TForm1";) {
        const FormControl& above = formControl(parent);
        place.left += above.left;
        place.top += above.top;
        parent = above.parent;
    }
    return place;
}

// The lookups the programs make as they run: each control's parents up to the form, each Tab stop.
static_assert([] {
    for (const FormControl& control : formControls)
        placeInForm(control);
    for (int position = 0; position < tabStopCount; ++position)
        tabStop(position);
    return true;
}());

} // namespace dialog
