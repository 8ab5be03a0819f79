// Another program changes the settings file between our read and our replace: the replace finds out
// before or just after it would overwrite that change, leaves that program's bytes under the name and no
// file of its own, and says so with FileChanged, so that the change can start again from a fresh read.
// Where that program's save cannot get its name back, both are kept and the change is refused.

#include "settings/FileSystem.h"
#include "settings/IniFile.h"
#include "settings/PortSelection.h"
#include "settings/WriteError.h"
#include "settings/win32/WindowsCalls.h"
#include "settings/win32/WindowsCalls.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace settings;

enum class Moment { CreateTemporary, FlushTemporary, OpenInPlace, BeforeTheReplace, BetweenTheRenames };

// How ReplaceFileW behaves: as the system's, or failing with 1177 once it has moved the old file to the
// backup name.
enum class Replace { Works, Fails1177 };

// Lets the other program act once, at the chosen call, before the call itself is made. With `backupHeld`,
// another program holds whatever lies under the backup name, so that it can be neither moved nor copied.
class MeddlingCalls : public WindowsCalls {
public:
    MeddlingCalls(Moment moment, std::function<void()> meddle, bool temporaryRefused,
                  Replace replaceBehaviour = Replace::Works, bool backupHeld = false)
        : moment_(moment), meddle_(std::move(meddle)), temporaryRefused_(temporaryRefused),
          replace_(replaceBehaviour), backupHeld_(backupHeld) {}

