// Saves on the real file system where permissions, links and odd file types decide the outcome.
// Root may write anything, so when started as root this program first becomes the unprivileged user
// "nobody" (uid and gid 65534).

#include "settings/FileSystem.h"
#include "settings/PortSelection.h"
#include "settings/WriteError.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

namespace {

using namespace settings;

// The first and third of four ports; the saves below write it as Device1=COM1 and Device3=COM3.
const TPortSelection com1And3{{true, false, true, false}};
// CRLF line ends, with a [Devices] entry the save must replace; the expected results show the CRLF
// kept.
const std::string companionSettings = "[Main]\r\nWindow=1\r\n[Devices]\r\nDevice2=COM2\r\n";

// Keeps the permission bits with the set-id and sticky bits (07777); a path that cannot be stat'ed
// reads as 0.
mode_t modeOf(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// `osError` 0: any error will do.
void expectRefused(TIniFile& iniFile, const TPortSelection& selection, int osError = 0) {
    // Passes only if a WriteError comes out; any other exception leaves this function and fails
    // the test.
    try {
        WritePortSelection(iniFile, selection);
        ADD_FAILURE() << "the save was not refused";
    } catch (const WriteError& error) {
        // The message carries the settings file's full path.
        EXPECT_EQ(std::string(error.what()), "Unable to write to " + iniFile.path());
        if (osError != 0) {
            EXPECT_EQ(error.osError(), osError) << std::strerror(error.osError());
        }
    }
}

TEST(RealFileSystem, ReadOnlyFileIsRefusedAndKept) {
    TemporaryDirectory dir;
    TIniFile iniFile(dir.file("Quarven.ini"));
    writeFile(iniFile.path(), companionSettings);
    // Unwritable only because main gives up root before any test runs.
    chmod(iniFile.path().c_str(), 0444);

    expectRefused(iniFile, com1And3);
    EXPECT_EQ(readFile(iniFile.path()), companionSettings);
    // The trailing space belongs to each listed name; no temporary is left beside the file.
    EXPECT_EQ(dir.listing(), "Quarven.ini ");
}

// Nothing to erase and nothing to write: the file is not touched, so its being read-only is no failure.
TEST(RealFileSystem, NoPortIntoReadOnlyFileWithoutDevicesWritesNothing) {
    TemporaryDirectory dir;
    TIniFile iniFile(dir.file("Quarven.ini"));
    writeFile(iniFile.path(), "[Main]\r\nWindow=1\r\n");
    chmod(iniFile.path().c_str(), 0444);
    struct stat before {};
    ASSERT_EQ(stat(iniFile.path().c_str(), &before), 0);

    // An empty selection and no [Devices] section: there is nothing to erase and nothing to add.
    EXPECT_NO_THROW(WritePortSelection(iniFile, TPortSelection{}));
    struct stat after {};
    ASSERT_EQ(stat(iniFile.path().c_str(), &after), 0);
    // A rename would give a new inode and a rewrite a new modification time, so equal values show
    // the file untouched.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(readFile(iniFile.path()), "[Main]\r\nWindow=1\r\n");
    EXPECT_EQ(dir.listing(), "Quarven.ini ");
}

TEST(RealFileSystem, NewFileInReadOnlyDirectoryIsRefused) {
    TemporaryDirectory dir;
    TIniFile iniFile(dir.file("Quarven.ini"));
    // With the directory unwritable, neither a temporary nor the file itself can be created.
    chmod(dir.path().c_str(), 0555);

    expectRefused(iniFile, com1And3);
    EXPECT_EQ(dir.listing(), "");
}

TEST(RealFileSystem, WritableFileInReadOnlyDirectoryIsRewrittenInPlace) {
    TemporaryDirectory dir;
    TIniFile iniFile(dir.file("Quarven.ini"));
    writeFile(iniFile.path(), companionSettings);
    chmod(dir.path().c_str(), 0555);

    // The file itself is still writable, so the save cannot go through a temporary and is made
    // where the file stands.
    WritePortSelection(iniFile, com1And3);
    EXPECT_EQ(readFile(iniFile.path()),
              "[Main]\r\nWindow=1\r\n[Devices]\r\nDevice1=COM1\r\nDevice3=COM3\r\n");
    // Saving an empty selection drops the whole [Devices] section, header included.
    WritePortSelection(iniFile, TPortSelection{});
    EXPECT_EQ(readFile(iniFile.path()), "[Main]\r\nWindow=1\r\n");
}

TEST(RealFileSystem, PermissionsAreKeptAndANewFileFollowsTheUmask) {
    TemporaryDirectory dir;
    TIniFile kept(dir.file("Quarven.ini"));
    writeFile(kept.path(), companionSettings);
    chmod(kept.path().c_str(), 0640);
    WritePortSelection(kept, com1And3);
    EXPECT_EQ(modeOf(kept.path()), 0640u);

    // A umask of 027 clears group write and every bit for others; 0666 less 027 gives the expected
    // 0640.
    const mode_t previous = umask(027);
    TIniFile created(dir.file("New.ini"));
    WritePortSelection(created, com1And3);
    // Restored so that later tests in this process create files under the previous mask.
    umask(previous);
    EXPECT_EQ(modeOf(created.path()), 0640u);
}

// A rename would leave the file's other name with the old content: a file with two links is written in
// place, and both names see the save.
TEST(RealFileSystem, BothNamesOfAFileWithTwoLinksSeeTheSave) {
    TemporaryDirectory dir;
    TIniFile iniFile(dir.file("Quarven.ini"));
    writeFile(iniFile.path(), companionSettings);
    // The file now has two names and a link count of 2.
    ASSERT_EQ(link(iniFile.path().c_str(), dir.file("Other.ini").c_str()), 0);

    WritePortSelection(iniFile, com1And3);
    const std::string saved = "[Main]\r\nWindow=1\r\n[Devices]\r\nDevice1=COM1\r\nDevice3=COM3\r\n";
    EXPECT_EQ(readFile(iniFile.path()), saved);
    EXPECT_EQ(readFile(dir.file("Other.ini")), saved);
    EXPECT_EQ(dir.listing(), "Other.ini Quarven.ini ");
}

TEST(RealFileSystem, SymbolicLinkStaysALinkAndItsTargetChanges) {
    TemporaryDirectory dir, elsewhere;
    const std::string target = elsewhere.file("real.ini");
    writeFile(target, companionSettings);
    // The relative target resolves only if both temporary directories share one parent, which this
    // test relies on.
    std::filesystem::create_symlink("../" + std::filesystem::path(elsewhere.path()).filename().string() +
                                        "/real.ini",
                                    dir.file("hop.ini"));
    // A chain of two links: Quarven.ini to hop.ini to real.ini.
    std::filesystem::create_symlink("hop.ini", dir.file("Quarven.ini"));
    TIniFile iniFile(dir.file("Quarven.ini"));

    WritePortSelection(iniFile, com1And3);
    EXPECT_TRUE(std::filesystem::is_symlink(iniFile.path()));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("hop.ini")));
    EXPECT_EQ(readFile(target), "[Main]\r\nWindow=1\r\n[Devices]\r\nDevice1=COM1\r\nDevice3=COM3\r\n");
    // Reading follows the same chain and sees what the save wrote.
    EXPECT_EQ(ReadPortSelection(iniFile), com1And3);
    // No temporary is left in the directory of the real file.
    EXPECT_EQ(elsewhere.listing(), "real.ini ");
}

