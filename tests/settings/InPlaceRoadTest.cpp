// Saves where the system itself rules out the rename, as users' machines do: a settings file that is a
// bind mount (what a container's volume is), an append-only folder, a file system out of inodes, and a
// file rewritten in place on a nearly full copy-on-write file system. Mounts and file flags take root; the
// mounts are made in a mount namespace of this process's own, so that none outlives it.

#include "settings/PortSelection.h"
#include "settings/WriteError.h"
#include "support/Mounts.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>

namespace {

using namespace settings;

const TPortSelection com1And3{{true, false, true, false}};
const std::string companionSettings = "[Main]\nWindow=1\n[Devices]\nDevice2=COM2\n[Other]\nx=y\n";
const std::string saved = "[Main]\nWindow=1\n[Devices]\nDevice1=COM1\nDevice3=COM3\n[Other]\nx=y\n";

// Sets or clears a file flag (chattr's FS_APPEND_FL, FS_IMMUTABLE_FL) of a directory; false where its file
// system has no such flags.
bool setDirectoryFlag(const std::string& directory, int flag, bool on) {
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int flags = 0;
    bool set = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | flag : flags & ~flag;
    set = set && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0)
        close(fd);
    return set;
}

// `docker run -v ./Quarven.ini:/app/Quarven.ini` mounts the file itself over a file of the container, and
// a rename over a mount point is refused (EBUSY): the file is written where it stands.
TEST(InPlaceRoad, BindMountedFileIsSaved) {
    if (const std::string why = ownMountNamespace(); !why.empty())
        GTEST_SKIP() << why;
    TemporaryDirectory store, app;
    writeFile(store.file("Quarven.ini"), companionSettings);
    writeFile(app.file("Quarven.ini"), "");
    if (mount(store.file("Quarven.ini").c_str(), app.file("Quarven.ini").c_str(), nullptr, MS_BIND,
              nullptr) != 0)
        GTEST_SKIP() << "no bind mount: " << std::strerror(errno);
    {
        const Mounted mounted(app.file("Quarven.ini"));
        TIniFile iniFile(app.file("Quarven.ini"));
        WritePortSelection(iniFile, com1And3);
        EXPECT_EQ(readFile(app.file("Quarven.ini")), saved);
        EXPECT_EQ(app.listing(), "Quarven.ini ");
    }
    EXPECT_EQ(readFile(store.file("Quarven.ini")), saved);
    EXPECT_EQ(store.listing(), "Quarven.ini ");
}

// An append-only folder lets a file be created but never renamed nor removed: a temporary made there
// would stay for good. An existing file is written in place; a new one is refused.
TEST(InPlaceRoad, AppendOnlyFolderIsLeftWithNothingBeside) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can make a folder append-only";
    TemporaryDirectory dir;
    writeFile(dir.file("Quarven.ini"), companionSettings);
    if (!setDirectoryFlag(dir.path(), FS_APPEND_FL, true))
        GTEST_SKIP() << "the temporary directory's file system has no append-only flag: "
                     << std::strerror(errno);
    TIniFile existing(dir.file("Quarven.ini")), created(dir.file("New.ini"));
    EXPECT_NO_THROW(WritePortSelection(existing, com1And3));
    EXPECT_THROW(WritePortSelection(created, com1And3), WriteError);
    const std::string listing = dir.listing();
    ASSERT_TRUE(setDirectoryFlag(dir.path(), FS_APPEND_FL, false)); // or the directory cannot be removed
    EXPECT_EQ(readFile(dir.file("Quarven.ini")), saved);
    EXPECT_EQ(listing, "Quarven.ini ");
}

// A folder that its user may search and write but not list: it is told append-only all the same, and the
// file, the user's own, is written where it stands.
TEST(InPlaceRoad, AppendOnlyFolderTheSaverCannotListIsLeftWithNothingBeside) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can make a folder append-only and save as another user";
    constexpr uid_t nobody = 65534;
    TemporaryDirectory dir;
    const std::string path = dir.file("Quarven.ini");
    writeFile(path, companionSettings);
    ASSERT_EQ(chown(path.c_str(), nobody, nobody), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0733), 0);
    if (!setDirectoryFlag(dir.path(), FS_APPEND_FL, true))
        GTEST_SKIP() << "the temporary directory's file system has no append-only flag: "
                     << std::strerror(errno);
    const pid_t child = fork();
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0)
            _exit(2);
        TIniFile iniFile(path);
        try {
            WritePortSelection(iniFile, com1And3);
        } catch (const WriteError&) {
            _exit(1);
        }
        _exit(0);
    }
    int status = 0;
    const bool waited = waitpid(child, &status, 0) == child;
    const std::string listing = dir.listing();
    ASSERT_TRUE(setDirectoryFlag(dir.path(), FS_APPEND_FL, false)); // or the directory cannot be removed
    EXPECT_TRUE(waited && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save was refused";
    EXPECT_EQ(readFile(path), saved);
    EXPECT_EQ(listing, "Quarven.ini ");
}

// About 800 KB, Devices first.
std::string largeSettingsFile() {
    std::string file = companionSettings;
    for (int line = 0; file.size() < 800 * 1024; ++line)
        file += "Key" + std::to_string(line) + "=value " + std::to_string(line * 7) + " abcdefghijklmnop\n";
    return file;
}

