// A replace lands only on the version of the file it was made from: a file another program changed,
// replaced, removed or created since the read is left as that program left it, and FileChanged is thrown.
// Where that program's save cannot be given its name back for sure, the change is refused and nothing of
// that program's is removed.

#include "settings/FileSystem.h"
#include "settings/WriteError.h"
#include "settings/posix/FileSystemPosix.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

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

void overwriteSameSizeAtAnotherTime(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "[MAIN]", 6), 6);
    close(fd);
    shiftModified(path, 1);
}

void append(const std::string& path) {
    writeFile(path, readFile(path) + "other=1\n");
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

// The directory refuses the temporary: the file is rewritten in place.
class NoTemporaryCalls : public SystemCalls {
public:
    int makeTemporary(char*, mode_t) override {
        errno = EACCES;
        return -1;
    }
};

class ChangeAfterRead : public testing::TestWithParam<std::tuple<ChangeCase, bool>> {};

TEST_P(ChangeAfterRead, IsLeftAsTheOtherProgramLeftIt) {
    const auto& [changeCase, inPlace] = GetParam();
    TemporaryDirectory dir;
    const std::string path = dir.file("Quarven.ini");
    writeFile(path, before);
    const FileBytes readAs = readWholeFile(path);
    changeCase.change(path);
    const std::string theirs = readFile(path);
    NoTemporaryCalls noTemporary;
    SystemCalls& calls = inPlace ? noTemporary : realSystemCalls();

    if (changeCase.seen) {
        EXPECT_THROW(replaceWholeFile(path, "[Devices]\nDevice1=COM1\n", readAs, calls), FileChanged);
        EXPECT_EQ(readFile(path), theirs);
    } else {
        replaceWholeFile(path, "[Devices]\nDevice1=COM1\n", readAs, calls);
        EXPECT_EQ(readFile(path), "[Devices]\nDevice1=COM1\n");
    }
    EXPECT_EQ(dir.listing(), theirs == "<missing>" ? "" : "Quarven.ini ");
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangeAfterRead,
    testing::Combine(testing::Values(ChangeCase{"untouched", leaveIt, false},
                                     ChangeCase{"same_size_other_time", overwriteSameSizeAtAnotherTime, true},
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
    const FileBytes readAs = readWholeFile(path);
    ASSERT_EQ(readAs.status, FileBytes::Status::Missing);
    writeFile(path, before);
    EXPECT_THROW(replaceWholeFile(path, "[Devices]\nDevice1=COM1\n", readAs), FileChanged);
    EXPECT_EQ(readFile(path), before);
    EXPECT_EQ(dir.listing(), "Quarven.ini ");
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
        const FileBytes readAs = readWholeFile(path);
        ChangeAtTheLastMoment calls(path);
        EXPECT_THROW(replaceWholeFile(path, "[Devices]\nDevice1=COM1\n", readAs, calls), FileChanged);
        EXPECT_EQ(readFile(path), exists ? before + "other=1\n" : before);
        EXPECT_EQ(dir.listing(), "Quarven.ini ");
    }
}

// The other program saves at chosen exchanges of names, just before each is made: after every look of
// ours, where only the exchange itself can tell.
class SavesBeforeExchanges : public SystemCalls {
public:
    SavesBeforeExchanges(std::string path, std::vector<void (*)(const std::string&)> saves)
        : path_(std::move(path)), saves_(std::move(saves)) {}
    int exchange(const char* first, const char* second) override {
        if (exchanges_ < saves_.size() && saves_[exchanges_])
            saves_[exchanges_](path_);
        ++exchanges_;
        return failing_ == exchanges_ ? (errno = EIO, -1) : SystemCalls::exchange(first, second);
    }
    void failExchange(std::size_t nth) { failing_ = nth; }

private:
    std::string path_;
    std::vector<void (*)(const std::string&)> saves_;
    std::size_t exchanges_ = 0;
    std::size_t failing_ = 0;
};

void saveByRename(const std::string& path, const std::string& content) {
    const std::string other = path + ".other";
    writeFile(other, content);
    ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
}

void theirFirstSave(const std::string& path) {
    saveByRename(path, "[Main]\nkeep=me\ntheirs=1\n");
}

void theirSecondSave(const std::string& path) {
    saveByRename(path, "[Main]\nkeep=me\ntheirs=2\n");
}

void setTimeOnly(const std::string& path) {
    shiftModified(path, 5);
}

// Saves of the other program written into the file where it is, at the same length and shorter.
void writeSameSizeIntoIt(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write(fd, "[Others]", 8), 8);
    close(fd);
}

void cutToAPrefix(const std::string& path) {
    ASSERT_EQ(truncate(path.c_str(), 10), 0);
}

// How many files of the directory hold exactly `bytes`.
int filesHolding(const TemporaryDirectory& dir, const std::string& bytes) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        count += readFile(entry.path().string()) == bytes;
    return count;
}

