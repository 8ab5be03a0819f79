// A stick pulled out while the dialog is open (lazily unmounted, as a desktop does when the stick goes):
// the program's path, or the link beside the program to a file on the stick, now leads to the bare folder
// it was mounted on. OK is refused, rather than create the file there, and the stick's file is as it was.
// The dialog keeps nothing open meanwhile, so a plain unmount works too. Mounts take root, in a mount
// namespace of this process's own.

#include "settings/PortSelection.h"
#include "settings/WriteError.h"
#include "support/Mounts.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

using namespace settings;

const std::string companionSettings = "[Main]\nWindow=1\n[Devices]\nDevice2=COM2\n";

TEST(FolderGone, OkAfterTheStickIsPulledOutIsRefusedAndCreatesNothing) {
    for (const bool linked : {false, true}) {
        for (const int flags : {int{MNT_DETACH}, 0}) {
            SCOPED_TRACE(std::string(linked ? "a link to the stick's file" : "the program on the stick") +
                         (flags == MNT_DETACH ? ", umount -l" : ", umount"));
            TemporaryDirectory dir;
            const std::string image = dir.file("stick.img"), stick = dir.file("stick");
            ASSERT_TRUE(std::filesystem::create_directory(stick));
            if (const std::string why = mountExt4(image, stick, 8); !why.empty())
                GTEST_SKIP() << why;
            const std::string stickFile = stick + "/Quarven.ini";
            TIniFile iniFile(linked ? dir.file("Quarven.ini") : stickFile);
            if (linked)
                std::filesystem::create_symlink(stickFile, iniFile.path());
            {
                const Mounted mounted(stick);
                writeFile(stickFile, companionSettings);
                EXPECT_EQ(ReadPortSelection(iniFile), (TPortSelection{{false, true, false, false}}));
                ASSERT_EQ(umount2(stick.c_str(), flags), 0) << std::strerror(errno);
            }
            EXPECT_THROW(WritePortSelection(iniFile, TPortSelection{{true, false, false, false}}),
                         WriteError);
            EXPECT_TRUE(std::filesystem::is_empty(stick)) << "created in the bare folder";

            ASSERT_EQ(mountImage(image, stick), "");
            const Mounted again(stick);
            EXPECT_EQ(readFile(stickFile), companionSettings);
        }
    }
}

} // namespace
