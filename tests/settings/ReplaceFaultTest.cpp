// Each system call of a replace made to fail in turn: the target keeps its bytes, no temporary is left
// behind, and the error names the settings file.

#include "settings/PortSelection.h"
#include "settings/WriteError.h"
#include "settings/posix/SystemCalls.h"
#include "support/FailingSystemCalls.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <ostream>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace settings;

struct FaultCase {
    const char* name;
    Call failing;
    int error;
    bool inPlace;         // the directory refuses the temporary, so the file is rewritten where it is
    bool lasting = false; // the call fails every time from the first failure on
    bool changed = false; // the file went meanwhile: FileChanged, so that the caller reads afresh
};

void PrintTo(const FaultCase& row, std::ostream* out) {
    *out << row.name;
}

class ReplaceFault : public testing::TestWithParam<FaultCase> {};

TEST_P(ReplaceFault, LeavesTheFileAsItWasAndNamesIt) {
    TemporaryDirectory dir;
    const std::string path = dir.file("Quarven.ini");
    const std::string before = "[Main]\r\nkeep=me\r\n";
    writeFile(path, before);
    const FaultCase& fault = GetParam();
    FailingSystemCalls calls(FailingSystemCalls::Fault{fault.failing, fault.error, 1, fault.lasting},
                             fault.inPlace);

    try {
        replaceWholeFile(path, std::string(100000, 'x'), readWholeFile(path), calls);
        FAIL() << "the change was not refused";
    } catch (const WriteError& error) {
        EXPECT_STREQ(error.what(), ("Unable to write to " + path).c_str());
        EXPECT_EQ(error.osError(), fault.error);
        EXPECT_EQ(dynamic_cast<const FileChanged*>(&error) != nullptr, fault.changed);
    }
    EXPECT_EQ(readFile(path), before);
    EXPECT_EQ(dir.listing(), "Quarven.ini ");
    // A file touched in place is synced once its old bytes and length are back.
    if (fault.inPlace && fault.failing != Call::OpenForUpdate) {
        EXPECT_GT(calls.made(Call::Sync), fault.failing == Call::Sync ? 1 : 0)
            << "the restored file was not synced";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ReplaceFault,
    testing::Values(FaultCase{"create_temporary_too_many_files", Call::MakeTemporary, EMFILE, false},
                    FaultCase{"write_no_space", Call::Write, ENOSPC, false},
                    FaultCase{"write_io_error", Call::Write, EIO, false},
                    FaultCase{"sync", Call::Sync, EIO, false}, FaultCase{"close", Call::Close, EIO, false},
                    FaultCase{"rename", Call::Rename, EACCES, false},
                    // The file is opened to be locked before the temporary takes its place: gone by then.
                    FaultCase{"open_to_lock_file_gone", Call::OpenForUpdate, ENOENT, false, false, true},
                    FaultCase{"in_place_open", Call::OpenForUpdate, EACCES, true},
                    FaultCase{"in_place_open_file_gone", Call::OpenForUpdate, ENOENT, true, false, true},
                    // The reserve grows the file before it fails: the file is cut back.
                    FaultCase{"in_place_reserve_disk_full", Call::Reserve, ENOSPC, true},
                    // After the new bytes went in: the previous ones are written back.
                    FaultCase{"in_place_write", Call::Write, EIO, true},
                    // Nothing was overwritten and nothing can be written back: the reserved growth is cut.
                    FaultCase{"in_place_disk_full_from_the_first_write", Call::Write, ENOSPC, true, true},
                    FaultCase{"in_place_truncate", Call::Truncate, EIO, true},
                    FaultCase{"in_place_sync", Call::Sync, EIO, true}),
    [](const testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

// A write that stops short, then a full disk: the bytes the short write overwrote must be written back.
TEST(Replace, InPlaceWritesBackWhatAShortWriteOverwroteBeforeTheDiskFilled) {
    class ShortThenFull : public SystemCalls {
    public:
        int makeTemporary(char*, mode_t) override { // a folder that allows no new file: in place
            errno = EACCES;
            return -1;
        }
        ssize_t write(int fd, const void* data, std::size_t size) override {
            ++writes;
            if (writes == 2) {
                errno = ENOSPC;
                return -1;
            }
            return SystemCalls::write(fd, data, writes == 1 ? std::min<std::size_t>(size, 8) : size);
        }
        int writes = 0;
    };
    TemporaryDirectory dir;
    const std::string path = dir.file("Quarven.ini");
    const std::string before = "[Main]\r\nkeep=me\r\n";
    writeFile(path, before);
    ShortThenFull calls;
    EXPECT_THROW(replaceWholeFile(path, std::string(100000, 'x'), readWholeFile(path), calls), WriteError);
    EXPECT_GE(calls.writes, 3) << "nothing was written back";
    EXPECT_EQ(readFile(path), before);
    EXPECT_EQ(dir.listing(), "Quarven.ini ");
}

// A file longer than one read, so that a read can fail in the middle of it.
std::string longerThanOneRead() {
    std::string file = "[Main]\n";
    for (int key = 0; file.size() < 300000; ++key)
        file += "Key" + std::to_string(key) + "=value\n";
    return file;
}

struct ReadFaultCase {
    const char* name;
    int error;
    bool readsWhole; // false: the read and the in-place save are refused with the error
};

void PrintTo(const ReadFaultCase& row, std::ostream* out) {
    *out << row.name;
}

class ReadFault : public testing::TestWithParam<ReadFaultCase> {};

// The second read of the file fails: an error is never taken for the file's end nor tried again, an
// interrupted read is; both where the file is read and where it is read again to be rewritten in place.
TEST_P(ReadFault, IsNeverTakenForTheEndOfTheFile) {
    const ReadFaultCase& fault = GetParam();
    TemporaryDirectory dir;
    const std::string path = dir.file("Quarven.ini");
    const std::string before = longerThanOneRead();
    writeFile(path, before);

    FailingSystemCalls reading(FailingSystemCalls::Fault{Call::Read, fault.error, 2});
    const FileBytes read = readWholeFile(path, reading);
    if (fault.readsWhole) {
        EXPECT_EQ(read.status, FileBytes::Status::Read);
        EXPECT_TRUE(read.bytes == before)
            << "read " << read.bytes.size() << " of " << before.size() << " bytes";
    } else {
        EXPECT_EQ(read.status, FileBytes::Status::Unreadable);
        EXPECT_EQ(read.error, fault.error);
        EXPECT_EQ(reading.made(Call::Read), 2) << "a failed read was tried again";
    }

    const std::string after = before + "[Devices]\nDevice1=COM1\n";
    FailingSystemCalls inPlace(FailingSystemCalls::Fault{Call::Read, fault.error, 2}, true);
    try {
        replaceWholeFile(path, after, readWholeFile(path), inPlace);
        EXPECT_TRUE(fault.readsWhole) << "saved in place from a file read in part";
        EXPECT_TRUE(readFile(path) == after);
    } catch (const WriteError& error) {
        EXPECT_FALSE(fault.readsWhole) << "refused: " << std::strerror(error.osError());
        EXPECT_EQ(error.osError(), fault.error);
        EXPECT_TRUE(readFile(path) == before);
    }
    EXPECT_EQ(dir.listing(), "Quarven.ini ");
}

INSTANTIATE_TEST_SUITE_P(Reads, ReadFault,
                         testing::Values(ReadFaultCase{"io_error", EIO, false},
                                         ReadFaultCase{"interrupted", EINTR, true}),
                         [](const testing::TestParamInfo<ReadFaultCase>& info) { return info.param.name; });

struct WriteFaultCase {
    const char* name;
    FailingSystemCalls::Fault fault;
    int error; // 0: the save is made whole; else it is refused with this error
};

void PrintTo(const WriteFaultCase& row, std::ostream* out) {
    *out << row.name;
}

class WriteFault : public testing::TestWithParam<std::tuple<WriteFaultCase, bool>> {};

// A write that puts fewer bytes than asked is carried on from where it stopped; one that puts none at
// all is a full disk, whatever errno an earlier call left. On both roads.
TEST_P(WriteFault, ShortIsCarriedOnAndNothingIsADiskFull) {
    const auto& [fault, inPlace] = GetParam();
    TemporaryDirectory dir;
    const std::string path = dir.file("Quarven.ini");
    const std::string before = "[Main]\r\nkeep=me\r\n";
    const std::string after = before + "[Devices]\r\nDevice1=COM1\r\n";
    writeFile(path, before);
    FailingSystemCalls calls(fault.fault, inPlace);

    try {
        replaceWholeFile(path, after, readWholeFile(path), calls);
        EXPECT_EQ(fault.error, 0) << "the save was made";
        EXPECT_EQ(readFile(path), after);
    } catch (const WriteError& error) {
        EXPECT_EQ(error.osError(), fault.error);
        EXPECT_EQ(readFile(path), before);
    }
    EXPECT_TRUE(calls.faulted());
    EXPECT_EQ(dir.listing(), "Quarven.ini ");
}

INSTANTIATE_TEST_SUITE_P(
    Writes, WriteFault,
    testing::Combine(
        testing::Values(
            WriteFaultCase{"one_byte_short", {Call::Write, 0, 1, false, Effect::WritesOneShort}, 0},
            WriteFaultCase{"nothing_written", {Call::Write, EAGAIN, 1, true, Effect::WritesNothing}, ENOSPC}),
        testing::Bool()),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_in_place" : "");
    });

// posix_fallocate itself refuses the growth of a file rewritten in place: the refusal is reported, and not
// a byte of the file was overwritten before it.
TEST(Replace, InPlaceRefusedReserveOverwritesNothing) {
    TemporaryDirectory dir;
    const std::string path = dir.file("Quarven.ini");
    const std::string before = "[Main]\nkeep=me\n";
    writeFile(path, before);
    FailingSystemCalls calls(FailingSystemCalls::Fault{Call::Reserve, 0, 1, false, Effect::RefusedBySystem},
                             /*temporaryRefused=*/true);
    try {
        replaceWholeFile(path, before + "[Devices]\nDevice1=COM1\n", readWholeFile(path), calls);
        ADD_FAILURE() << "the save was made";
    } catch (const WriteError& error) {
        EXPECT_EQ(error.osError(), EINVAL); // what posix_fallocate says of a negative length
    }
    EXPECT_EQ(calls.made(Call::Write), 0) << "the file was written before the reserve was known to fail";
    EXPECT_EQ(readFile(path), before);
}

// A hard-linked file is rewritten where it stands; a change that keeps the length (COM1 to COM2) needs no
// growth reserved.
TEST(Replace, InPlaceChangeOfTheSameLength) {
    TemporaryDirectory dir;
    TIniFile iniFile(dir.file("Quarven.ini"));
    writeFile(iniFile.path(), "[Main]\na=1\n[Devices]\nDevice1=COM1\n");
    ASSERT_EQ(link(iniFile.path().c_str(), dir.file("link").c_str()), 0);

    WritePortSelection(iniFile, TPortSelection{{false, true, false, false}});
    EXPECT_EQ(readFile(iniFile.path()), "[Main]\na=1\n[Devices]\nDevice2=COM2\n");
    EXPECT_EQ(readFile(dir.file("link")), readFile(iniFile.path())) << "the hard link was split";
}

// Root's save must not hand the companion application's file over to root: the new file takes the old
// one's owner, group and permissions, and where it cannot take them, the file is rewritten in place.
TEST(Replace, AsRootKeepsTheFilesOwnerGroupAndPermissions) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give a file another owner";
    constexpr uid_t nobody = 65534;
    for (const bool ownerRefused : {false, true}) {
        SCOPED_TRACE(ownerRefused ? "fchown refused" : "fchown works");
        TemporaryDirectory dir;
        const std::string path = dir.file("Quarven.ini");
        writeFile(path, "[Main]\n");
        ASSERT_EQ(chown(path.c_str(), nobody, nobody), 0);
        ASSERT_EQ(chmod(path.c_str(), 0640), 0);
        struct stat before {};
        ASSERT_EQ(stat(path.c_str(), &before), 0);
        FailingSystemCalls refusingOwner(FailingSystemCalls::Fault{Call::ChangeOwner, EPERM});
        SystemCalls& calls = ownerRefused ? refusingOwner : realSystemCalls();

        replaceWholeFile(path, "[Main]\n[Devices]\nDevice1=COM1\n", readWholeFile(path), calls);
        struct stat after {};
        ASSERT_EQ(stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_uid, nobody);
        EXPECT_EQ(after.st_gid, nobody);
        EXPECT_EQ(after.st_mode & 07777, 0640u);
        EXPECT_EQ(after.st_ino == before.st_ino, ownerRefused) << "renamed over, or written in place";
        EXPECT_EQ(readFile(path), "[Main]\n[Devices]\nDevice1=COM1\n");
        EXPECT_EQ(dir.listing(), "Quarven.ini ");
    }
}

// Makes fallocate fail in this process as on a file system without it (NFSv3 and others), where
// posix_fallocate falls back on writing into each new block itself.
bool withoutFallocate() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fallocate, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

TEST(Replace, InPlaceWhereTheFileSystemHasNoFallocate) {
    TemporaryDirectory dir;
    const std::string path = dir.file("Quarven.ini");
    // Several blocks long, so that the fallback would look into blocks the file already has.
    const std::string before = "[Main]\n;" + std::string(20000, '-') + "\n";
    const std::string longer = before + "[Devices]\nDevice1=COM1\n";
    writeFile(path, before);

    const pid_t child = fork();
    if (child == 0) {
        FailingSystemCalls calls(std::nullopt, /*temporaryRefused=*/true);
        if (!withoutFallocate())
            _exit(2);
        try {
            replaceWholeFile(path, longer, readWholeFile(path), calls);
        } catch (const WriteError& error) {
            std::fprintf(stderr, "refused: %s\n", std::strerror(error.osError()));
            _exit(1);
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2)
        GTEST_SKIP() << "no seccomp filter can be set here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readFile(path), longer);
}

// Short and interrupted writes are carried on until every byte is out.
class ChoppyCalls : public SystemCalls {
public:
    ssize_t write(int fd, const void* data, std::size_t size) override {
        if (++calls_ % 3 == 0) {
            errno = EINTR;
            return -1;
        }
        return SystemCalls::write(fd, data, size < 7 ? size : 7);
    }

private:
    int calls_ = 0;
};

TEST(Replace, CarriesOnAfterShortAndInterruptedWrites) {
    TemporaryDirectory dir;
    const std::string path = dir.file("Quarven.ini");
    std::string bytes;
    for (int i = 0; i < 1000; ++i)
        bytes += static_cast<char>(i * 7);
    ChoppyCalls calls;
    replaceWholeFile(path, bytes, readWholeFile(path), calls);
    EXPECT_EQ(readFile(path), bytes);
    EXPECT_EQ(dir.listing(), "Quarven.ini ");
}

// The in-place road, when it works, gives the same result as the rename: longer and shorter content.
TEST(Replace, InPlaceWhenTheDirectoryRefusesTheTemporary) {
    TemporaryDirectory dir;
    const std::string path = dir.file("Quarven.ini");
    writeFile(path, "[Main]\na=1\n");
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    FailingSystemCalls calls(std::nullopt, /*temporaryRefused=*/true);

    replaceWholeFile(path, "[Main]\na=1\n[Devices]\nDevice1=COM1\n", readWholeFile(path), calls);
    EXPECT_EQ(readFile(path), "[Main]\na=1\n[Devices]\nDevice1=COM1\n");
    replaceWholeFile(path, "[M]\n", readWholeFile(path), calls);
    EXPECT_EQ(readFile(path), "[M]\n");

    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(dir.listing(), "Quarven.ini ");
}

// Where the rename road cannot be taken, the temporary goes and the file is written where it stands: a
// rename refused because the file is a mount point (a bind-mounted file) or lies on another file system
// than its folder; a temporary refused for want of inodes or quota while the file system has blocks; a
// chmod the file system refuses (FUSE: ENOSYS) where the temporary has not got the file's mode.
TEST(Replace, InPlaceWhereTheRenameRoadIsRefused) {
    const struct {
        Call call;
        int error;
    } faults[] = {{Call::Rename, EBUSY},         {Call::Rename, EXDEV},     {Call::MakeTemporary, ENOSPC},
                  {Call::MakeTemporary, EDQUOT}, {Call::ChangeMode, EPERM}, {Call::ChangeMode, ENOSYS}};
    for (const auto& fault : faults) {
        SCOPED_TRACE(std::string(nameOf(fault.call)) + " " + std::strerror(fault.error));
        TemporaryDirectory dir;
        const std::string path = dir.file("Quarven.ini");
        writeFile(path, "[Main]\na=1\n");
        struct stat before {};
        ASSERT_EQ(stat(path.c_str(), &before), 0);
        FailingSystemCalls calls(FailingSystemCalls::Fault{fault.call, fault.error});

        replaceWholeFile(path, "[Main]\na=1\n[Devices]\nDevice1=COM1\n", readWholeFile(path), calls);
        EXPECT_TRUE(calls.faulted());
        EXPECT_EQ(readFile(path), "[Main]\na=1\n[Devices]\nDevice1=COM1\n");
        struct stat after {};
        ASSERT_EQ(stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(dir.listing(), "Quarven.ini ");
    }
}

// No chmod where the temporary has the file's mode already: a file system of fixed modes refuses every one.
TEST(Replace, NoChmodToTheModeTheTemporaryHas) {
    TemporaryDirectory dir;
    const std::string path = dir.file("Quarven.ini");
    writeFile(path, "[Main]\n");
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    FailingSystemCalls calls(FailingSystemCalls::Fault{Call::ChangeMode, ENOSYS});
    replaceWholeFile(path, "[Main]\n[Devices]\nDevice1=COM1\n", readWholeFile(path), calls);
    EXPECT_EQ(calls.made(Call::ChangeMode), 0);
    EXPECT_EQ(readFile(path), "[Main]\n[Devices]\nDevice1=COM1\n");
}

TEST(Replace, NewFileRefusedWhenTheDirectoryRefusesTheTemporary) {
    TemporaryDirectory dir;
    FailingSystemCalls calls(std::nullopt, /*temporaryRefused=*/true);
    EXPECT_THROW(replaceWholeFile(dir.file("Quarven.ini"), "x", FileBytes{}, calls), WriteError);
    EXPECT_EQ(dir.listing(), "");
}

} // namespace
