// Each system call of a replace on Windows made to fail in turn, ReplaceFileW with the state each of its
// documented errors leaves on disk: the target keeps its old bytes or gets the new ones, never goes
// missing, no temporary or backup stays behind, and a refusal names the settings file. A failure that
// another program's handle may cause is tried again; the pauses are counted, not slept.

#include "settings/IniFile.h"
#include "settings/PortSelection.h"
#include "settings/WriteError.h"
#include "settings/win32/WindowsCalls.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <numeric>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace settings;

enum class Call {
    OpenForReading,
    Read,
    CreateNew,
    OpenForWriting,
    Write,
    SetLength,
    Flush,
    Close,
    SetAttributes,
    Replace,
    Move,
    Remove,
    Copy,
    FreeSpace
};

constexpr int everyCall = 0;

struct Fault {
    Call call;
    DWORD error;
    int nth = 1;                       // which call of that kind fails, or everyCall
    const wchar_t* onlyFrom = nullptr; // counts only the calls on a file whose name ends so
};

// Fails the chosen calls with the chosen errors; every other call goes to the system. A failing
// ReplaceFileW first does to the files what that error is documented to leave, given a backup name.
class FaultyCalls : public WindowsCalls {
public:
    FaultyCalls(std::vector<Fault> faults, bool temporaryRefused)
        : faults_(std::move(faults)), fired_(faults_.size(), false), temporaryRefused_(temporaryRefused) {}

