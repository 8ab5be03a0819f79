// Each system call of a replace on Windows made to fail in turn, ReplaceFileW with the state each of its
// documented errors leaves on disk: the target keeps its old bytes or gets the new ones, never goes
// missing, no temporary or backup stays behind, and a refusal names the settings file.

#include "settings/WriteError.h"
#include "settings/win32/FileSystemWin32.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace settings;

enum class Call {
    CreateNew,
    OpenForWriting,
    Write,
    SetLength,
    Flush,
    Close,
    SetAttributes,
    Replace,
    Move,
    Remove
};

struct Fault {
    Call call;
    DWORD error;
    int nth = 1; // which call of that kind fails
};

// Fails the chosen calls with the chosen errors; every other call goes to the system. A failing
// ReplaceFileW first does to the files what that error is documented to leave, given a backup name.
class FaultyCalls : public WindowsCalls {
public:
    FaultyCalls(std::vector<Fault> faults, bool temporaryRefused)
        : faults_(std::move(faults)), fired_(faults_.size(), false), temporaryRefused_(temporaryRefused) {}

    HANDLE createNew(const wchar_t* path) override {
        if (temporaryRefused_) { // a directory that lets us write the file but create nothing beside it
            SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
        return fails(Call::CreateNew) ? INVALID_HANDLE_VALUE : WindowsCalls::createNew(path);
    }
    HANDLE openForWriting(const wchar_t* path) override {
        return fails(Call::OpenForWriting) ? INVALID_HANDLE_VALUE : WindowsCalls::openForWriting(path);
    }
    BOOL write(HANDLE file, std::uint64_t offset, const void* data, DWORD size, DWORD* written) override {
        return fails(Call::Write) ? FALSE : WindowsCalls::write(file, offset, data, size, written);
    }
    BOOL setLength(HANDLE file, std::uint64_t length) override {
        return fails(Call::SetLength) ? FALSE : WindowsCalls::setLength(file, length);
    }
    BOOL flush(HANDLE file) override { return fails(Call::Flush) ? FALSE : WindowsCalls::flush(file); }
    BOOL close(HANDLE file) override {
        const BOOL closed = WindowsCalls::close(file); // a failed CloseHandle still releases the handle
        return fails(Call::Close) ? FALSE : closed;
    }
    BOOL setAttributes(const wchar_t* path, DWORD attributes) override {
        return fails(Call::SetAttributes) ? FALSE : WindowsCalls::setAttributes(path, attributes);
    }
    BOOL replace(const wchar_t* target, const wchar_t* replacement, const wchar_t* backup) override {
        if (!fails(Call::Replace))
            return WindowsCalls::replace(target, replacement, backup);
        const DWORD error = GetLastError();
        // 1177: the replaced file was moved to the backup name and the replacement could not follow.
        // 1175, 1176 and the rest: both files keep their names.
        if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 && !MoveFileExW(target, backup, 0))
            ADD_FAILURE() << "could not move the target aside, error " << GetLastError();
        SetLastError(error);
        return FALSE;
    }
    BOOL move(const wchar_t* from, const wchar_t* to, DWORD flags) override {
        return fails(Call::Move) ? FALSE : WindowsCalls::move(from, to, flags);
    }
    BOOL remove(const wchar_t* path) override {
        return fails(Call::Remove) ? FALSE : WindowsCalls::remove(path);
    }

    bool allFired() const { return std::find(fired_.begin(), fired_.end(), false) == fired_.end(); }

private:
    bool fails(Call call) {
        const int count = ++counts_[call];
        for (std::size_t i = 0; i < faults_.size(); ++i)
            if (faults_[i].call == call && faults_[i].nth == count) {
                fired_[i] = true;
                SetLastError(faults_[i].error);
                return true;
            }
        return false;
    }

    std::vector<Fault> faults_;
    std::vector<bool> fired_;
    bool temporaryRefused_;
    std::map<Call, int> counts_;
};

