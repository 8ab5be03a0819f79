// Reads and saves while other programs have the settings file or its folder open, as on every Windows
// machine: one that holds the file (without sharing it, sharing reading only, or sharing reading and
// writing, for reading or for both), and an on-access scanner that opens each new or changed file in the
// folder. Each is a separate process (other_program.exe), so that the system's own sharing rules decide
// what it refuses us. It lets go only when the test says so, from inside the pauses of our retries, which
// are counted through the seam and never slept: what a test sees is the same on any machine, at any load.

#include "settings/FileSystem.h"
#include "settings/IniFile.h"
#include "settings/PortSelection.h"
#include "settings/WriteError.h"
#include "settings/win32/Utf16.h"
#include "settings/win32/WindowsCalls.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

namespace {

using namespace settings;

const std::string before = "[General]\r\nA=1\r\n[Devices]\r\nDevice1=COM1\r\nDevice3=COM3\r\n[Tail]\r\nB=2\r\n";
const TPortSelection com1And3{{true, false, true, false}};
const TPortSelection com2{{false, true, false, false}};
const std::string afterCom2 = "[General]\r\nA=1\r\n[Devices]\r\nDevice2=COM2\r\n[Tail]\r\nB=2\r\n";

// Long enough for any machine to do what the other program was asked; reached only where it is broken.
constexpr DWORD brokenAfter = 60000;

// other_program.exe running with the given arguments and events of its own; ended (if it still runs)
// when this goes.
class OtherProgram {
public:
    explicit OtherProgram(const std::wstring& arguments) {
        static int instances = 0;
        const std::wstring name = L"other-program-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                  std::to_wstring(++instances);
        ready_ = CreateEventW(nullptr, TRUE, FALSE, (name + L"-ready").c_str());
        release_ = CreateEventW(nullptr, FALSE, FALSE, (name + L"-release").c_str());
        holding_ = CreateEventW(nullptr, TRUE, FALSE, (name + L"-holding").c_str());
        released_ = CreateEventW(nullptr, FALSE, FALSE, (name + L"-released").c_str());
        std::wstring commandLine = L"\"" + utf16(OTHER_PROGRAM_EXE) + L"\" " + arguments + L" " + name;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &process_))
            ADD_FAILURE() << "other_program.exe did not start: error " << GetLastError();
        else
            CloseHandle(process_.hThread);
    }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;
    ~OtherProgram() {
        if (process_.hProcess) {
            TerminateProcess(process_.hProcess, 0);
            WaitForSingleObject(process_.hProcess, brokenAfter);
            CloseHandle(process_.hProcess);
        }
        for (const HANDLE event : {ready_, release_, holding_, released_})
            CloseHandle(event);
    }

    // Whether it has the file open, or watches the folder.
    bool ready() const { return waitFor(ready_); }
    // A holder lets go of the file and ends; gives its exit code once it has.
    DWORD releaseAndEnd() const {
        SetEvent(release_);
        DWORD code = STILL_ACTIVE;
        if (WaitForSingleObject(process_.hProcess, brokenAfter) == WAIT_OBJECT_0)
            GetExitCodeProcess(process_.hProcess, &code);
        return code;
    }
    // Whether a scanner holds a file, waited for.
    bool holding() const { return waitFor(holding_); }
    // A scanner lets go of the file it holds; gives whether it has.
    bool releaseScanned() const { return SetEvent(release_) && waitFor(released_); }

private:
    // Whether `event` is set before the program ends.
    bool waitFor(HANDLE event) const {
        const HANDLE either[] = {event, process_.hProcess};
        return process_.hProcess && WaitForMultipleObjects(2, either, FALSE, brokenAfter) == WAIT_OBJECT_0;
    }

    HANDLE ready_, release_, holding_, released_;
    PROCESS_INFORMATION process_{};
};

// The system's calls, with each pause before a retry counted and, in its place, `atPause` run: what the
// other program is told to do while we would wait.
class PausesCounted : public WindowsCalls {
public:
    explicit PausesCounted(std::function<void()> atPause = nullptr) : atPause_(std::move(atPause)) {}
    void pause(DWORD milliseconds) override {
        pauses.push_back(milliseconds);
        if (atPause_)
            atPause_();
    }
    std::vector<DWORD> pauses;

private:
    std::function<void()> atPause_;
};

