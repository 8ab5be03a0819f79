#include "InPlaceRewrite.h"

#include "Refusal.h"

#include <algorithm>

namespace settings {

void writeAll(WritableFile& file, std::string_view bytes, std::uint64_t& reached) {
    std::uint64_t offset = 0;
    while (!bytes.empty()) {
        // A chunk a 32-bit count can give on every system.
        const std::size_t chunk = std::min<std::size_t>(bytes.size(), std::size_t{1} << 30);
        reached = offset + chunk;
        const long long written = file.writeAt(offset, bytes.data(), chunk);
        if (written < 0)
            refuse();
        if (written == 0)
            refuse(diskFullError);
        bytes.remove_prefix(static_cast<std::size_t>(written));
        offset += static_cast<std::uint64_t>(written);
    }
}

namespace {

// The write-back of rewriteInPlace: the old bytes over the first `overwritten` of the file (those beyond
// the old end need none), then the old length. Best effort: the caller reports the failure either way.
void restoreInPlace(WritableFile& file, std::string_view previous, std::uint64_t overwritten) {
    try {
        std::uint64_t reached = 0;
        writeAll(file,
                 previous.substr(
                     0, static_cast<std::size_t>(std::min<std::uint64_t>(overwritten, previous.size()))),
                 reached);
    } catch (const Refusal&) {
    }
    file.setLength(previous.size());
    file.sync();
}

} // namespace

void rewriteInPlace(WritableFile& file, std::string_view previous, std::string_view bytes) {
    if (!file.hasRoomFor(bytes.size()))
        refuse();
    if (bytes.size() > previous.size() && !file.reserve(previous.size(), bytes.size())) {
        const int error = lastSystemError();
        // A reserve that runs out of room part way may have grown the file all the same.
        restoreInPlace(file, previous, 0);
        refuse(error);
    }
    std::uint64_t overwritten = 0;
    try {
        writeAll(file, bytes, overwritten);
        overwritten = previous.size(); // from here a shorter length cuts off the rest of the old bytes
        if (!file.setLength(bytes.size()) || !file.sync())
            refuse();
    } catch (const Refusal&) {
        restoreInPlace(file, previous, overwritten);
        throw;
    }
}

} // namespace settings
