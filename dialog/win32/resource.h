#pragma once

// Resource identifiers of the form description Main.rc, named after the controls they stand for.
#define GroupBox1 101
#define Panel1 102
#define Memo1 103
#define OK 104
#define Button2 105
#define Panel2 106
#define CheckBox1 107
#define CheckBox2 108
#define CheckBox4 109
#define CheckBox3 110