// Fills the file system at `directory` to within about `left` bytes: a spare file of that size first, then
// a filler to the last byte, then the spare removed (a full btrfs cannot even shorten a file).
bool fillAllBut(const std::string& directory, std::size_t left) {
    writeFile(directory + "/spare", std::string(left, '\0'));
    const int filler = open((directory + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (filler < 0)
        return false;
    const std::string chunk(1 << 20, '\xff');
    while (write(filler, chunk.data(), chunk.size()) > 0) {
    }
    const bool full = errno == ENOSPC;
    close(filler);
    sync();
    const bool freed = unlink((directory + "/spare").c_str()) == 0;
    sync();
    return full && freed;
}

// A file system mounted without POSIX ACLs has no ACL to keep: the file is still replaced by the rename,
// atomically, not rewritten in place.
TEST(InPlaceRoad, NotTakenOnAFileSystemWithoutAcls) {
    TemporaryDirectory dir;
    const std::string mountPoint = dir.file("mnt");
    ASSERT_TRUE(std::filesystem::create_directory(mountPoint));
    if (const std::string why = mountBtrfs(dir.file("btrfs.img"), mountPoint, "noacl"); !why.empty())
        GTEST_SKIP() << why;
    const Mounted mounted(mountPoint);
    const std::string path = mountPoint + "/Quarven.ini";
    writeFile(path, companionSettings);
    if (getxattr(path.c_str(), "system.posix_acl_access", nullptr, 0) >= 0 || errno != EOPNOTSUPP)
        GTEST_SKIP() << "the file system mounted with noacl still has ACLs";
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);

    TIniFile iniFile(path);
    WritePortSelection(iniFile, com1And3);
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(readFile(path), saved);
    EXPECT_NE(after.st_ino, before.st_ino) << "rewritten in place";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(mountPoint), {}), 1) << "a file left beside";
}

// On btrfs every overwritten block takes a new one, so a file rewritten in place needs room for all of its
// new content, not only its growth: with less than that, the save is refused before a byte is overwritten.
// The folder allows no new file (immutable), so the save takes the in-place road.
TEST(InPlaceRoad, RefusedOnANearlyFullCopyOnWriteFileSystemLeavesTheFileAsItWas) {
    TemporaryDirectory dir;
    const std::string mountPoint = dir.file("mnt");
    ASSERT_TRUE(std::filesystem::create_directory(mountPoint));
    if (const std::string why = mountBtrfs(dir.file("btrfs.img"), mountPoint, "defaults"); !why.empty())
        GTEST_SKIP() << why;
    const Mounted mounted(mountPoint);
    const std::string folder = mountPoint + "/app", path = folder + "/Quarven.ini";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string before = largeSettingsFile();
    writeFile(path, before);
    ASSERT_TRUE(fillAllBut(mountPoint, 256 * 1024));
    ASSERT_TRUE(setDirectoryFlag(folder, FS_IMMUTABLE_FL, true)) << std::strerror(errno);

    struct stat untouched {};
    ASSERT_EQ(stat(path.c_str(), &untouched), 0);

    TIniFile iniFile(path);
    EXPECT_THROW(WritePortSelection(iniFile, com1And3), WriteError);
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    // Not even written and put back: the file's change time has not moved.
    EXPECT_TRUE(after.st_ctim.tv_sec == untouched.st_ctim.tv_sec &&
                after.st_ctim.tv_nsec == untouched.st_ctim.tv_nsec)
        << "the file was written to before the refusal";
    const std::string left = readFile(path);
    // Not compared by EXPECT_EQ: its line diff of 800 KB would take minutes.
    EXPECT_TRUE(left == before)
        << "torn: " << left.size() << " bytes, the first change at byte "
        << std::mismatch(left.begin(), left.end(), before.begin(), before.end()).first - left.begin();
    setDirectoryFlag(folder, FS_IMMUTABLE_FL, false);
}

// A file system out of inodes with blocks to spare: no temporary can be made (ENOSPC), and the file is
// written where it stands, its room checked as on any in-place save.
TEST(InPlaceRoad, NoInodeLeftForATemporary) {
    TemporaryDirectory dir;
    const std::string image = dir.file("ext4.img"), mountPoint = dir.file("mnt");
    ASSERT_TRUE(std::filesystem::create_directory(mountPoint));
    if (const std::string why = mountExt4(image, mountPoint, 8, "-N 64"); !why.empty())
        GTEST_SKIP() << why;
    const Mounted mounted(mountPoint);
    const std::string path = mountPoint + "/Quarven.ini";
    writeFile(path, companionSettings);
    int fillers = 0;
    for (;; ++fillers) {
        const int fd = open((mountPoint + "/f" + std::to_string(fillers)).c_str(), O_WRONLY | O_CREAT, 0600);
        if (fd < 0) {
            ASSERT_EQ(errno, ENOSPC);
            break;
        }
        close(fd);
    }
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);

    TIniFile iniFile(path);
    WritePortSelection(iniFile, com1And3);
    EXPECT_EQ(readFile(path), saved);
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
}

} // namespace
