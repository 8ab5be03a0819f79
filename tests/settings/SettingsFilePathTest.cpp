#include "settings/SettingsFilePath.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace {

using namespace settings;

struct PathCase {
    const char* executable;
    const char* separators;
    const char* settingsFile;
};

class SettingsFileBeside : public testing::TestWithParam<PathCase> {};

TEST_P(SettingsFileBeside, KeepsTheDirectoryPartUpToItsLastSeparator) {
    EXPECT_EQ(settingsFilePathBeside(GetParam().executable, GetParam().separators), GetParam().settingsFile);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, SettingsFileBeside,
    testing::Values(PathCase{"/opt/com setup/ComSetup", "/", "/opt/com setup/Quarven.ini"},
                    PathCase{"/ComSetup", "/", "/Quarven.ini"}, PathCase{"ComSetup", "/", "Quarven.ini"},
                    PathCase{"/a.b/c.d/ComSetup.x", "/", "/a.b/c.d/Quarven.ini"},
                    PathCase{"C:\\Program Files\\Quarven\\ComSetup.exe",
                             "\\:", "C:\\Program Files\\Quarven\\Quarven.ini"},
                    PathCase{"C:ComSetup.exe", "\\:", "C:Quarven.ini"},
                    PathCase{"\\\\server\\share\\ComSetup.exe", "\\:", "\\\\server\\share\\Quarven.ini"},
                    PathCase{"C:\\dir/with/ComSetup.exe", "\\:", "C:\\Quarven.ini"}),
    [](const testing::TestParamInfo<PathCase>& info) { return "case" + std::to_string(info.index); });

std::string runFrom(const std::string& directory, const std::string& program) {
    std::FILE* pipe = popen(("cd '" + directory + "' && '" + program + "'").c_str(), "r");
    if (!pipe)
        return "<not started>";
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    pclose(pipe);
    return output;
}

TEST(SettingsFilePath, IsTheFileBesideTheExecutableWhateverTheCurrentDirectory) {
    TemporaryDirectory home, elsewhere;
    const std::string program = home.file("print_ports");
    std::filesystem::copy_file(PRINT_PORTS_EXE, program);
    writeFile(home.file("Quarven.ini"), "[Devices]\nDevice2=COM2\n");
    writeFile(elsewhere.file("Quarven.ini"), "[Devices]\nDevice4=COM4\n");

    const std::string expected = std::filesystem::canonical(home.path()).string() + "/Quarven.ini COM2\n";
    EXPECT_EQ(runFrom(elsewhere.path(), program), expected);
    // Started through a relative path and a symbolic link: still the directory of the real file.
    std::filesystem::create_symlink(program, elsewhere.file("link"));
    EXPECT_EQ(runFrom(elsewhere.path(), "./link"), expected);
}

} // namespace
