// A replace lands only on the version of the file it was made from: a file another program changed,
// replaced, removed or created since the read is left as that program left it, and FileChanged is thrown.

#include "settings/FileSystem.h"
#include "settings/WriteError.h"
#include "settings/posix/SystemCalls.h"
#include "support/FailingSystemCalls.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ostream>

namespace {

using namespace settings;

const std::string before = "[Main]\nkeep=me\n";

// The modification time `seconds` away from the file's own.
void shiftModified(const std::string& path, long seconds) {
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    timespec times[2] = {status.st_atim, status.st_mtim};
    times[1].tv_sec += seconds;
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

void writeSameSizeIntoIt(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write(fd, "[MAIN]", 6), 6);
    close(fd);
}

void overwriteSameSizeAtAnotherTime(const std::string& path) {
    writeSameSizeIntoIt(path);
    shiftModified(path, 1);
}

void append(const std::string& path) {
    writeFile(path, readFile(path) + "other=1\n");
}

// Written where it stands at the same size, its modification time then set back: only the change time,
// which no program can set back, tells it apart.
void overwriteSameSizeAndTime(const std::string& path) {
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    usleep(20000); // a clock tick or more, so that the change time moves on
    writeSameSizeIntoIt(path);
    const timespec times[2] = {status.st_atim, status.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// A new file of the same size and time takes the name: only its identity tells it apart.
void replaceByRenameSameSizeAndTime(const std::string& path) {
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    const std::string other = path + ".other";
    writeFile(other, "[MAIN]\nkeep=me\n");
    const timespec times[2] = {status.st_atim, status.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, other.c_str(), times, 0), 0);
    ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
}

void removeIt(const std::string& path) {
    ASSERT_EQ(unlink(path.c_str()), 0);
}

void leaveIt(const std::string&) {}

struct ChangeCase {
    const char* name;
    void (*change)(const std::string& path);
    bool seen; // false: the file is the one read, and the replace goes ahead
};

void PrintTo(const ChangeCase& row, std::ostream* out) {
    *out << row.name;
}

class ChangeAfterRead : public testing::TestWithParam<std::tuple<ChangeCase, bool>> {};

TEST_P(ChangeAfterRead, IsLeftAsTheOtherProgramLeftIt) {
    const auto& [changeCase, inPlace] = GetParam();
    TemporaryDirectory dir;
    const std::string path = dir.file("Quarven.ini");
    writeFile(path, before);
    const FileBytes versionRead = readWholeFile(path);
    changeCase.change(path);
    const std::string theirs = readFile(path);
    FailingSystemCalls noTemporary(std::nullopt, /*temporaryRefused=*/true); // rewritten in place
    SystemCalls& calls = inPlace ? noTemporary : realSystemCalls();

    if (changeCase.seen) {
        EXPECT_THROW(replaceWholeFile(path, "[Devices]\nDevice1=COM1\n", versionRead, calls), FileChanged);
        EXPECT_EQ(readFile(path), theirs);
    } else {
        replaceWholeFile(path, "[Devices]\nDevice1=COM1\n", versionRead, calls);
        EXPECT_EQ(readFile(path), "[Devices]\nDevice1=COM1\n");
    }
    EXPECT_EQ(dir.listing(), theirs == "<missing>" ? "" : "Quarven.ini ");
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangeAfterRead,
    testing::Combine(testing::Values(ChangeCase{"untouched", leaveIt, false},
                                     ChangeCase{"same_size_other_time", overwriteSameSizeAtAnotherTime, true},
                                     ChangeCase{"same_size_same_time", overwriteSameSizeAndTime, true},
                                     ChangeCase{"grown", append, true},
                                     ChangeCase{"renamed_over", replaceByRenameSameSizeAndTime, true},
                                     ChangeCase{"removed", removeIt, true}),
                     testing::Bool()),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_in_place" : "");
    });

TEST(FileChanged, MissingFileThatAppearedIsNotReplaced) {
    TemporaryDirectory dir;
    const std::string path = dir.file("Quarven.ini");
    const FileBytes versionRead = readWholeFile(path);
    ASSERT_EQ(versionRead.status, FileBytes::Status::Missing);
    writeFile(path, before);
    EXPECT_THROW(replaceWholeFile(path, "[Devices]\nDevice1=COM1\n", versionRead), FileChanged);
    EXPECT_EQ(readFile(path), before);
    EXPECT_EQ(dir.listing(), "Quarven.ini ");
}

// The directory refuses the temporary, and a FIFO takes the file's place just before the file is opened to
// be rewritten in place: it is opened without waiting for a reader, and seen not to be the file read.
class FifoInPlaceOfTheFile : public SystemCalls {
public:
    explicit FifoInPlaceOfTheFile(std::string path) : path_(std::move(path)) {}
    int makeTemporary(char*, mode_t) override {
        EXPECT_EQ(unlink(path_.c_str()), 0);
        EXPECT_EQ(mkfifo(path_.c_str(), 0644), 0);
        errno = EACCES;
        return -1;
    }

private:
    std::string path_;
};

TEST(FileChanged, AFifoInTheFilesPlaceIsNotWaitedOn) {
    TemporaryDirectory dir;
    const std::string path = dir.file("Quarven.ini");
    writeFile(path, before);
    const FileBytes versionRead = readWholeFile(path);
    FifoInPlaceOfTheFile calls(path);
    EXPECT_THROW(replaceWholeFile(path, "[Devices]\nDevice1=COM1\n", versionRead, calls), FileChanged);
}

// The other program writes while our temporary is being synced, the last step before the rename.
class ChangeAtTheLastMoment : public SystemCalls {
public:
    explicit ChangeAtTheLastMoment(std::string path) : path_(std::move(path)) {}
    int sync(int fd) override {
        if (path_.empty() || readFile(path_) == "<missing>") // the temporary of a new file: create it
            writeFile(path_, before);
        else
            append(path_);
        return SystemCalls::sync(fd);
    }

private:
    std::string path_;
};

TEST(FileChanged, SeenJustBeforeTheRename) {
    for (const bool exists : {true, false}) {
        SCOPED_TRACE(exists ? "existing file" : "new file");
        TemporaryDirectory dir;
        const std::string path = dir.file("Quarven.ini");
        if (exists)
            writeFile(path, before);
        const FileBytes versionRead = readWholeFile(path);
        ChangeAtTheLastMoment calls(path);
        EXPECT_THROW(replaceWholeFile(path, "[Devices]\nDevice1=COM1\n", versionRead, calls), FileChanged);
        EXPECT_EQ(readFile(path), exists ? before + "other=1\n" : before);
        EXPECT_EQ(dir.listing(), "Quarven.ini ");
    }
}

} // namespace
