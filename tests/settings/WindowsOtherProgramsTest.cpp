// Saves while other programs have the settings file or its folder open, as on every Windows machine: one
// that holds the file open for reading (shared for reading and writing, not for deleting) from just before
// the save, and an on-access scanner that opens each new or changed file in the folder for 400 ms. Each is
// a separate process (other_program.exe); every save must go through and leave nothing beside the file.

#include "settings/FileSystem.h"
#include "settings/IniFile.h"
#include "settings/PortSelection.h"
#include "settings/WriteError.h"
#include "settings/win32/Utf16.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

using namespace settings;

const std::string before = "[Main]\r\nkeep=me\r\n";

// other_program.exe running with the given arguments; ended (if it still runs) when this goes.
class OtherProgram {
public:
    OtherProgram(const std::string& mode, const std::string& path, DWORD milliseconds) {
        const std::wstring eventName = L"other-program-ready-" + std::to_wstring(GetCurrentProcessId());
        ready_ = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
        std::wstring commandLine = L"\"" + utf16(OTHER_PROGRAM_EXE) + L"\" " + utf16(mode) + L" \"" +
                                   utf16(path) + L"\" " + std::to_wstring(milliseconds) + L" " + eventName;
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
            WaitForSingleObject(process_.hProcess, 10000);
            CloseHandle(process_.hProcess);
        }
        CloseHandle(ready_);
    }

    // Whether it has the file open, or watches the folder; false if it did not get there in ten seconds.
    bool ready() const {
        const HANDLE either[] = {ready_, process_.hProcess};
        return process_.hProcess && WaitForMultipleObjects(2, either, FALSE, 10000) == WAIT_OBJECT_0;
    }
    // Its exit code once it has ended by itself (within ten seconds).
    DWORD exitCode() const {
        DWORD code = STILL_ACTIVE;
        if (WaitForSingleObject(process_.hProcess, 10000) == WAIT_OBJECT_0)
            GetExitCodeProcess(process_.hProcess, &code);
        return code;
    }

private:
    HANDLE ready_ = nullptr;
    PROCESS_INFORMATION process_{};
};

// OK while the file is held for 1.5 s from just before it: the save waits for the file, or writes it
// where it stands. Held longer than the save tries again, it is written in place.
TEST(WindowsOtherPrograms, OkWhileAProgramHoldsTheFile) {
    for (const DWORD held : {1500u, 4000u}) {
        SCOPED_TRACE("held for " + std::to_string(held) + " ms");
        TemporaryDirectory dir;
        TIniFile iniFile(dir.file("Quarven.ini"));
        writeFile(iniFile.path(), before);
        OtherProgram holder("hold", iniFile.path(), held);
        ASSERT_TRUE(holder.ready());

        const std::uint64_t fileBefore = readWholeFile(iniFile.path()).stamp.file;
        const TPortSelection com1And3{{true, false, true, false}};
        const DWORD start = GetTickCount();
        EXPECT_NO_THROW(WritePortSelection(iniFile, com1And3));
        std::printf("held for %lu ms: the save took %lu ms\n", held, GetTickCount() - start);
        EXPECT_EQ(holder.exitCode(), 0u);
        EXPECT_EQ(readFile(iniFile.path()), before + "[Devices]\r\nDevice1=COM1\r\nDevice3=COM3\r\n");
        EXPECT_EQ(dir.listing(), "Quarven.ini ");
        if (held > 2500) {
            EXPECT_EQ(readWholeFile(iniFile.path()).stamp.file, fileBefore) << "not written in place";
        }
    }
}

// OK again and again while a scanner opens each file that appears or changes in the folder, the
// temporaries and backups too, for 400 ms.
TEST(WindowsOtherPrograms, OkWhileAScannerOpensEachNewFile) {
    TemporaryDirectory dir;
    TIniFile iniFile(dir.file("Quarven.ini"));
    writeFile(iniFile.path(), before);
    OtherProgram scanner("scan", dir.path(), 400);
    ASSERT_TRUE(scanner.ready());

    for (int ok = 0; ok < 10; ++ok) {
        SCOPED_TRACE("OK number " + std::to_string(ok + 1));
        const int port = ok % portCount;
        TPortSelection selection;
        selection.Ports[port] = true;
        const DWORD start = GetTickCount();
        try {
            WritePortSelection(iniFile, selection);
        } catch (const WriteError& error) {
            ADD_FAILURE() << "refused, error " << error.osError();
        }
        std::printf("OK %d took %lu ms\n", ok + 1, GetTickCount() - start);
        EXPECT_EQ(readFile(iniFile.path()),
                  before + "[Devices]\r\n" + portTable[port].key + "=" + portTable[port].value + "\r\n");
        EXPECT_EQ(dir.listing(), "Quarven.ini ");
    }
}

} // namespace
