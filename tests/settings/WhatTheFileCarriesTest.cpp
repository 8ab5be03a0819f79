// An owner's save by a rename keeps what the kernel would take from a file that is written: the set-ID
// bits (written before its chmod, the new file would lose them), and the inode flags a user may set
// (nodump, noatime, sync; on btrfs no copy-on-write and no compression), which a new file does not get from
// its old name; a flag only root may set takes the save in place. Saved as a user without root's
// privileges (root writes without losing set-ID bits): as "nobody" when the test runs as root.

#include "settings/posix/SystemCalls.h"
#include "support/Mounts.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

using namespace settings;

constexpr uid_t nobody = 65534;
constexpr int userFlags = FS_NODUMP_FL | FS_NOATIME_FL | FS_SYNC_FL; // chattr +d +A +S

bool setFlags(const std::string& path, int flags) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool set = fd >= 0 && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0)
        close(fd);
    return set;
}

int flagsOf(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    if (fd < 0 || ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0)
        flags = -1;
    if (fd >= 0)
        close(fd);
    return flags;
}

ino_t inodeOf(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// Gives the file, and the folder it is in, to "nobody" when we are root, so that saveAsOwner saves as
// the file's owner.
void giveToNobody(const std::string& path) {
    if (geteuid() == 0) {
        ASSERT_EQ(chown(path.substr(0, path.rfind('/')).c_str(), nobody, nobody), 0);
        ASSERT_EQ(chown(path.c_str(), nobody, nobody), 0);
    }
}

// Saves `bytes` into the file as its owner: in a child that has dropped to "nobody" when we are root.
bool saveAsOwner(const std::string& path, const std::string& bytes) {
    const pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0))
            _exit(2);
        try {
            replaceWholeFile(path, bytes, readWholeFile(path));
        } catch (const WriteError& error) {
            std::fprintf(stderr, "refused: %s\n", std::strerror(error.osError()));
            _exit(1);
        }
        _exit(0);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(WhatTheFileCarries, SetIdBitsAndInodeFlagsOfAnOwnersSave) {
    for (const mode_t mode : {02775, 02755, 04755, 06775}) {
        char octal[8];
        std::snprintf(octal, sizeof octal, "%o", static_cast<unsigned>(mode));
        SCOPED_TRACE(std::string("mode ") + octal);
        TemporaryDirectory dir;
        const std::string path = dir.file("Quarven.ini");
        writeFile(path, "[Main]\n");
        giveToNobody(path);
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        const bool flagsSet = setFlags(path, userFlags);
        if (!flagsSet)
            std::printf("no inode flags on this file system (%s): the mode alone is checked\n",
                        std::strerror(errno));
        struct stat before {};
        ASSERT_EQ(stat(path.c_str(), &before), 0);

        ASSERT_TRUE(saveAsOwner(path, "[Main]\n[Devices]\nDevice1=COM1\n"));
        struct stat after {};
        ASSERT_EQ(stat(path.c_str(), &after), 0);
        EXPECT_NE(after.st_ino, before.st_ino) << "not renamed";
        EXPECT_EQ(after.st_mode & 07777, mode);
        if (flagsSet) {
            EXPECT_EQ(flagsOf(path) & userFlags, userFlags);
        }
        EXPECT_EQ(readFile(path), "[Main]\n[Devices]\nDevice1=COM1\n");
        EXPECT_EQ(dir.listing(), "Quarven.ini ");
    }
}

// A file without them gets none, although the folder gives them to every new file in it (+d +A +S on a
// folder are inherited).
TEST(WhatTheFileCarries, NoInodeFlagsTheFileHasNot) {
    TemporaryDirectory dir;
    const std::string path = dir.file("Quarven.ini");
    writeFile(path, "[Main]\n");
    if (!setFlags(dir.path(), userFlags))
        GTEST_SKIP() << "no inode flags on this file system: " << std::strerror(errno);
    ASSERT_EQ(flagsOf(path) & userFlags, 0);
    replaceWholeFile(path, "[Main]\n[Devices]\nDevice1=COM1\n", readWholeFile(path));
    EXPECT_EQ(flagsOf(path) & userFlags, 0);
    EXPECT_TRUE(setFlags(dir.path(), 0));
}

