// An owner's save by a rename keeps what the kernel would take from a file that is written: the set-ID
// bits (written before its chmod, the new file would lose them), and the inode flags a user may set
// (nodump, noatime, sync), which a new file does not get from its old name. Saved as a user without root's
// privileges (root writes without losing set-ID bits): as "nobody" when the test runs as root.

#include "settings/posix/FileSystemPosix.h"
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
#include <cstring>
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
        if (geteuid() == 0) {
            ASSERT_EQ(chown(dir.path().c_str(), nobody, nobody), 0);
            ASSERT_EQ(chown(path.c_str(), nobody, nobody), 0);
        }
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

} // namespace