// What the settings file holds before a change and what the change gives it.
struct Change {
    const char* name;
    const char* before; // nullptr: no file yet
    const char* after;
    bool inPlace; // the directory refuses the temporary, so the file is rewritten where it is
};

const Change writeKey{"write", "[Main]\r\nkeep=me\r\n", "[Main]\r\nkeep=me\r\n[Devices]\r\nDevice1=COM1\r\n",
                      false};
const Change eraseSection{"erase", "[Main]\r\nkeep=me\r\n[Devices]\r\nDevice1=COM1\r\n",
                          "[Main]\r\nkeep=me\r\n", false};
const Change newFile{"new_file", nullptr, "[Devices]\r\nDevice1=COM1\r\n", false};
const Change writeInPlace{"in_place_write", writeKey.before, writeKey.after, true};
const Change eraseInPlace{"in_place_erase", eraseSection.before, eraseSection.after, true};

struct FaultCase {
    std::string name;
    Change change;
    std::vector<Fault> faults;
};

FaultCase faultCase(const Change& change, const char* what, std::vector<Fault> faults) {
    return {std::string(change.name) + "_" + what, change, std::move(faults)};
}

// Every failure that refuses the change. The error code the refusal carries is the first fault's.
std::vector<FaultCase> refusals() {
    std::vector<FaultCase> cases;
    for (const Change& change : {writeKey, eraseSection}) {
        const auto add = [&](const char* what, std::vector<Fault> faults) {
            cases.push_back(faultCase(change, what, std::move(faults)));
        };
        add("create_temporary_disk_full", {{Call::CreateNew, ERROR_DISK_FULL}});
        add("create_temporary_too_many_files", {{Call::CreateNew, ERROR_TOO_MANY_OPEN_FILES}});
        add("write_disk_full", {{Call::Write, ERROR_DISK_FULL}});
        add("write_io_error", {{Call::Write, ERROR_IO_DEVICE}});
        add("flush", {{Call::Flush, ERROR_IO_DEVICE}});
        add("close", {{Call::Close, ERROR_IO_DEVICE}});
        add("replace_unable_to_remove_replaced", {{Call::Replace, ERROR_UNABLE_TO_REMOVE_REPLACED}});
        add("replace_unable_to_move_replacement", {{Call::Replace, ERROR_UNABLE_TO_MOVE_REPLACEMENT}});
        // The old file is at the backup name: it is moved back.
        add("replace_unable_to_move_replacement_2", {{Call::Replace, ERROR_UNABLE_TO_MOVE_REPLACEMENT_2}});
        add("replace_sharing_violation", {{Call::Replace, ERROR_SHARING_VIOLATION}});
    }
    const auto addNew = [&](const char* what, std::vector<Fault> faults) {
        cases.push_back(faultCase(newFile, what, std::move(faults)));
    };
    addNew("create_temporary_disk_full", {{Call::CreateNew, ERROR_DISK_FULL}});
    addNew("create_temporary_access_denied", {{Call::CreateNew, ERROR_ACCESS_DENIED}});
    addNew("write_disk_full", {{Call::Write, ERROR_DISK_FULL}});
    addNew("flush", {{Call::Flush, ERROR_IO_DEVICE}});
    addNew("close", {{Call::Close, ERROR_IO_DEVICE}});
    addNew("move_access_denied", {{Call::Move, ERROR_ACCESS_DENIED}});
    addNew("move_sharing_violation", {{Call::Move, ERROR_SHARING_VIOLATION}});
    for (const Change& change : {writeInPlace, eraseInPlace}) {
        const auto add = [&](const char* what, std::vector<Fault> faults) {
            cases.push_back(faultCase(change, what, std::move(faults)));
        };
        add("open", {{Call::OpenForWriting, ERROR_SHARING_VIOLATION}});
        // After the first byte went in, each of these has the previous content written back.
        add("write_io_error", {{Call::Write, ERROR_IO_DEVICE}});
        add("flush", {{Call::Flush, ERROR_IO_DEVICE}});
    }
    // Longer content: the new length is reserved before anything is written, and set again after.
    cases.push_back(faultCase(writeInPlace, "reserve_disk_full", {{Call::SetLength, ERROR_DISK_FULL}}));
    cases.push_back(
        faultCase(writeInPlace, "set_length_after_write", {{Call::SetLength, ERROR_IO_DEVICE, 2}}));
    // Shorter content: the length is set once, after the write.
    cases.push_back(faultCase(eraseInPlace, "truncate", {{Call::SetLength, ERROR_IO_DEVICE}}));
    return cases;
}

