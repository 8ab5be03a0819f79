#include "FileSystemCommon.h"

#include "WriteError.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <thread>

namespace settings {

void refuse(int error) {
    throw Refusal{error};
}

void changedMeanwhile(int error) {
    throw Refusal{error, true};
}

void reportingRefusals(const std::string& path, const std::function<void()>& replace) {
    try {
        replace();
    } catch (const Refusal& refusal) {
        if (refusal.changed)
            throw FileChanged(path, refusal.error);
        throw WriteError(path, refusal.error);
    }
}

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

unsigned GrowingPause::next() {
    if (waited_ >= 2000)
        return 0;
    const unsigned pause = pause_;
    waited_ += pause;
    pause_ = std::min(2 * pause_, 250u);
    return pause;
}

unsigned pauseBeforeAttemptMs(int attempt) {
    return attempt == 2 ? 50 : 200;
}

std::string randomLetters() {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // Unpredictable enough for names that are created exclusively anyway; reads no device, so it cannot
    // fail.
    static std::minstd_rand random(static_cast<std::minstd_rand::result_type>(
        std::chrono::steady_clock::now().time_since_epoch().count() ^
        std::hash<std::thread::id>()(std::this_thread::get_id())));
    std::string name(6, ' ');
    for (char& letter : name)
        letter = letters[random() % (sizeof letters - 1)];
    return name;
}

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

// Undoes a partial in-place rewrite: the old bytes back over the first `overwritten` of the file (those
// beyond the old end need none), then the old length back, each tried whatever became of the one before.
// Best effort: the caller reports the failure either way.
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