// The pauses of each step that was tried again, summed: every retry starts at 10 ms.
std::vector<DWORD> retriedSteps(const std::vector<DWORD>& pauses) {
    std::vector<DWORD> steps;
    for (const DWORD pause : pauses) {
        if (pause == 10 || steps.empty())
            steps.push_back(0);
        steps.back() += pause;
    }
    return steps;
}

std::uint64_t fileIndex(const std::string& path) {
    return readWholeFile(path).stamp.file;
}

// Held without sharing, at start and at OK: the read waits for the file rather than take it for an empty
// one, so that the boxes show what it holds and OK keeps the other sections.
TEST(WindowsOtherPrograms, ReadsWaitWhileAProgramHoldsTheFileUnshared) {
    for (const bool atStart : {true, false}) {
        SCOPED_TRACE(atStart ? "held when the dialog opens" : "held at OK");
        TemporaryDirectory dir;
        TIniFile iniFile(dir.file("Quarven.ini"));
        writeFile(iniFile.path(), before);
        OtherProgram holder(L"hold \"" + utf16(iniFile.path()) + L"\" read none");
        ASSERT_TRUE(holder.ready());
        PausesCounted calls([&] { EXPECT_EQ(holder.releaseAndEnd(), 0u); });
        const WindowsCallsInUse inUse(calls);

        if (atStart) {
            EXPECT_EQ(ReadPortSelection(iniFile), com1And3);
        } else {
            EXPECT_NO_THROW(WritePortSelection(iniFile, com2));
            EXPECT_EQ(readFile(iniFile.path()), afterCom2);
        }
        EXPECT_EQ(calls.pauses, std::vector<DWORD>{10}) << "refused once, then read when it let go";
        EXPECT_EQ(dir.listing(), "Quarven.ini ");
    }
}

// Held without sharing all along: the start-up read gives up after about two seconds (no box checked), and
// OK is refused rather than write over what it cannot read.
TEST(WindowsOtherPrograms, ReadGivesUpAfterTheBudgetAndOkIsRefused) {
    TemporaryDirectory dir;
    TIniFile iniFile(dir.file("Quarven.ini"));
    writeFile(iniFile.path(), before);
    OtherProgram holder(L"hold \"" + utf16(iniFile.path()) + L"\" read none");
    ASSERT_TRUE(holder.ready());
    PausesCounted calls;
    const WindowsCallsInUse inUse(calls);

    EXPECT_EQ(ReadPortSelection(iniFile), TPortSelection{});
    const std::vector<DWORD> read = retriedSteps(calls.pauses);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_GE(read[0], 2000u);
    EXPECT_LE(read[0], 2300u);
    try {
        WritePortSelection(iniFile, com2);
        ADD_FAILURE() << "the save was not refused";
    } catch (const WriteError& error) {
        EXPECT_EQ(error.osError(), ERROR_SHARING_VIOLATION);
    }
    EXPECT_EQ(holder.releaseAndEnd(), 0u);
    EXPECT_EQ(readFile(iniFile.path()), before);
    EXPECT_EQ(dir.listing(), "Quarven.ini ");
}

// Held open by a program that shares reading and writing (not deleting), for reading or for both: OK
// waits for it and replaces the file, or, while it keeps the file past the retries, writes the file where
// it stands, which such a handle allows.
TEST(WindowsOtherPrograms, OkWhileAProgramHoldsTheFileSharedForWriting) {
    for (const wchar_t* access : {L"read", L"read-write"}) {
        for (const bool letsGo : {true, false}) {
            SCOPED_TRACE(utf8(access) + (letsGo ? ", lets go at our first pause" : ", keeps it"));
            TemporaryDirectory dir;
            TIniFile iniFile(dir.file("Quarven.ini"));
            writeFile(iniFile.path(), before);
            const std::uint64_t indexBefore = fileIndex(iniFile.path());
            OtherProgram holder(L"hold \"" + utf16(iniFile.path()) + L"\" " + access + L" read-write");
            ASSERT_TRUE(holder.ready());
            bool released = false;
            PausesCounted calls([&] {
                if (letsGo && !released) {
                    EXPECT_EQ(holder.releaseAndEnd(), 0u);
                    released = true;
                }
            });
            const WindowsCallsInUse inUse(calls);

            EXPECT_NO_THROW(WritePortSelection(iniFile, com2));
            EXPECT_EQ(readFile(iniFile.path()), afterCom2);
            EXPECT_EQ(dir.listing(), "Quarven.ini ");
            ASSERT_FALSE(calls.pauses.empty()) << "the holder never stood in the way";
            if (letsGo) {
                EXPECT_EQ(calls.pauses, std::vector<DWORD>{10});
            } else {
                const std::vector<DWORD> replace = retriedSteps(calls.pauses);
                ASSERT_EQ(replace.size(), 1u) << "the in-place open was refused too";
                EXPECT_GE(replace[0], 2000u);
                EXPECT_EQ(fileIndex(iniFile.path()), indexBefore) << "not written in place";
                EXPECT_EQ(holder.releaseAndEnd(), 0u);
            }
        }
    }
}

