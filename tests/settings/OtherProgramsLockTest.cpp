// Another program that locks the settings file while it rewrites it (flock, or an fcntl lock as lockf
// takes) is in the middle of its change: the save waits for it, about two seconds, and builds on its whole
// content, or is refused with the file as that program leaves it; it never builds on half of it. A lease
// (as Samba takes for an oplock) is let go when its holder is told, and waited for the same way. The
// other program runs in a child process, one step at a time; the save's pauses go through the seam, where
// the test lets that program take its next step.

#include "settings/PortSelection.h"
#include "settings/WriteError.h"
#include "settings/posix/SystemCalls.h"
#include "support/FailingSystemCalls.h"
#include "support/OtherProcess.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace settings;

const std::string firstHalf = "[Main]\nWindow=1\n" + std::string(4000, ';') + "\n";
const std::string secondHalf = "[Other]\n" + std::string(4000, '#') + "\nlast=1\n";
const std::string theirs = firstHalf + secondHalf;
const std::string ours = theirs + "[Devices]\nDevice2=COM2\n";

enum class Lock { Flock, Lockf };

const char* nameOf(Lock lock) {
    return lock == Lock::Flock ? "flock" : "lockf";
}

// The other program: takes its lock, empties the file and writes the first half; then, at the next
// step, the rest, and lets go.
std::unique_ptr<OtherProcess> rewritingUnderLock(const std::string& path, Lock lock) {
    static int fd = -1; // the child's own
    return std::make_unique<OtherProcess>(std::vector<std::function<void()>>{
        [&path, lock] {
            fd = open(path.c_str(), O_RDWR);
            if (fd < 0 || (lock == Lock::Flock ? flock(fd, LOCK_EX) : lockf(fd, F_LOCK, 0)) != 0 ||
                ftruncate(fd, 0) != 0 ||
                write(fd, firstHalf.data(), firstHalf.size()) != ssize_t(firstHalf.size()))
                _exit(3);
        },
        [] {
            if (write(fd, secondHalf.data(), secondHalf.size()) != ssize_t(secondHalf.size()))
                _exit(3);
            close(fd); // lets both kinds of lock go
        }});
}

// The save's calls, whose first pause lets the other program take its next step, and whose pauses are
// counted, never slept.
class PausesLetItGoOn : public FailingSystemCalls {
public:
    explicit PausesLetItGoOn(OtherProcess* other, bool temporaryRefused = false)
        : FailingSystemCalls(std::nullopt, temporaryRefused), other(other) {}
    void pause(unsigned milliseconds) override {
        if (pauses++ == 0 && other)
            other->step();
        waited += milliseconds;
    }
    OtherProcess* other;
    int pauses = 0;
    unsigned waited = 0;
};

TEST(OtherProgramsLock, TheReadWaitsForTheOtherProgramsRewriteToEnd) {
    for (const Lock lock : {Lock::Flock, Lock::Lockf}) {
        SCOPED_TRACE(nameOf(lock));
        TemporaryDirectory dir;
        const std::string path = dir.file("Quarven.ini");
        writeFile(path, "[Main]\nWindow=0\n");
        const auto other = rewritingUnderLock(path, lock);
        PausesLetItGoOn calls(other.get());

        const FileBytes read = readWholeFile(path, calls);
        ASSERT_EQ(read.status, FileBytes::Status::Read);
        EXPECT_EQ(read.bytes, theirs);
        EXPECT_EQ(calls.pauses, 1);
        replaceWholeFile(path, ours, read, calls);
        EXPECT_EQ(readFile(path), ours);
        EXPECT_TRUE(other->finished());
    }
}

// Still held after about two seconds: the read gives up, and nothing is written.
TEST(OtherProgramsLock, AReadStillHeldAfterTwoSecondsIsRefused) {
    for (const Lock lock : {Lock::Flock, Lock::Lockf}) {
        SCOPED_TRACE(nameOf(lock));
        TemporaryDirectory dir;
        const std::string path = dir.file("Quarven.ini");
        writeFile(path, "[Main]\nWindow=0\n");
        const auto other = rewritingUnderLock(path, lock);
        PausesLetItGoOn calls(nullptr);

        const FileBytes read = readWholeFile(path, calls);
        EXPECT_EQ(read.status, FileBytes::Status::Unreadable);
        EXPECT_EQ(read.error, EWOULDBLOCK);
        EXPECT_GE(calls.waited, 2000u);
        EXPECT_LE(calls.waited, 2500u);
        EXPECT_TRUE(other->finished());
        EXPECT_EQ(readFile(path), theirs);
    }
}

