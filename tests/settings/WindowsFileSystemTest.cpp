// The Windows layer on a real file system: the read-only attribute refuses a save (for any user), the
// file's attributes survive a replace, and no temporary is left behind.

#include "settings/FileSystem.h"
#include "settings/PortSelection.h"
#include "settings/WriteError.h"
#include "settings/win32/WindowsCalls.h"
#include "settings/win32/Utf16.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace settings;

// The four flags stand for COM1 to COM4 in order, so this selection writes Device1=COM1 and
// Device3=COM3, as the replace test below expects.
const TPortSelection com1And3{{true, false, true, false}};

TEST(WindowsFileSystem, ReadOnlyFileIsRefusedAndKept) {
    TemporaryDirectory dir;
    TIniFile iniFile(dir.file("Quarven.ini"));
    writeFile(iniFile.path(), "[Main]\r\na=1\r\n[Devices]\r\nDevice2=COM2\r\n");
    // The attribute is set only after writeFile has put the content in place; the save must then
    // fail with ERROR_ACCESS_DENIED and leave both the bytes and the listing as they were.
    ASSERT_TRUE(SetFileAttributesA(iniFile.path().c_str(), FILE_ATTRIBUTE_READONLY));

    try {
        WritePortSelection(iniFile, com1And3);
        ADD_FAILURE() << "the save was not refused";
    } catch (const WriteError& error) {
        EXPECT_EQ(std::string(error.what()), "Unable to write to " + iniFile.path());
        EXPECT_EQ(error.osError(), ERROR_ACCESS_DENIED);
    }
    EXPECT_EQ(readFile(iniFile.path()), "[Main]\r\na=1\r\n[Devices]\r\nDevice2=COM2\r\n");
    EXPECT_EQ(dir.listing(), "Quarven.ini ");
    // Cleared at the end, since Windows refuses to delete a read-only file, and that would stand
    // in the way of removing the folder.
    SetFileAttributesA(iniFile.path().c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(WindowsFileSystem, ReplaceKeepsAttributesAndLeavesNoTemporary) {
    TemporaryDirectory dir;
    TIniFile iniFile(dir.file("Quarven.ini"));
    writeFile(iniFile.path(), "[Main]\r\na=1\r\n");
    ASSERT_TRUE(SetFileAttributesA(iniFile.path().c_str(), FILE_ATTRIBUTE_HIDDEN));

    // The existing [Main] line is kept and the [Devices] section is added after it; afterwards the
    // listing shows that no temporary or backup is left beside the file.
    WritePortSelection(iniFile, com1And3);
    EXPECT_EQ(readFile(iniFile.path()), "[Main]\r\na=1\r\n[Devices]\r\nDevice1=COM1\r\nDevice3=COM3\r\n");
    EXPECT_TRUE(GetFileAttributesA(iniFile.path().c_str()) & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(dir.listing(), "Quarven.ini ");
}

// What a save killed half way leaves: a temporary, and a backup of the old file. Neither is ever taken for
// the settings file, and the next save goes on beside them.
TEST(WindowsFileSystem, LeftoversOfAKilledSaveAreNeverRead) {
    TemporaryDirectory dir;
    // These names follow the temporary's pattern (a dot, the file's name, a dot and six
    // characters, with .bak for the backup), so they look like what a killed save leaves.
    writeFile(dir.file(".Quarven.ini.k1LLed"), "[Devices]\r\nDevice1=COM1\r\n");
    writeFile(dir.file(".Quarven.ini.k1LLed.bak"), "[Devices]\r\nDevice2=COM2\r\n");
    TIniFile iniFile(dir.file("Quarven.ini"));

    // There is no Quarven.ini yet, so the read gives the empty selection despite the Device1 and
    // Device2 lines in the leftovers.
    EXPECT_EQ(ReadPortSelection(iniFile), TPortSelection{});
    WritePortSelection(iniFile, TPortSelection{{false, false, true, false}});
    // Only COM3 appears, because nothing from either leftover was merged into the new file.
    EXPECT_EQ(readFile(iniFile.path()), "[Devices]\r\nDevice3=COM3\r\n");
    EXPECT_EQ(dir.listing(), ".Quarven.ini.k1LLed .Quarven.ini.k1LLed.bak Quarven.ini ");
}

// Wine is recognised by a function its ntdll exports; GetProcAddress returns null when the name is
// missing, as it is on Windows itself.
bool runningUnderWine() {
    return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

TEST(WindowsFileSystem, SymbolicLinkStaysALinkAndItsTargetChanges) {
    if (runningUnderWine())
        GTEST_SKIP() << "never runs under Wine, only on Windows itself: Wine makes the link, but its "
                        "GetFinalPathNameByHandleW gives the link's own path, not its target's";
    TemporaryDirectory dir, elsewhere;
    const std::string target = elsewhere.file("real.ini");
    writeFile(target, "[Main]\r\na=1\r\n");
    // With this flag a non-administrator can create the link where the system allows it; otherwise
    // creation fails and the test is skipped.
    if (!CreateSymbolicLinkA(dir.file("Quarven.ini").c_str(), target.c_str(),
                             SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
        GTEST_SKIP() << "this system lets us create no symbolic link (error " << GetLastError() << ")";
    TIniFile iniFile(dir.file("Quarven.ini"));

    WritePortSelection(iniFile, com1And3);
    // The name must still be a reparse point, so the link was not swapped for a plain file, while
    // the new bytes went to the target in the other folder, which holds nothing else afterwards.
    EXPECT_TRUE(GetFileAttributesA(iniFile.path().c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
    EXPECT_EQ(readFile(target), "[Main]\r\na=1\r\n[Devices]\r\nDevice1=COM1\r\nDevice3=COM3\r\n");
    EXPECT_EQ(elsewhere.listing(), "real.ini ");
}

TEST(WindowsFileSystem, NewFileUsesCrLf) {
    TemporaryDirectory dir;
    TIniFile iniFile(dir.file("Quarven.ini"));
    // No file exists, so the new one holds only the [Devices] section, with CRLF line ends.
    WritePortSelection(iniFile, TPortSelection{{false, true, false, true}});
    EXPECT_EQ(readFile(iniFile.path()), "[Devices]\r\nDevice2=COM2\r\nDevice4=COM4\r\n");
}

TEST(WindowsFileSystem, DirectoryInThePlaceOfTheFileReadsEmptyAndIsRefused) {
    TemporaryDirectory dir;
    TIniFile iniFile(dir.file("Quarven.ini"));
    // A folder under the name reads as Unreadable, which ReadPortSelection treats as an empty
    // selection, yet the write throws WriteError rather than putting a file in its place.
    std::filesystem::create_directory(iniFile.path());
    EXPECT_EQ(readWholeFile(iniFile.path()).status, FileBytes::Status::Unreadable);
    EXPECT_EQ(ReadPortSelection(iniFile), TPortSelection{});
    EXPECT_THROW(WritePortSelection(iniFile, com1And3), WriteError);
}

// Records every path a replace hands to Windows.
class RecordingCalls : public WindowsCalls {
public:
    // Each override appends the wide paths before delegating, so the record holds exactly what
    // these five calls pass on.
    HANDLE createNew(const wchar_t* path) override {
        paths.emplace_back(path);
        return WindowsCalls::createNew(path);
    }
    BOOL setAttributes(const wchar_t* path, DWORD attributes) override {
        paths.emplace_back(path);
        return WindowsCalls::setAttributes(path, attributes);
    }
    BOOL replace(const wchar_t* target, const wchar_t* replacement, const wchar_t* backup) override {
        paths.insert(paths.end(), {target, replacement, backup});
        return WindowsCalls::replace(target, replacement, backup);
    }
    BOOL move(const wchar_t* from, const wchar_t* to, DWORD flags) override {
        paths.insert(paths.end(), {from, to});
        return WindowsCalls::move(from, to, flags);
    }
    BOOL remove(const wchar_t* path) override {
        paths.emplace_back(path);
        return WindowsCalls::remove(path);
    }

    std::vector<std::wstring> paths;
};

// A folder deeper than MAX_PATH: every path the save hands to Windows is in the \\?\ form, which has no
// such limit. (Wine enforces none, so that the form is what can be checked here.)
TEST(WindowsFileSystem, AFolderDeeperThanMaxPathIsReachedInTheExtendedForm) {
    TemporaryDirectory dir;
    std::string folder = dir.path();
    while (folder.size() <= MAX_PATH) {
        folder += "\\a folder some levels down";
        ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + utf16(folder)).c_str(), nullptr));
    }
    const std::string path = folder + "\\Quarven.ini";
    RecordingCalls calls;
    // The first call creates the file and the second replaces it, so the paths of both a creation
    // and a replace are recorded.
    replaceWholeFile(path, "[Devices]\r\nDevice1=COM1\r\n", readWholeFile(path), calls); // a new file
    replaceWholeFile(path, "[Devices]\r\nDevice2=COM2\r\n", readWholeFile(path), calls); // replaced
    EXPECT_EQ(readWholeFile(path).bytes, "[Devices]\r\nDevice2=COM2\r\n");
    // A floor of five paths keeps the loop below from passing vacuously on an empty or short
    // record.
    ASSERT_GE(calls.paths.size(), 5u);
    // rfind with a start position of 0 can only match at the very start, so it returns 0 exactly
    // when the path begins with \\?\.
    for (const std::wstring& given : calls.paths)
        EXPECT_EQ(given.rfind(L"\\\\?\\", 0), 0u) << utf8(given);
}

TEST(WindowsFileSystem, ExecutablePathIsAbsolute) {
    const std::string path = executablePath();
    ASSERT_GT(path.size(), 3u);
    // A drive letter, a colon and a backslash: the path is absolute on a drive, neither relative
    // nor a UNC path.
    EXPECT_EQ(path.substr(1, 2), ":\\");
}

} // namespace
