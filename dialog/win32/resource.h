#pragma once

// Resource identifiers of the dialog template Main.rc and the control table dialog/FormControls.h: IDC_
// and the name of the control each stands for (GroupBox1, OK, ...), so that no macro rewrites the name
// itself wherever this file is included.
#define IDC_GroupBox1 101
#define IDC_Panel1 102
#define IDC_Memo1 103
#define IDC_OK 104
#define IDC_Button2 105
#define IDC_Panel2 106
#define IDC_CheckBox1 107
#define IDC_CheckBox2 108
#define IDC_CheckBox4 109
#define IDC_CheckBox3 110
