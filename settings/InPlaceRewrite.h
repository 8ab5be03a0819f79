#pragma once

// The in-place rewrite both platforms fall back on, with its write-back of the old bytes. Internal to the
// platforms' file code.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace settings {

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