TEST(RealFileSystem, DanglingLinkGetsItsTargetCreated) {
    TemporaryDirectory dir;
    std::filesystem::create_symlink("target.ini", dir.file("Quarven.ini"));
    TIniFile iniFile(dir.file("Quarven.ini"));
    // A link to nothing reads as no ports selected.
    EXPECT_EQ(ReadPortSelection(iniFile), TPortSelection{});

    WritePortSelection(iniFile, com1And3);
    EXPECT_TRUE(std::filesystem::is_symlink(iniFile.path()));
    // A file made from nothing gets LF line ends, unlike the CRLF kept in an existing file.
    EXPECT_EQ(readFile(dir.file("target.ini")), "[Devices]\nDevice1=COM1\nDevice3=COM3\n");
}

// A link loop, a directory, a FIFO with no writer (a blocking open would wait forever) and a file we may
// write but not read: each reads as empty at once, and a save is refused rather than written over what it
// cannot see, with the error the read met.
TEST(RealFileSystem, WhatCannotBeReadReadsEmptyAndIsNeverWrittenOver) {
    TemporaryDirectory dir;
    const std::string path = dir.file("Quarven.ini");
    // Each row names its trace, builds the unreadable thing at the path, and gives the error both
    // saves must report.
    const struct {
        const char* what;
        std::function<void()> make;
        int osError;
    } cases[] = {
        {"link loop", [&] { std::filesystem::create_symlink("Quarven.ini", path); }, ELOOP},
        {"directory", [&] { std::filesystem::create_directory(path); }, EISDIR},
        {"FIFO", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }, EINVAL},
        {"write-only file",
         [&] {
             writeFile(path, companionSettings);
             // Mode 0200: the owner may write but not read.
             chmod(path.c_str(), 0200);
         },
         EACCES},
    };
    for (const auto& unreadable : cases) {
        SCOPED_TRACE(unreadable.what);
        // Clears what the previous row made, the directory included; a symbolic link is removed
        // itself, not its target.
        std::filesystem::remove_all(path);
        unreadable.make();
        TIniFile iniFile(path);
        EXPECT_EQ(ReadPortSelection(iniFile), TPortSelection{});
        expectRefused(iniFile, com1And3, unreadable.osError);
        // Even the empty selection, which only erases, is refused.
        expectRefused(iniFile, TPortSelection{}, unreadable.osError);
    }
    // The last row's write-only file is left at the path and still reads as unreadable.
    EXPECT_EQ(readWholeFile(path).status, FileBytes::Status::Unreadable);
    // Once it can be read again, its bytes show that neither refused save wrote to it.
    chmod(path.c_str(), 0600);
    EXPECT_EQ(readFile(path), companionSettings);
}

void becomeUnprivileged() {
    constexpr uid_t nobody = 65534;
    // Nothing to drop unless the effective user is root.
    if (geteuid() != 0)
        return;
    // Supplementary groups and the group go first, since after setuid to an unprivileged user they
    // could no longer be changed.
    if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) {
        std::perror("cannot drop root privileges");
        // Stopping here keeps the permission tests from running as root, which may write anything.
        std::exit(1);
    }
}

} // namespace

int main(int argc, char** argv) {
    // Before the tests are set up, so every test runs without root.
    becomeUnprivileged();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
