/*
 * Tests where the settings file is looked for: a table checks that settingsFilePathBeside cuts an
 * executable path at its last listed separator, a copied helper program run from another directory
 * shows that the file beside the real executable is the one read, and an empty directory part must
 * keep reading and saving away from the current directory. The last test changes the process's
 * current directory and restores it before its final checks.
 */
#include "settings/SettingsFilePath.h"
#include "settings/FileSystem.h"
#include "settings/PortSelection.h"
#include "settings/WriteError.h"
#include "support/RunProgram.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

namespace {

using namespace settings;

// One row: its test name, an executable path, the characters that count as separators, and the
// expected settings path.
struct PathCase {
    const char* name;
    const char* executable;
    const char* separators;
    const char* settingsFile;
};

// gtest shows a failing parameter through PrintTo, so a row prints as its name rather than as raw
// bytes.
void PrintTo(const PathCase& row, std::ostream* out) {
    *out << row.name;
}

class SettingsFileBeside : public testing::TestWithParam<PathCase> {};

TEST_P(SettingsFileBeside, KeepsTheDirectoryPartUpToItsLastSeparator) {
    EXPECT_EQ(settingsFilePathBeside(GetParam().executable, GetParam().separators), GetParam().settingsFile);
}

// In the last row only '\\' and ':' separate, so the last separator in "C:\dir/with/ComSetup.exe"
// is the backslash after "C:", and everything after it gives way to the settings file's name.
INSTANTIATE_TEST_SUITE_P(
    Paths, SettingsFileBeside,
    testing::Values(
        PathCase{"folder_with_a_blank", "/opt/com setup/ComSetup", "/", "/opt/com setup/Quarven.ini"},
        PathCase{"root_folder", "/ComSetup", "/", "/Quarven.ini"},
        PathCase{"no_folder", "ComSetup", "/", "Quarven.ini"},
        PathCase{"dots_in_folders_and_name", "/a.b/c.d/ComSetup.x", "/", "/a.b/c.d/Quarven.ini"},
        PathCase{"windows_drive", "C:\\Program Files\\Quarven\\ComSetup.exe",
                 "\\:", "C:\\Program Files\\Quarven\\Quarven.ini"},
        PathCase{"windows_drive_without_folder", "C:ComSetup.exe", "\\:", "C:Quarven.ini"},
        PathCase{"windows_share", "\\\\server\\share\\ComSetup.exe", "\\:", "\\\\server\\share\\Quarven.ini"},
        PathCase{"slash_no_separator_where_not_listed", "C:\\dir/with/ComSetup.exe",
                 "\\:", "C:\\Quarven.ini"}),
    [](const testing::TestParamInfo<PathCase>& info) { return info.param.name; });

// Without the line break, which is CR LF on Windows.
std::string trimmed(std::string text) {
    // Strips every trailing CR and LF, in any mix.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

TEST(SettingsFilePath, IsTheFileBesideTheExecutableWhateverTheCurrentDirectory) {
    TemporaryDirectory home, elsewhere;
    // canonical resolves links in the temporary path, so the expected string can match the
    // executable's resolved location.
    const std::filesystem::path homePath = std::filesystem::canonical(home.path());
    const std::filesystem::path program = homePath / std::filesystem::path(PRINT_PORTS_EXE).filename();
    std::filesystem::copy_file(PRINT_PORTS_EXE, program);
    writeFile(home.file("Quarven.ini"), "[Devices]\nDevice2=COM2\n");
    // A file in the current directory with another port: reading it instead would print COM4 and
    // fail the check.
    writeFile(elsewhere.file("Quarven.ini"), "[Devices]\nDevice4=COM4\n");

    const std::string expected = (homePath / "Quarven.ini").string() + " COM2";
    EXPECT_EQ(trimmed(runProgramIn(elsewhere.path(), program.string())), expected);
#ifndef _WIN32
    // Started through a relative path and a symbolic link: still the directory of the real file.
    std::filesystem::create_symlink(program, elsewhere.file("link"));
    EXPECT_EQ(trimmed(runProgramIn(elsewhere.path(), "./link")), expected);

    // From a folder whose path is longer than the room the executable's path is first read into.
    const std::filesystem::path deep = homePath / std::string(150, 'd') / std::string(150, 'e');
    // Two 150-character folder names put the copy's path over 300 characters.
    std::filesystem::create_directories(deep);
    std::filesystem::copy_file(program, deep / program.filename());
    writeFile((deep / "Quarven.ini").string(), "[Devices]\nDevice3=COM3\n");
    EXPECT_EQ(trimmed(runProgramIn(elsewhere.path(), (deep / program.filename()).string())),
              (deep / "Quarven.ini").string() + " COM3");
#endif
}

// Where the executable's path cannot be had, the settings file has no directory; the current directory
// must not stand in for it, so nothing is read from there and nothing is written there.
TEST(SettingsFilePath, WithoutADirectoryNothingIsReadAndASaveIsRefused) {
    TemporaryDirectory current;
    const std::string companion = "[Devices]\nDevice1=COM1\n";
    writeFile(current.file("Quarven.ini"), companion);
    // EXPECT and ADD_FAILURE do not return, so the restore below still runs when a check in the
    // loop fails.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(current.path());

    // Both paths would lead into the current directory if opened, so each must be neither read nor
    // written.
    for (const std::string& path :
         {settingsFilePathBeside("", pathSeparators), std::string("./Quarven.ini")}) {
        SCOPED_TRACE(path);
        TIniFile iniFile(path);
        // The result must equal a default selection although Device1=COM1 is reachable through
        // this path.
        EXPECT_EQ(ReadPortSelection(iniFile), TPortSelection{});
        try {
            // Port 2 differs from the file's content, so a save that went through would also fail
            // the readFile check below.
            WritePortSelection(iniFile, TPortSelection{{false, true, false, false}});
            ADD_FAILURE() << "the save was not refused";
        } catch (const WriteError& error) {
            EXPECT_EQ(std::string(error.what()), "Unable to write to " + path);
        }
    }
    std::filesystem::current_path(previous);
    EXPECT_EQ(readFile(current.file("Quarven.ini")), companion);
    // The listing holds only the original file, so no temporary or new file was left behind.
    EXPECT_EQ(current.listing(), "Quarven.ini ");
}

} // namespace