// The change is refused as it may not be made again: a FileChanged would have it retried.
void expectRefusedForGood(const std::function<void()>& change) {
    try {
        change();
        ADD_FAILURE() << "the change was not refused";
    } catch (const FileChanged&) {
        ADD_FAILURE()
            << "taken for a change that can be made again, with a save of the other program off its "
               "name";
    } catch (const WriteError&) {
    }
}

struct LateSaveCase {
    const char* name;
    std::vector<void (*)(const std::string&)> saves; // before the 1st, 2nd, ... exchange; null: none
    std::string theirs;                              // what the file must hold afterwards
    // Where two saves of the other program cannot be told apart, both are kept and the change refused:
    // the one kept beside the file under another name. Empty: a FileChanged, and no other file.
    std::string keptBeside = "";
};

void PrintTo(const LateSaveCase& saveCase, std::ostream* out) {
    *out << saveCase.name;
}

// The settings file as the other program left it, our read of it, and our change, to be made after the
// other program has saved again at chosen moments.
class AfterOurRead : public testing::Test {
protected:
    static FileBytes writtenAndRead(const std::string& path) {
        writeFile(path, before);
        return readWholeFile(path);
    }
    void change(SystemCalls& calls) { replaceWholeFile(path, ours, readAs, calls); }

    TemporaryDirectory dir;
    const std::string path = dir.file("Quarven.ini");
    const FileBytes readAs = writtenAndRead(path);
    const std::string ours = "[Devices]\nDevice1=COM1\n";
};

class SaveAfterTheLastLook : public AfterOurRead, public testing::WithParamInterface<LateSaveCase> {};

TEST_P(SaveAfterTheLastLook, GetsItsNameBack) {
    SavesBeforeExchanges calls(path, GetParam().saves);
    if (GetParam().keptBeside.empty()) {
        EXPECT_THROW(change(calls), FileChanged);
        EXPECT_EQ(dir.listing(), GetParam().theirs == "<missing>" ? "" : "Quarven.ini ");
    } else {
        expectRefusedForGood([&] { change(calls); });
        EXPECT_EQ(filesHolding(dir, GetParam().keptBeside), 1);
    }
    EXPECT_EQ(readFile(path), GetParam().theirs);
}