// On btrfs, no copy-on-write (chattr +C, which can be set or cleared only while a file is empty) and no
// compression (+m) are kept by an owner's save, and a file without +C in a +C folder does not take it from
// the folder: the new file has exactly the old one's flags, and has taken its place.
TEST(WhatTheFileCarries, BtrfsFlagsOfAnOwnersSave) {
    TemporaryDirectory dir;
    const std::string mountPoint = dir.file("mnt");
    ASSERT_TRUE(std::filesystem::create_directory(mountPoint));
    if (const std::string why = mountBtrfs(dir.file("btrfs.img"), mountPoint); !why.empty())
        GTEST_SKIP() << why;
    const Mounted mounted(mountPoint);
    const struct {
        const char* what;
        int fileFlags, folderFlags;
    } cases[] = {{"+C", FS_NOCOW_FL, 0}, {"+m", FS_NOCOMP_FL, 0}, {"a +C folder", 0, FS_NOCOW_FL}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        const std::string folder = mountPoint + "/" + row.what, path = folder + "/Quarven.ini";
        ASSERT_TRUE(std::filesystem::create_directory(folder));
        ASSERT_TRUE(setFlags(folder, row.folderFlags)) << std::strerror(errno);
        writeFile(path, "");
        ASSERT_TRUE(setFlags(path, row.fileFlags)) << std::strerror(errno); // while it is empty
        writeFile(path, "[Main]\n");
        giveToNobody(path);
        const int before = flagsOf(path);
        ASSERT_EQ(before & (FS_NOCOW_FL | FS_NOCOMP_FL), row.fileFlags);
        const ino_t inode = inodeOf(path);

        ASSERT_TRUE(saveAsOwner(path, "[Main]\n[Devices]\nDevice1=COM1\n"));
        EXPECT_NE(inodeOf(path), inode) << "not renamed";
        EXPECT_EQ(flagsOf(path), before);
        EXPECT_EQ(readFile(path), "[Main]\n[Devices]\nDevice1=COM1\n");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1) << "a file left beside";
    }
}

// Data journaling (chattr +j on ext4) only a process with CAP_SYS_RESOURCE may set: an owner's save cannot
// give it to a new file, so it rewrites the file in place, which keeps it. Set with debugfs on the
// unmounted image, which needs no such right.
TEST(WhatTheFileCarries, FlagOnlyRootMaySetTakesAnOwnersSaveInPlace) {
    TemporaryDirectory dir;
    const std::string image = dir.file("ext4.img"), mountPoint = dir.file("mnt");
    const std::string path = mountPoint + "/Quarven.ini";
    ASSERT_TRUE(std::filesystem::create_directory(mountPoint));
    if (const std::string why = mountExt4(image, mountPoint, 8); !why.empty())
        GTEST_SKIP() << why;
    {
        const Mounted mounted(mountPoint);
        writeFile(path, "[Main]\n");
        giveToNobody(path);
    }
    if (std::system("command -v debugfs >/dev/null") != 0)
        GTEST_SKIP() << "no debugfs (Debian: e2fsprogs)";
    const std::string setFlags = "debugfs -w -R 'set_inode_field /Quarven.ini flags 0x84000' " + image;
    ASSERT_EQ(std::system((setFlags + " >/dev/null 2>&1").c_str()), 0); // extents and data journaling
    ASSERT_EQ(mountImage(image, mountPoint), "");
    const Mounted mounted(mountPoint);
    ASSERT_NE(flagsOf(path) & FS_JOURNAL_DATA_FL, 0);
    const ino_t inode = inodeOf(path);

    ASSERT_TRUE(saveAsOwner(path, "[Main]\n[Devices]\nDevice1=COM1\n"));
    EXPECT_EQ(inodeOf(path), inode) << "renamed";
    EXPECT_NE(flagsOf(path) & FS_JOURNAL_DATA_FL, 0);
    EXPECT_EQ(readFile(path), "[Main]\n[Devices]\nDevice1=COM1\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(mountPoint), {}), 2) << "beside lost+found";
}

} // namespace
