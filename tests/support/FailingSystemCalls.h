#pragma once

// The system calls of the POSIX save, counted by kind, with one of them made to fail: the seam every test
// of the save's failures goes through.

#include "settings/posix/SystemCalls.h"

#include <array>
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
    Rename
};

constexpr Call everyCall[] = {Call::MakeTemporary, Call::OpenForUpdate, Call::ChangeMode, Call::ChangeOwner,
                              Call::Reserve,       Call::Write,         Call::Truncate,   Call::Sync,
                              Call::Close,         Call::Rename};

// The name of the SystemCalls member the kind stands for.
const char* nameOf(Call call);

class FailingSystemCalls : public settings::SystemCalls {
public:
    struct Fault {
        Call call;
        int error;
        long nth = 1;         // the how-manieth call of its kind fails
        bool lasting = false; // and every later one of its kind, as a full disk does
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

    int makeTemporary(char* pathTemplate, mode_t mode) override;
    int openForUpdate(const char* path) override;
    int changeMode(int fd, mode_t mode) override;
    int changeOwner(int fd, uid_t owner, gid_t group) override;
    int reserve(int fd, off_t offset, off_t length) override;
    ssize_t write(int fd, const void* data, std::size_t size) override;
    int truncate(int fd, off_t length) override;
    int sync(int fd) override;
    int close(int fd) override;
    int rename(const char* from, const char* to) override;

private:
    // Counts the call; true, with errno set, where it is to fail.
    bool fails(Call call);

    std::optional<Fault> fault_;
    bool temporaryRefused_ = false;
    std::array<long, std::size(everyCall)> counts_{};
};
