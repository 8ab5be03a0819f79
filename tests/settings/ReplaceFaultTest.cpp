// Each system call of a replace made to fail in turn: the target keeps its bytes, no temporary is left
// behind, and the error names the settings file.

#include "settings/WriteError.h"
#include "settings/posix/FileSystemPosix.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

using namespace settings;

enum class Call { MakeTemporary, OpenForWriting, ChangeMode, Reserve, Write, Truncate, Sync, Close, Rename };

// Fails the first of the chosen calls with the chosen errno; every other call goes to the system.
class FailingCalls : public SystemCalls {
public:
    FailingCalls(Call failing, int error, bool temporaryRefused = false)
        : failing_(failing), error_(error), temporaryRefused_(temporaryRefused) {}

    int makeTemporary(char* pathTemplate) override {
        if (temporaryRefused_)
            return refuse(EACCES);
        return fails(Call::MakeTemporary) ? -1 : SystemCalls::makeTemporary(pathTemplate);
    }
    int openForWriting(const char* path) override {
        return fails(Call::OpenForWriting) ? -1 : SystemCalls::openForWriting(path);
    }
    int changeMode(int fd, mode_t mode) override {
        return fails(Call::ChangeMode) ? -1 : SystemCalls::changeMode(fd, mode);
    }
    int reserve(int fd, off_t length) override {
        return fails(Call::Reserve) ? -1 : SystemCalls::reserve(fd, length);
    }
    ssize_t write(int fd, const void* data, std::size_t size) override {
        return fails(Call::Write) ? -1 : SystemCalls::write(fd, data, size);
    }
    int truncate(int fd, off_t length) override {
        return fails(Call::Truncate) ? -1 : SystemCalls::truncate(fd, length);
    }
    int sync(int fd) override { return fails(Call::Sync) ? -1 : SystemCalls::sync(fd); }
    int close(int fd) override {
        const int result = SystemCalls::close(fd); // a failed close still releases the descriptor
        return fails(Call::Close) ? -1 : result;
    }
    int rename(const char* from, const char* to) override {
        return fails(Call::Rename) ? -1 : SystemCalls::rename(from, to);
    }
    int renameNoReplace(const char* from, const char* to) override {
        return fails(Call::Rename) ? -1 : SystemCalls::renameNoReplace(from, to);
    }

private:
    static int refuse(int error) {
        errno = error;
        return -1;
    }
    bool fails(Call call) {
        if (call != failing_ || failed_)
            return false;
        failed_ = true;
        errno = error_;
        return true;
    }

    Call failing_;
    int error_;
    bool temporaryRefused_;
    bool failed_ = false;
};

struct FaultCase {
    const char* name;
    Call failing;
    int error;
    bool inPlace; // the directory refuses the temporary, so the file is rewritten where it is
};

class ReplaceFault : public testing::TestWithParam<FaultCase> {};

TEST_P(ReplaceFault, LeavesTheFileAsItWasAndNamesIt) {
    TemporaryDirectory dir;
    const std::string path = dir.file("Quarven.ini");
    const std::string before = "[Main]\r\nkeep=me\r\n";
    writeFile(path, before);
    FailingCalls calls(GetParam().failing, GetParam().error, GetParam().inPlace);

    try {
        replaceWholeFile(path, std::string(100000, 'x'), readWholeFile(path), calls);
        FAIL() << "the change was not refused";
    } catch (const WriteError& error) {
        EXPECT_STREQ(error.what(), ("Unable to write to " + path).c_str());
        EXPECT_EQ(error.osError(), GetParam().error);
    }
    EXPECT_EQ(readFile(path), before);
    EXPECT_EQ(dir.listing(), "Quarven.ini ");
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ReplaceFault,
    testing::Values(FaultCase{"create_temporary_no_space", Call::MakeTemporary, ENOSPC, false},
                    FaultCase{"create_temporary_too_many_files", Call::MakeTemporary, EMFILE, false},
                    FaultCase{"set_mode", Call::ChangeMode, EPERM, false},
                    FaultCase{"write_no_space", Call::Write, ENOSPC, false},
                    FaultCase{"write_io_error", Call::Write, EIO, false},
                    FaultCase{"sync", Call::Sync, EIO, false}, FaultCase{"close", Call::Close, EIO, false},
                    FaultCase{"rename", Call::Rename, EACCES, false},
                    FaultCase{"rename_busy", Call::Rename, EBUSY, false},
                    FaultCase{"in_place_open", Call::OpenForWriting, EACCES, true},
                    FaultCase{"in_place_reserve_disk_full", Call::Reserve, ENOSPC, true},
                    // After the new bytes went in: the previous ones are written back.
                    FaultCase{"in_place_write", Call::Write, EIO, true},
                    FaultCase{"in_place_truncate", Call::Truncate, EIO, true},
                    FaultCase{"in_place_sync", Call::Sync, EIO, true}),
    [](const testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

// Short and interrupted writes are carried on until every byte is out.
class ChoppyCalls : public SystemCalls {
public:
    ssize_t write(int fd, const void* data, std::size_t size) override {
        if (++calls_ % 3 == 0) {
            errno = EINTR;
            return -1;
        }
        return SystemCalls::write(fd, data, size < 7 ? size : 7);
    }

private:
    int calls_ = 0;
};

TEST(Replace, CarriesOnAfterShortAndInterruptedWrites) {
    TemporaryDirectory dir;
    const std::string path = dir.file("Quarven.ini");
    std::string bytes;
    for (int i = 0; i < 1000; ++i)
        bytes += static_cast<char>(i * 7);
    ChoppyCalls calls;
    replaceWholeFile(path, bytes, readWholeFile(path), calls);
    EXPECT_EQ(readFile(path), bytes);
    EXPECT_EQ(dir.listing(), "Quarven.ini ");
}

// The in-place road, when it works, gives the same result as the rename: longer and shorter content.
TEST(Replace, InPlaceWhenTheDirectoryRefusesTheTemporary) {
    TemporaryDirectory dir;
    const std::string path = dir.file("Quarven.ini");
    writeFile(path, "[Main]\na=1\n");
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    FailingCalls calls(Call::Rename, EIO, /*temporaryRefused=*/true);

    replaceWholeFile(path, "[Main]\na=1\n[Devices]\nDevice1=COM1\n", readWholeFile(path), calls);
    EXPECT_EQ(readFile(path), "[Main]\na=1\n[Devices]\nDevice1=COM1\n");
    replaceWholeFile(path, "[M]\n", readWholeFile(path), calls);
    EXPECT_EQ(readFile(path), "[M]\n");

    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(dir.listing(), "Quarven.ini ");
}

TEST(Replace, NewFileRefusedWhenTheDirectoryRefusesTheTemporary) {
    TemporaryDirectory dir;
    FailingCalls calls(Call::Rename, EIO, /*temporaryRefused=*/true);
    EXPECT_THROW(replaceWholeFile(dir.file("Quarven.ini"), "x", FileBytes{}, calls), WriteError);
    EXPECT_EQ(dir.listing(), "");
}

} // namespace
