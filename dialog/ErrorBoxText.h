#pragma once

// How the error box words an error, shared by every front end. Plain C++; the lowering is the front end's
// own (SystemLowerCase.h).

#include <string>
#include <string_view>

namespace dialog {

// The application's title, the error box's caption: the executable's file name without its directory,
// cut before its first '.', every character after the first in lower case as the system lowers it
// ("C:\x\COMSETUP.EXE" -> "Comsetup", "ÄBC-ÖSETUP.exe" -> "Äbc-ösetup").
std::string applicationTitle(std::string_view executablePath);

// The message with a full stop appended when it is not empty and its last character sorts after '.'
// ("Unable to write to /x/Quarven.ini" gets one; "Done!" and "Done." do not).
std::string errorBoxText(std::string_view message);

} // namespace dialog