INSTANTIATE_TEST_SUITE_P(
    Saves, SaveAfterTheLastLook,
    testing::Values(
        LateSaveCase{"renamed_over", {theirFirstSave}, "[Main]\nkeep=me\ntheirs=1\n"},
        LateSaveCase{"written_in_place", {append}, before + "other=1\n"},
        LateSaveCase{"removed", {removeIt}, "<missing>"},
        // Its second save is written into our file while that holds the name: it is kept.
        LateSaveCase{"saved_again_into_ours", {theirFirstSave, append}, "[Devices]\nDevice1=COM1\nother=1\n"},
        // Its second save lands on our file in the moment before its first gets the name back.
        LateSaveCase{
            "saved_again_over_ours", {theirFirstSave, theirSecondSave}, "[Main]\nkeep=me\ntheirs=2\n"},
        LateSaveCase{"saved_again_and_again",
                     {theirFirstSave, theirSecondSave, theirFirstSave},
                     "[Main]\nkeep=me\ntheirs=1\n"},
        LateSaveCase{
            "same_size_into_ours", {theirFirstSave, writeSameSizeIntoIt}, "[Others]]\nDevice1=COM1\n"},
        LateSaveCase{"prefix_into_ours", {theirFirstSave, cutToAPrefix}, "[Devices]\n"},
        // A time set on our file while it holds the name: it still holds our bytes alone.
        LateSaveCase{"time_set_on_ours", {theirFirstSave, setTimeOnly}, "[Main]\nkeep=me\ntheirs=1\n"},
        // A time set on its first save, back under the name, could as well be a save written into it.
        LateSaveCase{"time_set_on_its_first_save",
                     {theirFirstSave, theirSecondSave, setTimeOnly},
                     "[Main]\nkeep=me\ntheirs=2\n",
                     "[Main]\nkeep=me\ntheirs=1\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Where the name cannot be given back, nothing is removed: the other program's save stays beside the file.
TEST_F(AfterOurRead, ANameThatCannotBeGivenBackRemovesNothing) {
    SavesBeforeExchanges calls(path, {theirFirstSave});
    calls.failExchange(2);
    expectRefusedForGood([&] { change(calls); });
    EXPECT_EQ(readFile(path), ours);
    EXPECT_EQ(filesHolding(dir, "[Main]\nkeep=me\ntheirs=1\n"), 1);
}

// What our exchange displaced cannot be held open (no descriptor left), and the other program saves
// again before it gets its name back: its two saves cannot be told apart from what we displaced, so both
// are kept, the newer under the name, and the change is refused.
class NoDescriptorAfterTheExchange : public SystemCalls {
public:
    explicit NoDescriptorAfterTheExchange(std::string path) : path_(std::move(path)) {}
    ~NoDescriptorAfterTheExchange() override {
        if (exchanges_ == 1) // stopped before the limit was given back: the tests after this one need it
            setrlimit(RLIMIT_NOFILE, &limit_);
    }
    int exchange(const char* first, const char* second) override {
        ++exchanges_;
        if (exchanges_ == 1)
            theirFirstSave(path_);
        if (exchanges_ == 2) {
            EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &limit_), 0);
            theirSecondSave(path_);
        }
        const int result = SystemCalls::exchange(first, second);
        if (exchanges_ == 1) {
            EXPECT_EQ(getrlimit(RLIMIT_NOFILE, &limit_), 0);
            rlimit none = limit_;
            none.rlim_cur = 0;
            EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
        }
        return result;
    }

private:
    std::string path_;
    int exchanges_ = 0;
    rlimit limit_{};
};

TEST_F(AfterOurRead, SavesThatCannotBeToldApartAreAllKept) {
    NoDescriptorAfterTheExchange calls(path);
    expectRefusedForGood([&] { change(calls); });
    EXPECT_EQ(readFile(path), "[Main]\nkeep=me\ntheirs=2\n");
    EXPECT_EQ(filesHolding(dir, "[Main]\nkeep=me\ntheirs=1\n"), 1);
}

// Our file cannot be read back (it was opened for writing only), so it cannot be told whether a save of
// the other program was written into it: it is kept, and the change refused.
class TemporaryWriteOnly : public SavesBeforeExchanges {
public:
    using SavesBeforeExchanges::SavesBeforeExchanges;
    int makeTemporary(char* pathTemplate, mode_t mode) override {
        const int readWrite = SystemCalls::makeTemporary(pathTemplate, mode);
        const int writeOnly = readWrite < 0 ? -1 : open(pathTemplate, O_WRONLY | O_CLOEXEC);
        if (readWrite >= 0)
            close(readWrite);
        return writeOnly;
    }
};

TEST_F(AfterOurRead, OursThatCannotBeReadBackIsKept) {
    TemporaryWriteOnly calls(path, {theirFirstSave});
    expectRefusedForGood([&] { change(calls); });
    EXPECT_EQ(readFile(path), "[Main]\nkeep=me\ntheirs=1\n");
    EXPECT_EQ(filesHolding(dir, ours), 1);
}

} // namespace
