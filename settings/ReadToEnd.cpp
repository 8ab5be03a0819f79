#include "ReadToEnd.h"

#include "FileSystem.h"
#include "Refusal.h"

#include <memory>

namespace settings {

int readToEnd(std::uint64_t size, std::string& bytes, const ReadSome& readSome) {
    // Read through a chunk that stays in the processor's cache, into a string reserved but never filled
    // beforehand: every page of the file's copy is touched once, by the copy itself. Room to spare, so
    // that the few lines a change adds in place need no second copy of the file.
    constexpr std::size_t chunkSize = 256 * 1024;
    bytes.clear();
    bytes.reserve(static_cast<std::size_t>(size) + 4096);
    const std::unique_ptr<char[]> chunk(new char[chunkSize]);
    for (;;) {
        std::size_t got = 0;
        if (const int error = readSome(chunk.get(), chunkSize, got))
            return error;
        if (got == 0)
            return 0;
        if (bytes.size() + got > largestFileHeld)
            return tooLargeError;
        bytes.append(chunk.get(), got);
    }
}

} // namespace settings