void PrintTo(const FaultCase& row, std::ostream* out) {
    *out << row.name;
}

std::string caseName(const testing::TestParamInfo<FaultCase>& info) {
    return info.param.name;
}

// Sets up the settings file as the change finds it and makes the change through `calls`.
class ReplaceFixture {
public:
    explicit ReplaceFixture(const Change& change) : change_(change), path_(dir_.file("Quarven.ini")) {
        if (change.before)
            writeFile(path_, change.before);
    }
    void replace(WindowsCalls& calls) { replaceWholeFile(path_, change_.after, readWholeFile(path_), calls); }
    const std::string& path() const { return path_; }
    std::string content() const { return readFile(path_); }
    std::string listing() const { return dir_.listing(); }

private:
    TemporaryDirectory dir_;
    Change change_;
    std::string path_;
};

class WindowsReplaceRefused : public testing::TestWithParam<FaultCase> {};

TEST_P(WindowsReplaceRefused, LeavesTheOldBytesAndNothingElse) {
    const FaultCase& row = GetParam();
    ReplaceFixture file(row.change);
    FaultyCalls calls(row.faults, row.change.inPlace);

    try {
        file.replace(calls);
        ADD_FAILURE() << "the change was not refused";
    } catch (const WriteError& error) {
        EXPECT_EQ(std::string(error.what()), "Unable to write to " + file.path());
        EXPECT_EQ(error.osError(), static_cast<int>(row.faults.front().error));
    }
    EXPECT_TRUE(calls.allFired()) << "a fault of this row was never reached";
    EXPECT_EQ(file.content(), row.change.before ? row.change.before : "<missing>");
    EXPECT_EQ(file.listing(), row.change.before ? "Quarven.ini " : "");
}

INSTANTIATE_TEST_SUITE_P(EachStep, WindowsReplaceRefused, testing::ValuesIn(refusals()), caseName);

// The failures that let the change through all the same, each with its reason.
struct ChangeGoesThrough {
    FaultCase row;
    const char* reason;
    bool backupLeft; // else nothing stays beside Quarven.ini
};

std::vector<ChangeGoesThrough> changesThatGoThrough() {
    std::vector<ChangeGoesThrough> cases;
    for (const Change& change : {writeKey, eraseSection}) {
        cases.push_back({faultCase(change, "set_attributes", {{Call::SetAttributes, ERROR_ACCESS_DENIED}}),
                         "the content is what matters; ReplaceFileW merges the attributes where it can",
                         false});
        cases.push_back({faultCase(change, "replace_unable_to_move_replacement_2_and_no_way_back",
                                   {{Call::Replace, ERROR_UNABLE_TO_MOVE_REPLACEMENT_2},
                                    {Call::Move, ERROR_ACCESS_DENIED}}),
                         "the old file cannot return to the target's name, so the new one, whole, takes it",
                         false});
        cases.push_back({faultCase(change, "delete_backup", {{Call::Remove, ERROR_ACCESS_DENIED}}),
                         "the change is made; the backup's name is never read as the settings file", true});
    }
    return cases;
}

void PrintTo(const ChangeGoesThrough& row, std::ostream* out) {
    *out << row.row.name;
}

