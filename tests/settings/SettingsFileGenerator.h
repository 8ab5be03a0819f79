#pragma once

// Settings files for differential tests: every file is made from its number alone, the same on every
// platform, so that a file a run reports can be made again from its number.
//
// The files hold the hard places of the INI syntax, mixed: headers with blanks, tabs and vertical tabs
// around and inside the brackets, a missing ']', text after it, any letter case; keys with blanks around
// the name and '=', empty names, '=' inside values, values in matching, mismatched or unbalanced quotes;
// ';' and '#' lines; blank and whitespace-only lines; CR, LF and CR LF, mixed, with or without a final
// line break; a UTF-8 byte-order mark, UTF-16 LE and BE; NUL, Ctrl-Z, form feed and high bytes; several
// Devices sections in any case; keys repeated in any case; the port table's keys and values in every
// case beside near misses (Device1=COM2, Device5=COM5, "Device1 =COM1 ").

#include <cstdint>
#include <string>

std::string generatedSettingsFile(std::uint64_t number);