    HANDLE createNew(const wchar_t* path) override {
        at(Moment::CreateTemporary);
        if (!temporaryRefused_)
            return WindowsCalls::createNew(path);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    BOOL flush(HANDLE file) override {
        at(Moment::FlushTemporary);
        return WindowsCalls::flush(file);
    }
    HANDLE openForWriting(const wchar_t* path) override {
        at(Moment::OpenInPlace);
        return WindowsCalls::openForWriting(path);
    }
    // A ReplaceFileW that renames twice, as Wine's does: the old file to the backup name, then the new one
    // to the target's, which fails here with 1177 because the other program's file took the name between.
    BOOL replace(const wchar_t* target, const wchar_t* replacement, const wchar_t* backup) override {
        at(Moment::BeforeTheReplace);
        if (replace_ == Replace::Fails1177) {
            EXPECT_TRUE(MoveFileExW(target, backup, 0));
            SetLastError(ERROR_UNABLE_TO_MOVE_REPLACEMENT_2);
            return FALSE;
        }
        if (moment_ != Moment::BetweenTheRenames)
            return WindowsCalls::replace(target, replacement, backup);
        if (!MoveFileExW(target, backup, MOVEFILE_REPLACE_EXISTING))
            return FALSE;
        at(Moment::BetweenTheRenames);
        if (MoveFileExW(replacement, target, 0))
            return TRUE;
        SetLastError(ERROR_UNABLE_TO_MOVE_REPLACEMENT_2);
        return FALSE;
    }
    BOOL move(const wchar_t* from, const wchar_t* to, DWORD flags) override {
        return !held(from) && WindowsCalls::move(from, to, flags);
    }
    BOOL copy(const wchar_t* from, const wchar_t* to) override {
        return !held(from) && WindowsCalls::copy(from, to);
    }
    void pause(DWORD) override {}
    bool meddled() const { return !meddle_; }

private:
    bool held(const std::wstring& name) {
        if (!backupHeld_ || name.size() < 4 || name.substr(name.size() - 4) != L".bak")
            return false;
        SetLastError(ERROR_SHARING_VIOLATION);
        return true;
    }
    void at(Moment moment) {
        if (moment == moment_ && meddle_)
            std::exchange(meddle_, nullptr)();
    }

    Moment moment_;
    std::function<void()> meddle_;
    bool temporaryRefused_;
    Replace replace_;
    bool backupHeld_;
};

const std::string before = "[Main]\r\nkeep=me\r\n";
const std::string ours = "[Devices]\r\nDevice1=COM1\r\n";
const std::string theirs = "[Main]\r\nkeep=me\r\n[Other]\r\ntheirs=1\r\n";

enum class Action { RewriteInPlace, ReplaceAtomically, Delete, Create };

void act(Action action, const TemporaryDirectory& dir) {
    const std::string path = dir.file("Quarven.ini");
    switch (action) {
    case Action::RewriteInPlace:
    case Action::Create:
        writeFile(path, theirs);
        break;
    case Action::ReplaceAtomically:
        writeFile(dir.file("theirs.tmp"), theirs);
        ASSERT_TRUE(MoveFileExA(dir.file("theirs.tmp").c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
        break;
    case Action::Delete:
        ASSERT_TRUE(DeleteFileA(path.c_str()));
        break;
    }
}

struct Meddling {
    const char* name;
    bool fileBefore;
    bool inPlace; // the directory refuses the temporary
    Moment moment;
    Action action;
    Replace replace = Replace::Works;
    bool backupHeld = false;
    // The other program's save cannot get its name back: ours holds the name, theirs stays beside it, and
    // the change is refused. Otherwise theirs holds the name alone, and the change can be made again.
    bool keptBeside = false;
};

void PrintTo(const Meddling& row, std::ostream* out) {
    *out << row.name;
}

class WindowsChangedMeanwhile : public testing::TestWithParam<Meddling> {};

TEST_P(WindowsChangedMeanwhile, LeavesTheOtherProgramsSaveAndSaysSo) {
    const Meddling& row = GetParam();
    TemporaryDirectory dir;
    const std::string path = dir.file("Quarven.ini");
    if (row.fileBefore)
        writeFile(path, before);
    const FileBytes read = readWholeFile(path);
    MeddlingCalls calls(
        row.moment, [&] { act(row.action, dir); }, row.inPlace, row.replace, row.backupHeld);

    try {
        replaceWholeFile(path, ours, read, calls);
        ADD_FAILURE() << "the change went through";
    } catch (const FileChanged& error) {
        EXPECT_FALSE(row.keptBeside) << "taken for a change that can be made again";
        EXPECT_EQ(std::string(error.what()), "Unable to write to " + path);
    } catch (const WriteError& error) {
        EXPECT_TRUE(row.keptBeside) << "refused for good";
        EXPECT_EQ(std::string(error.what()), "Unable to write to " + path);
    }
    EXPECT_TRUE(calls.meddled());
    if (row.keptBeside) {
        EXPECT_EQ(readFile(path), ours);
        const std::string listing = dir.listing(); // ".Quarven.ini.<six letters>.bak Quarven.ini "
        ASSERT_EQ(listing.size(), std::string(".Quarven.ini.abcdef.bak Quarven.ini ").size()) << listing;
        EXPECT_EQ(readFile(dir.file(listing.substr(0, listing.find(' ')))), theirs);
        return;
    }
    const bool deleted = row.action == Action::Delete;
    EXPECT_EQ(readFile(path), deleted ? "<missing>" : theirs);
    EXPECT_EQ(dir.listing(), deleted ? "" : "Quarven.ini ");
}

INSTANTIATE_TEST_SUITE_P(
    Changes, WindowsChangedMeanwhile,
    testing::Values(
        Meddling{"rewritten_in_place", true, false, Moment::FlushTemporary, Action::RewriteInPlace},
        Meddling{"replaced_atomically", true, false, Moment::FlushTemporary, Action::ReplaceAtomically},
        Meddling{"deleted", true, false, Moment::FlushTemporary, Action::Delete},
        // Caught by the move itself, which replaces no file.
        Meddling{"created", false, false, Moment::FlushTemporary, Action::Create},
        Meddling{"created_while_the_old_file_was_out_of_the_way", true, false, Moment::BetweenTheRenames,
                 Action::Create},
        // In place: before the previous content is read back for safety, and after.
        Meddling{"in_place_rewritten_before_reading", true, true, Moment::CreateTemporary,
                 Action::RewriteInPlace},
        Meddling{"in_place_replaced_before_opening", true, true, Moment::OpenInPlace,
                 Action::ReplaceAtomically},
        // After the last look, just before ReplaceFileW: the backup is that program's save, not the version
        // read, and goes back under the name. Their own rename-over save must not fail on a handle of ours.
        Meddling{"rewritten_just_before_the_replace", true, false, Moment::BeforeTheReplace,
                 Action::RewriteInPlace},
        Meddling{"replaced_just_before_the_replace", true, false, Moment::BeforeTheReplace,
                 Action::ReplaceAtomically},
        Meddling{"deleted_just_before_the_replace", true, false, Moment::BeforeTheReplace, Action::Delete},
        Meddling{"rewritten_just_before_a_replace_that_fails_with_1177", true, false,
                 Moment::BeforeTheReplace, Action::RewriteInPlace, Replace::Fails1177},
        Meddling{"rewritten_just_before_the_replace_and_no_way_back", true, false, Moment::BeforeTheReplace,
                 Action::RewriteInPlace, Replace::Works, true, true},
        Meddling{"rewritten_just_before_a_1177_and_no_way_back", true, false, Moment::BeforeTheReplace,
                 Action::RewriteInPlace, Replace::Fails1177, true, true}),
    [](const testing::TestParamInfo<Meddling>& info) { return info.param.name; });

// The stamp tells the versions apart that the check relies on, and a file read twice unchanged has one.
TEST(WindowsFileStamp, SameFileSameStampChangedFileAnother) {
    TemporaryDirectory dir;
    const std::string path = dir.file("Quarven.ini");
    writeFile(path, before);
    const FileStamp first = readWholeFile(path).stamp;
    EXPECT_EQ(readWholeFile(path).stamp, first);
    EXPECT_EQ(first.size, before.size());
    EXPECT_NE(first.file, 0u);

    writeFile(path, theirs); // in place: the same file, another size
    const FileStamp rewritten = readWholeFile(path).stamp;
    EXPECT_EQ(rewritten.file, first.file);
    EXPECT_NE(rewritten, first);

    act(Action::ReplaceAtomically, dir); // same bytes, another file
    const FileStamp replaced = readWholeFile(path).stamp;
    EXPECT_NE(replaced.file, rewritten.file);
    EXPECT_EQ(replaced.size, rewritten.size);
    EXPECT_EQ(readWholeFile(dir.file("missing.ini")).stamp, FileStamp{});
}

// A program that saves the file just before each of our replaces, `times` times: the attempts after each
// change follow a growing pause (counted, not slept), three attempts in all, then the change is refused.
class BusyWriter : public WindowsCalls {
public:
    BusyWriter(std::string path, int times) : path_(std::move(path)), times_(times) {}
    BOOL replace(const wchar_t* target, const wchar_t* replacement, const wchar_t* backup) override {
        if (saves < times_) {
            ++saves;
            lastSave = theirs + "; save " + std::string(static_cast<std::size_t>(saves), '+') + "\r\n";
            writeFile(path_, lastSave);
        }
        return WindowsCalls::replace(target, replacement, backup);
    }
    void pause(DWORD milliseconds) override { pauses.push_back(milliseconds); }

    int saves = 0;
    std::string lastSave;
    std::vector<DWORD> pauses;

private:
    std::string path_;
    int times_;
};

TEST(WindowsChangedMeanwhile, AttemptsAfterAChangeFollowAGrowingPause) {
    for (const int times : {2, 3}) {
        SCOPED_TRACE(std::to_string(times) + " saves of the other program");
        TemporaryDirectory dir;
        TIniFile iniFile(dir.file("Quarven.ini"));
        writeFile(iniFile.path(), before);
        BusyWriter writer(iniFile.path(), times);
        const WindowsCallsInUse inUse(writer);

        const TPortSelection com1{{true, false, false, false}};
        if (times < 3) {
            EXPECT_NO_THROW(WritePortSelection(iniFile, com1));
            EXPECT_EQ(readFile(iniFile.path()), writer.lastSave + ours);
        } else {
            EXPECT_THROW(WritePortSelection(iniFile, com1), FileChanged);
            EXPECT_EQ(readFile(iniFile.path()), writer.lastSave);
        }
        EXPECT_EQ(writer.saves, times);
        EXPECT_EQ(writer.pauses, (std::vector<DWORD>{50, 200}));
        EXPECT_EQ(dir.listing(), "Quarven.ini ");
    }
}

} // namespace