// A program that keeps the file and denies writers: the replace and the in-place road each wait about two
// seconds, then the save is refused, the file as it was and nothing of ours beside it.
TEST(WindowsOtherPrograms, OkGivesUpAfterTheBudgetWhileAProgramDeniesWriters) {
    TemporaryDirectory dir;
    TIniFile iniFile(dir.file("Quarven.ini"));
    writeFile(iniFile.path(), before);
    OtherProgram holder(L"hold \"" + utf16(iniFile.path()) + L"\" read read");
    ASSERT_TRUE(holder.ready());
    PausesCounted calls;
    const WindowsCallsInUse inUse(calls);

    try {
        WritePortSelection(iniFile, com2);
        ADD_FAILURE() << "the save was not refused";
    } catch (const WriteError& error) {
        EXPECT_EQ(std::string(error.what()), "Unable to write to " + iniFile.path());
    }
    const std::vector<DWORD> steps = retriedSteps(calls.pauses);
    ASSERT_EQ(steps.size(), 2u) << "the replace, then the in-place open";
    for (const DWORD waited : steps) {
        EXPECT_GE(waited, 2000u);
        EXPECT_LE(waited, 2300u);
    }
    EXPECT_EQ(holder.releaseAndEnd(), 0u);
    EXPECT_EQ(readFile(iniFile.path()), before);
    EXPECT_EQ(dir.listing(), "Quarven.ini ");
}

// OK again and again while a scanner opens each file that appears or changes in the folder, the
// temporaries and backups too. Each OK starts while the scanner holds the settings file, so each meets a
// refusal, and the scanner lets go only inside our pauses.
TEST(WindowsOtherPrograms, OkWhileAScannerOpensEachNewFile) {
    TemporaryDirectory dir;
    TIniFile iniFile(dir.file("Quarven.ini"));
    OtherProgram scanner(L"scan \"" + utf16(dir.path()) + L"\"");
    ASSERT_TRUE(scanner.ready());
    writeFile(iniFile.path(), before);
    PausesCounted calls([&] { EXPECT_TRUE(scanner.releaseScanned()); });
    const WindowsCallsInUse inUse(calls);

    for (int ok = 0; ok < 10; ++ok) {
        SCOPED_TRACE("OK number " + std::to_string(ok + 1));
        ASSERT_TRUE(scanner.holding());
        const int port = ok % portCount;
        TPortSelection selection;
        selection.Ports[port] = true;
        calls.pauses.clear();
        try {
            WritePortSelection(iniFile, selection);
        } catch (const WriteError& error) {
            ADD_FAILURE() << "refused, error " << error.osError();
        }
        std::printf("OK %d: %zu pauses\n", ok + 1, calls.pauses.size());
        EXPECT_FALSE(calls.pauses.empty()) << "the scanner's handle never refused us";
        for (const DWORD waited : retriedSteps(calls.pauses))
            EXPECT_LT(waited, 2000u) << "a step used up its retries";
        EXPECT_EQ(readFile(iniFile.path()), "[General]\r\nA=1\r\n[Devices]\r\n" + std::string(portTable[port].key) +
                                                "=" + portTable[port].value + "\r\n[Tail]\r\nB=2\r\n");
        EXPECT_EQ(dir.listing(), "Quarven.ini ");
    }
}

} // namespace
