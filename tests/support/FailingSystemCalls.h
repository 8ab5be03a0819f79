#pragma once

// The system calls of the POSIX save, counted by kind, with one of them made to fail: the seam every test
// of the save's failures goes through.

#include "settings/posix/SystemCalls.h"

#include <array>
#include <cerrno>
#include <cstddef>
#include <iterator>
#include <optional>

enum class Call {
    MakeTemporary,
    OpenForUpdate,
    ChangeMode,
    ChangeOwner,
    Reserve,
    Write,
    Truncate,
    Sync,
    Close,
    Rename,
    Read
};

constexpr Call everyCall[] = {Call::MakeTemporary, Call::OpenForUpdate, Call::ChangeMode, Call::ChangeOwner,
                              Call::Reserve,       Call::Write,         Call::Truncate,   Call::Sync,
                              Call::Close,         Call::Rename,        Call::Read};

// The name of the SystemCalls member the kind stands for.
inline const char* nameOf(Call call) {
    static const char* const names[] = {"makeTemporary", "openForUpdate", "changeMode", "changeOwner",
                                        "reserve",       "write",         "truncate",   "sync",
                                        "close",         "rename",        "read"};
    return names[static_cast<std::size_t>(call)];
}

// What the failing call does.
enum class Effect {
    Fails,           // gives -1 with the fault's errno
    WritesOneShort,  // write: puts all but the last byte and gives that count
    WritesNothing,   // write: puts nothing and gives 0, errno left at the fault's, as an earlier call left it
    RefusedBySystem, // reserve: the real posix_fallocate, asked for a negative length, which it refuses
};

class FailingSystemCalls : public settings::SystemCalls {
public:
    struct Fault {
        Call call;
        int error;
        long nth = 1;         // the how-manieth call of its kind fails
        bool lasting = false; // and every later one of its kind, as a full disk does
        Effect effect = Effect::Fails;
    };

    // Fails nothing; counts.
    FailingSystemCalls() = default;
    // temporaryRefused: every makeTemporary fails with EACCES, as in a folder that allows no new file, so
    // that an existing file is rewritten in place.
    explicit FailingSystemCalls(std::optional<Fault> fault, bool temporaryRefused = false)
        : fault_(fault), temporaryRefused_(temporaryRefused) {}

    // The calls of that kind made so far, those failed included.
    long made(Call call) const { return counts_[static_cast<std::size_t>(call)]; }
    // Whether the fault was reached.
    bool faulted() const { return fault_ && made(fault_->call) >= fault_->nth; }

    int makeTemporary(char* pathTemplate, mode_t mode) override {
        if (fails(Call::MakeTemporary))
            return -1;
        if (temporaryRefused_) {
            errno = EACCES;
            return -1;
        }
        return SystemCalls::makeTemporary(pathTemplate, mode);
    }
    int openForUpdate(const char* path) override {
        return fails(Call::OpenForUpdate) ? -1 : SystemCalls::openForUpdate(path);
    }
    int changeMode(int fd, mode_t mode) override {
        return fails(Call::ChangeMode) ? -1 : SystemCalls::changeMode(fd, mode);
    }
    int changeOwner(int fd, uid_t owner, gid_t group) override {
        return fails(Call::ChangeOwner) ? -1 : SystemCalls::changeOwner(fd, owner, group);
    }
    int reserve(int fd, off_t offset, off_t length) override {
        if (!fails(Call::Reserve))
            return SystemCalls::reserve(fd, offset, length);
        if (fault_->effect == Effect::RefusedBySystem)
            return SystemCalls::reserve(fd, offset, -1); // EINVAL, the file untouched
        // As a disk that fills up part way: the file has grown, and yet the reserve fails.
        SystemCalls::truncate(fd, offset + length);
        errno = fault_->error;
        return -1;
    }
    ssize_t write(int fd, const void* data, std::size_t size) override {
        if (!fails(Call::Write))
            return SystemCalls::write(fd, data, size);
        switch (fault_->effect) {
        case Effect::WritesOneShort:
            return SystemCalls::write(fd, data, size > 1 ? size - 1 : size);
        case Effect::WritesNothing:
            return 0;
        default:
            return -1;
        }
    }
    ssize_t read(int fd, void* into, std::size_t size) override {
        return fails(Call::Read) ? -1 : SystemCalls::read(fd, into, size);
    }
    int truncate(int fd, off_t length) override {
        return fails(Call::Truncate) ? -1 : SystemCalls::truncate(fd, length);
    }
    int sync(int fd) override { return fails(Call::Sync) ? -1 : SystemCalls::sync(fd); }
    int close(int fd) override {
        const bool failing = fails(Call::Close);
        const int result =
            SystemCalls::close(fd); // as the kernel does, a failed close releases the descriptor
        if (!failing)
            return result;
        errno = fault_->error;
        return -1;
    }
    int rename(const char* from, const char* to) override {
        return fails(Call::Rename) ? -1 : SystemCalls::rename(from, to);
    }

private:
    // Counts the call; true, with errno set, where it is to fail.
    bool fails(Call call) {
        const long nth = ++counts_[static_cast<std::size_t>(call)];
        if (!fault_ || fault_->call != call || nth < fault_->nth || (nth > fault_->nth && !fault_->lasting))
            return false;
        errno = fault_->error;
        return true;
    }

    std::optional<Fault> fault_;
    bool temporaryRefused_ = false;
    std::array<long, std::size(everyCall)> counts_{};
};