class WindowsReplaceGoesThrough : public testing::TestWithParam<ChangeGoesThrough> {};

TEST_P(WindowsReplaceGoesThrough, LeavesTheNewBytes) {
    const ChangeGoesThrough& row = GetParam();
    SCOPED_TRACE(row.reason);
    ReplaceFixture file(row.row.change);
    FaultyCalls calls(row.row.faults, row.row.change.inPlace);

    EXPECT_NO_THROW(file.replace(calls));
    EXPECT_TRUE(calls.allFired()) << "a fault of this row was never reached";
    EXPECT_EQ(file.content(), row.row.change.after);
    const std::string listing = file.listing();
    if (row.backupLeft) { // ".Quarven.ini.<six letters>.bak"
        EXPECT_EQ(listing.size(), std::string(".Quarven.ini.abcdef.bak Quarven.ini ").size()) << listing;
        EXPECT_EQ(listing.rfind(".Quarven.ini.", 0), 0u) << listing;
        EXPECT_NE(listing.find(".bak Quarven.ini "), std::string::npos) << listing;
    } else {
        EXPECT_EQ(listing, "Quarven.ini ");
    }
}

INSTANTIATE_TEST_SUITE_P(EachStep, WindowsReplaceGoesThrough, testing::ValuesIn(changesThatGoThrough()),
                         [](const testing::TestParamInfo<ChangeGoesThrough>& info) {
                             return info.param.row.name;
                         });

// Short writes are carried on from where they stopped, into the temporary and in place alike.
class ChoppyCalls : public WindowsCalls {
public:
    explicit ChoppyCalls(bool temporaryRefused) : temporaryRefused_(temporaryRefused) {}
    HANDLE createNew(const wchar_t* path) override {
        if (!temporaryRefused_)
            return WindowsCalls::createNew(path);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    BOOL write(HANDLE file, std::uint64_t offset, const void* data, DWORD size, DWORD* written) override {
        return WindowsCalls::write(file, offset, data, size < 7 ? size : 7, written);
    }

private:
    bool temporaryRefused_;
};

TEST(WindowsReplace, CarriesOnAfterShortWrites) {
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "by replace");
        TemporaryDirectory dir;
        const std::string path = dir.file("Quarven.ini");
        writeFile(path, "[Main]\r\na=1\r\n");
        std::string bytes;
        for (int i = 0; i < 1000; ++i)
            bytes += static_cast<char>(i * 7);
        ChoppyCalls calls(inPlace);
        replaceWholeFile(path, bytes, readWholeFile(path), calls);
        EXPECT_EQ(readFile(path), bytes);
        EXPECT_EQ(dir.listing(), "Quarven.ini ");
    }
}

// The in-place road, when it works, gives what the replace gives, longer and shorter content alike, and
// keeps the file itself.
TEST(WindowsReplace, InPlaceWhenTheDirectoryRefusesTheTemporary) {
    TemporaryDirectory dir;
    const std::string path = dir.file("Quarven.ini");
    writeFile(path, writeKey.before);
    const auto fileIndex = [&] {
        const HANDLE file =
            CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, 0, nullptr);
        BY_HANDLE_FILE_INFORMATION information{};
        EXPECT_TRUE(GetFileInformationByHandle(file, &information));
        CloseHandle(file);
        return (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    };
    const std::uint64_t before = fileIndex();
    FaultyCalls calls({}, /*temporaryRefused=*/true);

    replaceWholeFile(path, writeKey.after, readWholeFile(path), calls);
    EXPECT_EQ(readFile(path), writeKey.after);
    replaceWholeFile(path, "[M]\r\n", readWholeFile(path), calls);
    EXPECT_EQ(readFile(path), "[M]\r\n");
    EXPECT_EQ(fileIndex(), before);
    EXPECT_EQ(dir.listing(), "Quarven.ini ");
}

} // namespace
