#pragma once

// What the POSIX and the Windows file code share: how a refused step becomes the error a caller sees,
// how a file is read to its end, the letters that make a temporary's name, and the in-place rewrite with
// its write-back of the old bytes. Each system's file keeps only the calls it makes. Internal to those two
// files; everything else uses FileSystem.h.

#include "FileSystem.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace settings {

// The error of the system's last failed call: errno, or GetLastError on Windows.
int lastSystemError();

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

// Puts up to `room` bytes of the file, from where it stands, at `into`, and sets `got` (0 at its end).
// Gives 0, or the system's error.
using ReadSome = std::function<int(char* into, std::size_t room, std::size_t& got)>;

// Reads a file to its end into `bytes`, `size` being its size when it was stamped. Gives 0, or the error
// that stopped it: tooLargeError once it has grown past largestFileHeld while being read.
int readToEnd(std::uint64_t size, std::string& bytes, const ReadSome& readSome);

// The pauses between tries of a step that another program holds up for a moment: 10 ms, doubled each
// time up to 250 ms, until about two seconds have passed.
class GrowingPause {
public:
    // The next pause in milliseconds, or 0 once the two seconds are used up.
    unsigned next();

private:
    unsigned pause_ = 10;
    unsigned waited_ = 0;
};

// The pause in milliseconds before attempt `attempt` (2 or 3) of a change another program's save undid.
unsigned pauseBeforeAttemptMs(int attempt);

// Six letters or digits, others at each call: what sets one temporary of a file apart from another.
std::string randomLetters();

// A file opened for writing, its calls as each system makes them. Each gives whether it worked, the
// system's error then being lastSystemError().
class WritableFile {
public:
    virtual ~WritableFile() = default;
    // Writes at most `size` bytes at `offset`; gives how many, or -1.
    virtual long long writeAt(std::uint64_t offset, const char* data, std::size_t size) = 0;
    virtual bool setLength(std::uint64_t length) = 0;
    // Makes the blocks from `from` up to `to` the file's own, so that writing there cannot run out of room.
    virtual bool reserve(std::uint64_t from, std::uint64_t to) = 0;
    virtual bool hasRoomFor(std::uint64_t length) = 0; // the file system can take that much new content
    virtual bool sync() = 0;
};

// Writes every byte from the start of the file on; a write that makes no progress means a full disk.
// `reached` is how far the file may have been overwritten: a failed write may have put part of its bytes.
// A failure throws a Refusal.
void writeAll(WritableFile& file, std::string_view bytes, std::uint64_t& reached);

// Makes the file, whose content is `previous`, hold `bytes` where it stands. Not atomic, so the change is
// made sure of before a byte is overwritten: the file system must have room for the whole new content (a
// file system that writes changed blocks anew needs it all), and the growth is reserved. Should a later
// step fail all the same, the old bytes are written back and the old length set again, each whatever
// became of the one before, and the failure throws a Refusal; only a write-back that fails part way
// leaves the file torn.
void rewriteInPlace(WritableFile& file, std::string_view previous, std::string_view bytes);

} // namespace settings
