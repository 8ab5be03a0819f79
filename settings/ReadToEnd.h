#pragma once

// The read loop both platforms' readWholeFile share. Internal to the platforms' file code.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace settings {

// Puts up to `room` bytes of the file, from where it stands, at `into`, and sets `got` (0 at its end).
// Gives 0, or the system's error.
using ReadSome = std::function<int(char* into, std::size_t room, std::size_t& got)>;

// Reads a file to its end into `bytes`, `size` being its size when it was stamped. Gives 0, or the error
// that stopped it: tooLargeError once it has grown past largestFileHeld while being read.
int readToEnd(std::uint64_t size, std::string& bytes, const ReadSome& readSome);

} // namespace settings