// The whole OK, with the real pauses, while the other program holds its lock longer than the save waits:
// the error, and the file is the other program's whole content once it has finished, never half of it.
TEST(OtherProgramsLock, OkDuringALockedRewriteLeavesTheOtherProgramsFileWhole) {
    for (const Lock lock : {Lock::Flock, Lock::Lockf}) {
        SCOPED_TRACE(nameOf(lock));
        TemporaryDirectory dir;
        const std::string path = dir.file("Quarven.ini");
        writeFile(path, "[Main]\nWindow=0\n[Devices]\nDevice1=COM1\n");
        TIniFile iniFile(path);
        ASSERT_EQ(ReadPortSelection(iniFile), (TPortSelection{{true, false, false, false}}));
        const auto other = rewritingUnderLock(path, lock);

        EXPECT_THROW(WritePortSelection(iniFile, TPortSelection{{false, true, false, false}}), WriteError);
        EXPECT_TRUE(other->finished());
        EXPECT_EQ(readFile(path), theirs);
        EXPECT_EQ(dir.listing(), "Quarven.ini ");
    }
}

// The other program starts its locked rewrite after our read, as our save begins: the look waits for its
// lock (on either road), then sees its whole file and leaves it, for the change to be made again from it.
TEST(OtherProgramsLock, TheReplaceWaitsForARewriteBegunAfterTheRead) {
    class StartsItAtTheTemporary : public PausesLetItGoOn {
    public:
        StartsItAtTheTemporary(std::string path, Lock lock, bool inPlace)
            : PausesLetItGoOn(nullptr, inPlace), path_(std::move(path)), lock_(lock) {}
        int makeTemporary(char* pathTemplate, mode_t mode) override {
            started_ = rewritingUnderLock(path_, lock_);
            other = started_.get();
            return PausesLetItGoOn::makeTemporary(pathTemplate, mode);
        }
        bool finished() { return started_ && started_->finished(); }

    private:
        std::string path_;
        Lock lock_;
        std::unique_ptr<OtherProcess> started_;
    };
    for (const Lock lock : {Lock::Flock, Lock::Lockf}) {
        for (const bool inPlace : {false, true}) {
            SCOPED_TRACE(std::string(nameOf(lock)) + (inPlace ? ", in place" : ", renamed"));
            TemporaryDirectory dir;
            const std::string path = dir.file("Quarven.ini");
            writeFile(path, "[Main]\nWindow=0\n");
            const FileBytes read = readWholeFile(path);
            StartsItAtTheTemporary calls(path, lock, inPlace);

            EXPECT_THROW(replaceWholeFile(path, "[Main]\nWindow=0\n[Devices]\nDevice2=COM2\n", read, calls),
                         FileChanged);
            EXPECT_EQ(calls.pauses, 1);
            EXPECT_TRUE(calls.finished());
            EXPECT_EQ(readFile(path), theirs);
            EXPECT_EQ(dir.listing(), "Quarven.ini ");
        }
    }
}

// A read lease on the file: an open for writing is refused with EWOULDBLOCK until its holder, told by
// the kernel, lets it go. Both roads open the file for writing: the rename road for its lock.
TEST(OtherProgramsLock, ALeaseIsWaitedFor) {
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "rename");
        TemporaryDirectory dir;
        const std::string path = dir.file("Quarven.ini");
        writeFile(path, theirs);
        const FileBytes read = readWholeFile(path);
        static int fd = -1; // the child's own
        OtherProcess holder({[&path] {
                                 std::signal(SIGIO,
                                             SIG_IGN); // told of the break, it lets go when the test says
                                 fd = open(path.c_str(), O_RDONLY);
                                 if (fd < 0 || fcntl(fd, F_SETLEASE, F_RDLCK) != 0)
                                     _exit(3);
                             },
                             [] {
                                 if (fcntl(fd, F_SETLEASE, F_UNLCK) != 0)
                                     _exit(3);
                             }});
        if (!holder.started())
            GTEST_SKIP() << "no lease can be taken here";
        PausesLetItGoOn calls(&holder, inPlace);

        replaceWholeFile(path, ours, read, calls);
        EXPECT_EQ(calls.pauses, 1);
        EXPECT_EQ(readFile(path), ours);
        EXPECT_TRUE(holder.finished());
    }
}

} // namespace
