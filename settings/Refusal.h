#pragma once

// A refused step of a replace, and how it reaches the caller. Internal to the platforms' file code;
// everything else uses FileSystem.h.

#include <functional>
#include <string>

namespace settings {

// The error of the system's last failed call: errno, or GetLastError on Windows.
int lastSystemError();
void setLastSystemError(int error);

// The system's own codes for what the shared code reports itself.
extern const int diskFullError; // a write that makes no progress
extern const int tooLargeError; // a file that grew past largestFileHeld while it was read

// A refused step inside a replace, carrying the system's error; reportingRefusals turns it into the
// WriteError a caller sees.
struct Refusal {
    int error;
    bool changed = false; // the file is no longer the one read: FileChanged
};

[[noreturn]] void refuse(int error = lastSystemError());
[[noreturn]] void changedMeanwhile(int error);

// Runs `replace`, the replace of the file at `path`, turning a Refusal into FileChanged or WriteError,
// each naming `path`.
void reportingRefusals(const std::string& path, const std::function<void()>& replace);

} // namespace settings