    HANDLE openForReading(const wchar_t* path) override {
        return fails(Call::OpenForReading, path) ? INVALID_HANDLE_VALUE : WindowsCalls::openForReading(path);
    }
    BOOL read(HANDLE file, void* into, DWORD size, DWORD* got) override {
        return fails(Call::Read) ? FALSE : WindowsCalls::read(file, into, size, got);
    }
    HANDLE createNew(const wchar_t* path) override {
        if (temporaryRefused_) { // a directory that lets us write the file but create nothing beside it
            SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
        return fails(Call::CreateNew, path) ? INVALID_HANDLE_VALUE : WindowsCalls::createNew(path);
    }
    HANDLE openForWriting(const wchar_t* path) override {
        return fails(Call::OpenForWriting, path) ? INVALID_HANDLE_VALUE : WindowsCalls::openForWriting(path);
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
        return fails(Call::SetAttributes, path) ? FALSE : WindowsCalls::setAttributes(path, attributes);
    }
    BOOL replace(const wchar_t* target, const wchar_t* replacement, const wchar_t* backup) override {
        if (!fails(Call::Replace, target))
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
        return fails(Call::Move, from) ? FALSE : WindowsCalls::move(from, to, flags);
    }
    BOOL remove(const wchar_t* path) override {
        return fails(Call::Remove, path) ? FALSE : WindowsCalls::remove(path);
    }
    BOOL copy(const wchar_t* from, const wchar_t* to) override {
        return fails(Call::Copy, from) ? FALSE : WindowsCalls::copy(from, to);
    }
    // A fault here reports a volume with no room left.
    BOOL freeSpace(const wchar_t* directory, std::uint64_t* bytes) override {
        if (!fails(Call::FreeSpace, directory))
            return WindowsCalls::freeSpace(directory, bytes);
        *bytes = 0;
        return TRUE;
    }
    void pause(DWORD milliseconds) override { pauses_.push_back(milliseconds); }

    bool allFired() const { return std::find(fired_.begin(), fired_.end(), false) == fired_.end(); }
    const std::vector<DWORD>& pauses() const { return pauses_; }

private:
    bool fails(Call call, const std::wstring& path = {}) {
        const auto endsWith = [&](const wchar_t* ending) {
            const std::wstring tail(ending);
            return path.size() >= tail.size() &&
                   path.compare(path.size() - tail.size(), tail.size(), tail) == 0;
        };
        ++counts_[call];
        for (std::size_t i = 0; i < faults_.size(); ++i) {
            const Fault& fault = faults_[i];
            if (fault.call != call || (fault.onlyFrom && !endsWith(fault.onlyFrom)))
                continue;
            const int count = fault.onlyFrom ? ++countsFrom_[i] : counts_[call];
            if (fault.nth == everyCall || fault.nth == count) {
                fired_[i] = true;
                SetLastError(fault.error);
                return true;
            }
        }
        return false;
    }

    std::vector<Fault> faults_;
    std::vector<bool> fired_;
    bool temporaryRefused_;
    std::map<Call, int> counts_;
    std::map<std::size_t, int> countsFrom_;
    std::vector<DWORD> pauses_;
};

// What the settings file holds before a change and what the change gives it.
struct Change {
    const char* name;
    const char* before; // nullptr: no file yet
    const char* after;
    bool inPlace; // the directory refuses the temporary, so the file is rewritten where it is
};

const Change addSection{"add", "[Main]\r\nkeep=me\r\n", "[Main]\r\nkeep=me\r\n[Devices]\r\nDevice1=COM1\r\n",
                        false};
const Change eraseSection{"erase", "[Main]\r\nkeep=me\r\n[Devices]\r\nDevice1=COM1\r\n",
                          "[Main]\r\nkeep=me\r\n", false};
const Change newFile{"new_file", nullptr, "[Devices]\r\nDevice1=COM1\r\n", false};
const Change addInPlace{"in_place_add", addSection.before, addSection.after, true};
const Change eraseInPlace{"in_place_erase", eraseSection.before, eraseSection.after, true};

struct FaultCase {
    std::string name;
    Change change;
    std::vector<Fault> faults;
    // Nothing changed and the old file is back under its name: FileChanged, so that the change is made
    // again from a fresh read, rather than a refusal for good.
    bool madeAgain = false;
};

FaultCase faultCase(const Change& change, const char* what, std::vector<Fault> faults, bool madeAgain = false) {
    return {std::string(change.name) + "_" + what, change, std::move(faults), madeAgain};
}

// Every failure that refuses the change. The error code the refusal carries is the first fault's.
std::vector<FaultCase> refusals() {
    std::vector<FaultCase> cases;
    for (const Change& change : {addSection, eraseSection}) {
        const auto add = [&](const char* what, std::vector<Fault> faults, bool madeAgain = false) {
            cases.push_back(faultCase(change, what, std::move(faults), madeAgain));
        };
        add("create_temporary_disk_full", {{Call::CreateNew, ERROR_DISK_FULL}});
        add("create_temporary_too_many_files", {{Call::CreateNew, ERROR_TOO_MANY_OPEN_FILES}});
        add("write_disk_full", {{Call::Write, ERROR_DISK_FULL}});
        add("write_io_error", {{Call::Write, ERROR_IO_DEVICE}});
        add("flush", {{Call::Flush, ERROR_IO_DEVICE}});
        add("close", {{Call::Close, ERROR_IO_DEVICE}});
        // Another program holds the file throughout, shared for reading only: neither the replace nor the
        // in-place road can go through.
        add("held_throughout", {{Call::Replace, ERROR_SHARING_VIOLATION, everyCall},
                                {Call::OpenForWriting, ERROR_SHARING_VIOLATION, everyCall}});
        add("replace_refused_for_another_reason", {{Call::Replace, ERROR_INVALID_PARAMETER}});
        // The old file is at the backup name and cannot go straight back: once it is back, the change is
        // made again from a fresh read, ...
        add("replace_unable_to_move_replacement_2_move_back_held_twice",
            {{Call::Replace, ERROR_UNABLE_TO_MOVE_REPLACEMENT_2},
             {Call::Move, ERROR_SHARING_VIOLATION, 1},
             {Call::Move, ERROR_SHARING_VIOLATION, 2}},
            true);
        // ... and copied back where it cannot be moved at all.
        add("replace_unable_to_move_replacement_2_no_move_back",
            {{Call::Replace, ERROR_UNABLE_TO_MOVE_REPLACEMENT_2},
             {Call::Move, ERROR_SHARING_VIOLATION, everyCall, L".bak"}},
            true);
    }
    const auto addNew = [&](const char* what, std::vector<Fault> faults) {
        cases.push_back(faultCase(newFile, what, std::move(faults)));
    };
    addNew("create_temporary_disk_full", {{Call::CreateNew, ERROR_DISK_FULL}});
    addNew("create_temporary_access_denied", {{Call::CreateNew, ERROR_ACCESS_DENIED}});
    addNew("write_disk_full", {{Call::Write, ERROR_DISK_FULL}});
    addNew("flush", {{Call::Flush, ERROR_IO_DEVICE}});
    addNew("close", {{Call::Close, ERROR_IO_DEVICE}});
    addNew("move_access_denied", {{Call::Move, ERROR_ACCESS_DENIED, everyCall}});
    addNew("move_sharing_violation", {{Call::Move, ERROR_SHARING_VIOLATION, everyCall}});
    for (const Change& change : {addInPlace, eraseInPlace}) {
        const auto add = [&](const char* what, std::vector<Fault> faults) {
            cases.push_back(faultCase(change, what, std::move(faults)));
        };
        add("open", {{Call::OpenForWriting, ERROR_SHARING_VIOLATION, everyCall}});
        add("no_room", {{Call::FreeSpace, ERROR_DISK_FULL}});
        // After the first byte went in, each of these has the previous content written back.
        add("write_io_error", {{Call::Write, ERROR_IO_DEVICE}});
        add("flush", {{Call::Flush, ERROR_IO_DEVICE}});
    }
    // Longer content: the new length is reserved before anything is written, and set again after.
    cases.push_back(faultCase(addInPlace, "reserve_disk_full", {{Call::SetLength, ERROR_DISK_FULL}}));
    cases.push_back(faultCase(addInPlace, "set_length_after_write", {{Call::SetLength, ERROR_IO_DEVICE, 2}}));
    // Shorter content: the length is set once, after the write.
    cases.push_back(faultCase(eraseInPlace, "truncate", {{Call::SetLength, ERROR_IO_DEVICE}}));
    // The write-back fails too: the old length is set all the same, so the reserved growth goes.
    cases.push_back(faultCase(addInPlace, "write_and_write_back",
                              {{Call::Write, ERROR_IO_DEVICE, 1}, {Call::Write, ERROR_IO_DEVICE, 2}}));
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
        EXPECT_EQ(dynamic_cast<const FileChanged*>(&error) != nullptr, row.madeAgain)
            << (row.madeAgain ? "refused for good" : "taken for a change that can be made again");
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
    for (const Change& change : {addSection, eraseSection}) {
        const auto add = [&](const char* what, std::vector<Fault> faults, const char* reason,
                             bool backupLeft = false) {
            cases.push_back({faultCase(change, what, std::move(faults)), reason, backupLeft});
        };
        add("replace_unable_to_move_replacement_2_moved_straight_back",
            {{Call::Replace, ERROR_UNABLE_TO_MOVE_REPLACEMENT_2}},
            "the old file is back as it was, as after 1176: the replace is tried again");
        add("replace_unable_to_move_replacement_2_throughout",
            {{Call::Replace, ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, everyCall}},
            "each time the old file is back as it was: in place once the retries are used up");
        add("set_attributes", {{Call::SetAttributes, ERROR_ACCESS_DENIED}},
            "the content is what matters; ReplaceFileW merges the attributes where it can");
        add("replace_unable_to_move_replacement_2_and_no_way_back",
            {{Call::Replace, ERROR_UNABLE_TO_MOVE_REPLACEMENT_2},
             {Call::Move, ERROR_SHARING_VIOLATION, everyCall, L".bak"},
             {Call::Copy, ERROR_SHARING_VIOLATION, everyCall}},
            "the old file cannot return to the target's name, so the new one, whole, takes it");
        for (const DWORD error : {ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION, ERROR_ACCESS_DENIED,
                                  ERROR_UNABLE_TO_REMOVE_REPLACED, ERROR_UNABLE_TO_MOVE_REPLACEMENT}) {
            const std::string code = std::to_string(error);
            add(("replace_refused_twice_" + code).c_str(),
                {{Call::Replace, error, 1}, {Call::Replace, error, 2}},
                "another program let go of the file: tried again");
            add(("replace_refused_throughout_" + code).c_str(), {{Call::Replace, error, everyCall}},
                "the file is still the version read and can be written where it stands");
        }
        add("delete_backup_refused_twice",
            {{Call::Remove, ERROR_SHARING_VIOLATION, 1}, {Call::Remove, ERROR_ACCESS_DENIED, 2}},
            "a scanner holds the backup for a moment: tried again");
        add("delete_backup_refused_throughout", {{Call::Remove, ERROR_SHARING_VIOLATION, everyCall}},
            "the change is made; the backup's name is never read as the settings file", true);
    }
    const auto addNew = [&](const char* what, std::vector<Fault> faults) {
        cases.push_back({faultCase(newFile, what, std::move(faults)), "tried again", false});
    };
    addNew("move_refused_twice",
           {{Call::Move, ERROR_SHARING_VIOLATION, 1}, {Call::Move, ERROR_SHARING_VIOLATION, 2}});
    addNew("create_temporary_refused_twice",
           {{Call::CreateNew, ERROR_SHARING_VIOLATION, 1}, {Call::CreateNew, ERROR_SHARING_VIOLATION, 2}});
    cases.push_back({faultCase(addInPlace, "open_refused_twice",
                               {{Call::OpenForWriting, ERROR_SHARING_VIOLATION, 1},
                                {Call::OpenForWriting, ERROR_LOCK_VIOLATION, 2}}),
                     "tried again", false});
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

// A step another program's handle may refuse is made again after a growing pause, for about two seconds;
// access denied on a read-only file is not: no other program is in the way.
TEST(WindowsReplace, TriesAgainForAboutTwoSecondsWithAGrowingPause) {
    ReplaceFixture held(newFile);
    FaultyCalls calls({{Call::Move, ERROR_SHARING_VIOLATION, everyCall}}, false);
    EXPECT_THROW(held.replace(calls), WriteError);
    const std::vector<DWORD>& pauses = calls.pauses();
    ASSERT_FALSE(pauses.empty());
    EXPECT_EQ(pauses.front(), 10u);
    EXPECT_TRUE(std::is_sorted(pauses.begin(), pauses.end()));
    EXPECT_LE(pauses.back(), 250u);
    const DWORD total = std::accumulate(pauses.begin(), pauses.end(), DWORD{0});
    EXPECT_GE(total, 2000u);
    EXPECT_LE(total, 2300u);

    // Made read-only by another program after our look; ReplaceFileW refuses it.
    class ReadOnlyByNow : public FaultyCalls {
    public:
        ReadOnlyByNow() : FaultyCalls({}, false) {}
        BOOL replace(const wchar_t* target, const wchar_t*, const wchar_t*) override {
            SetFileAttributesW(target, FILE_ATTRIBUTE_READONLY);
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
    };
    ReplaceFixture readOnly(addSection);
    ReadOnlyByNow readOnlyCalls;
    try {
        readOnly.replace(readOnlyCalls);
        ADD_FAILURE() << "the change was not refused";
    } catch (const WriteError& error) {
        EXPECT_EQ(error.osError(), ERROR_ACCESS_DENIED);
    }
    EXPECT_TRUE(readOnlyCalls.pauses().empty());
    EXPECT_EQ(readOnly.content(), addSection.before);
    EXPECT_EQ(readOnly.listing(), "Quarven.ini ");
    SetFileAttributesA(readOnly.path().c_str(), FILE_ATTRIBUTE_NORMAL);
}

// After 1177, where neither the old file nor the new one can take the name, the old file lies under the
// backup name alone.
void strandBackup(ReplaceFixture& file) {
    FaultyCalls calls({{Call::Replace, ERROR_UNABLE_TO_MOVE_REPLACEMENT_2},
                       {Call::Move, ERROR_SHARING_VIOLATION, everyCall},
                       {Call::Copy, ERROR_SHARING_VIOLATION, everyCall}},
                      false);
    EXPECT_THROW(file.replace(calls), WriteError);
    ASSERT_TRUE(calls.allFired());
    ASSERT_EQ(file.content(), "<missing>") << "the row no longer strands the backup";
}

// The next save must put a stranded backup back and build on it, not create the file from nothing.
TEST(WindowsReplace, PutsAStrandedBackupBackBeforeTheNextSave) {
    ReplaceFixture file(addSection);
    // Spelled otherwise on disk, as a file a FAT stick or another program wrote: the name the program
    // gives is the same file, whatever the file system calls it. (Windows gives the file's own spelling
    // for the file links lead to; Wine gives the name asked for, so here both spellings agree.)
    const std::string onDisk = file.path().substr(0, file.path().size() - 11) + "quarven.INI";
    ASSERT_TRUE(MoveFileA(file.path().c_str(), onDisk.c_str()));
    ASSERT_NO_FATAL_FAILURE(strandBackup(file));

    TIniFile iniFile(file.path());
    WritePortSelection(iniFile, TPortSelection{{false, false, true, false}});
    EXPECT_EQ(file.content(), "[Main]\r\nkeep=me\r\n[Devices]\r\nDevice3=COM3\r\n");
    std::string listing = file.listing();
    std::transform(listing.begin(), listing.end(), listing.begin(), [](char c) { return std::tolower(c); });
    EXPECT_EQ(listing, "quarven.ini ");
}

// Where another program has created the file since, the save builds on that file, and the stranded backup,
// which may hold settings no other file has, stays beside it.
TEST(WindowsReplace, LeavesAStrandedBackupBesideAFileAnotherProgramCreated) {
    ReplaceFixture file(addSection);
    ASSERT_NO_FATAL_FAILURE(strandBackup(file));
    writeFile(file.path(), "[Other]\r\nx=1\r\n");

    TIniFile iniFile(file.path());
    WritePortSelection(iniFile, TPortSelection{{false, false, true, false}});
    EXPECT_EQ(file.content(), "[Other]\r\nx=1\r\n[Devices]\r\nDevice3=COM3\r\n");
    const std::string listing = file.listing();
    const std::string backup = listing.substr(0, listing.find(' '));
    EXPECT_EQ(listing, backup + " Quarven.ini ");
    const std::string folder = file.path().substr(0, file.path().size() - 11);
    EXPECT_EQ(readFile(folder + backup), addSection.before) << listing;
}

// A copy back sits in the cache until it is flushed: where the flush fails, the backup stays beside it,
// as the one copy of the old content surely on disk.
TEST(WindowsReplace, KeepsTheBackupWhereTheCopyBackCannotBeFlushed) {
    ReplaceFixture file(addSection);
    FaultyCalls calls({{Call::Replace, ERROR_UNABLE_TO_MOVE_REPLACEMENT_2},
                       {Call::Move, ERROR_SHARING_VIOLATION, everyCall, L".bak"},
                       {Call::Flush, ERROR_IO_DEVICE, 2}}, // the first is the temporary's
                      false);
    EXPECT_THROW(file.replace(calls), WriteError);
    EXPECT_TRUE(calls.allFired());
    EXPECT_EQ(file.content(), addSection.before);
    const std::string listing = file.listing();
    EXPECT_EQ(listing.rfind(".Quarven.ini.", 0), 0u) << listing;
    EXPECT_NE(listing.find(".bak Quarven.ini "), std::string::npos) << listing;
}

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
    writeFile(path, addSection.before);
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

    replaceWholeFile(path, addSection.after, readWholeFile(path), calls);
    EXPECT_EQ(readFile(path), addSection.after);
    replaceWholeFile(path, "[M]\r\n", readWholeFile(path), calls);
    EXPECT_EQ(readFile(path), "[M]\r\n");
    EXPECT_EQ(fileIndex(), before);
    EXPECT_EQ(dir.listing(), "Quarven.ini ");
}

// A read another program refuses for a moment (a handle that shares no reading, a locked byte range) is
// made again after the same growing pause as a step of a replace; one refused for another reason is not.
TEST(WindowsRead, TriesAgainWhileAnotherProgramHoldsOrLocksTheFile) {
    struct Row {
        const char* name;
        std::vector<Fault> faults;
        FileBytes::Status status;
        DWORD error;        // with Status::Unreadable
        std::size_t pauses; // how many, or aboutTwoSeconds of them
    };
    constexpr std::size_t aboutTwoSeconds = SIZE_MAX;
    const Row rows[] = {
        {"open refused twice",
         {{Call::OpenForReading, ERROR_SHARING_VIOLATION, 1}, {Call::OpenForReading, ERROR_LOCK_VIOLATION, 2}},
         FileBytes::Status::Read, 0, 2},
        {"read of a locked range refused twice",
         {{Call::Read, ERROR_LOCK_VIOLATION, 1}, {Call::Read, ERROR_LOCK_VIOLATION, 2}},
         FileBytes::Status::Read, 0, 2},
        {"held throughout", {{Call::OpenForReading, ERROR_SHARING_VIOLATION, everyCall}},
         FileBytes::Status::Unreadable, ERROR_SHARING_VIOLATION, aboutTwoSeconds},
        {"no permission", {{Call::OpenForReading, ERROR_ACCESS_DENIED}}, FileBytes::Status::Unreadable,
         ERROR_ACCESS_DENIED, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ReplaceFixture file(addSection);
        FaultyCalls calls(row.faults, false);
        const FileBytes read = readWholeFile(file.path(), calls);
        EXPECT_TRUE(calls.allFired());
        EXPECT_EQ(read.status, row.status);
        if (row.status == FileBytes::Status::Read) {
            EXPECT_EQ(read.bytes, addSection.before);
        } else {
            EXPECT_EQ(read.error, static_cast<int>(row.error));
            EXPECT_TRUE(read.bytes.empty());
        }
        const std::vector<DWORD>& pauses = calls.pauses();
        if (row.pauses != aboutTwoSeconds) {
            EXPECT_EQ(pauses.size(), row.pauses);
        } else {
            const DWORD total = std::accumulate(pauses.begin(), pauses.end(), DWORD{0});
            EXPECT_GE(total, 2000u);
            EXPECT_LE(total, 2300u);
        }
        if (!pauses.empty()) {
            EXPECT_EQ(pauses.front(), 10u);
        }
    }
}

// A whole OK: after a 1177 whose old file cannot go straight back, it is moved back after a retry, or
// copied back, and the change is made again from a fresh read, after a pause of its own, as after another
// program's save. It goes through.
TEST(WindowsReplace, MakesTheChangeAgainAfter1177OnceTheOldFileIsBack) {
    for (const bool copied : {false, true}) {
        SCOPED_TRACE(copied ? "copied back" : "moved back");
        ReplaceFixture file(addSection);
        std::vector<Fault> faults{{Call::Replace, ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, 1},
                                  {Call::Move, ERROR_SHARING_VIOLATION, copied ? everyCall : 1, L".bak"}};
        FaultyCalls calls(faults, false);
        const WindowsCallsInUse inUse(calls);

        TIniFile iniFile(file.path());
        EXPECT_NO_THROW(WritePortSelection(iniFile, TPortSelection{{true, false, false, false}}));
        EXPECT_TRUE(calls.allFired());
        EXPECT_EQ(file.content(), addSection.after);
        EXPECT_EQ(file.listing(), "Quarven.ini ");
        const std::vector<DWORD>& pauses = calls.pauses();
        EXPECT_EQ(std::count(pauses.begin(), pauses.end(), 50u), 1) << "the pause before attempt 2";
    }
}

} // namespace
