// The temporary's name is the file's own with a dot before it and six letters after it: near the limits
// of a name (a link to a name of 250 bytes) or of a path (a folder within a few bytes of PATH_MAX), it is
// cut short, and the save goes ahead.

#include "settings/posix/SystemCalls.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>

namespace {

using namespace settings;

const std::string saved = "[Main]\n[Devices]\nDevice1=COM1\n";

TEST(TemporaryName, ALinkToANameOfTheLongestLength) {
    for (const std::size_t length : {248, 250, 255}) {
        SCOPED_TRACE(length);
        TemporaryDirectory dir;
        const std::string name(length - 4, 'q');
        writeFile(dir.file(name + ".ini"), "[Main]\n");
        std::filesystem::create_symlink(name + ".ini", dir.file("Quarven.ini"));
        const std::string path = dir.file("Quarven.ini");

        replaceWholeFile(path, saved, readWholeFile(path));
        EXPECT_EQ(readFile(dir.file(name + ".ini")), saved);
        EXPECT_TRUE(std::filesystem::is_symlink(path));
        EXPECT_EQ(dir.listing(), "Quarven.ini " + name + ".ini ");
    }
}

TEST(TemporaryName, AFolderWithinAFewBytesOfPathMax) {
    for (const std::size_t spare : {0, 4, 8}) {
        SCOPED_TRACE(spare);
        TemporaryDirectory dir;
        // Folders of 200 bytes down to a path of PATH_MAX - 1 - spare bytes for the file.
        const std::size_t fileLength = PATH_MAX - 1 - spare;
        const std::string name = "/Quarven.ini";
        std::string folder = dir.path();
        while (folder.size() + name.size() < fileLength) {
            const std::size_t left = fileLength - name.size() - folder.size() - 1;
            folder += "/" + std::string(std::min<std::size_t>(left, 200), 'd');
            ASSERT_EQ(mkdir(folder.c_str(), 0755), 0) << folder.size();
        }
        const std::string path = folder + name;
        ASSERT_EQ(path.size(), fileLength);
        writeFile(path, "[Main]\n");

        replaceWholeFile(path, saved, readWholeFile(path));
        EXPECT_EQ(readFile(path), saved);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
    }
}

} // namespace
