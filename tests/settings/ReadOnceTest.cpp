// OK reads the file once, at OK: the read that set the boxes keeps nothing (no descriptor, so that a stick
// can be unmounted while the dialog is open), and a change another program made since, however alike in
// size and time, is what the save builds on. Watched through inotify, which sees every open and read of
// the file whoever makes it.

#include "settings/PortSelection.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

namespace {

using namespace settings;

// The read-only opens and the reads of one file, from the moment this is made.
class FileWatch {
public:
    explicit FileWatch(const std::string& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0)
            inotify_add_watch(fd_, path.c_str(), IN_ACCESS | IN_CLOSE_NOWRITE);
    }
    ~FileWatch() {
        if (fd_ >= 0)
            close(fd_);
    }
    bool watching() const { return fd_ >= 0; }
    struct Events {
        int readOpens = 0; // opens for reading only, counted as they close
        int reads = 0;
    };
    Events since() {
        alignas(inotify_event) char buffer[4096];
        Events events;
        for (;;) {
            const ssize_t got = read(fd_, buffer, sizeof buffer);
            if (got <= 0)
                return events;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                events.readOpens += (event->mask & IN_CLOSE_NOWRITE) != 0;
                events.reads += (event->mask & IN_ACCESS) != 0;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int fd_;
};

// How many of this process's descriptors are open on the file.
int descriptorsOn(const std::string& path) {
    struct stat file {};
    if (stat(path.c_str(), &file) != 0)
        return 0;
    int open = 0;
    DIR* const fds = opendir("/proc/self/fd");
    while (const dirent* entry = fds ? readdir(fds) : nullptr) {
        struct stat status {};
        if (entry->d_name[0] != '.' && fstatat(dirfd(fds), entry->d_name, &status, 0) == 0 &&
            status.st_dev == file.st_dev && status.st_ino == file.st_ino)
            ++open;
    }
    if (fds)
        closedir(fds);
    return open;
}

// Another program rewrites its section at the same size and sets the modification time back, as a
// file system of two-second times shows a change made in the same second.
void changeAtTheSameSizeAndTime(const std::string& path) {
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    const int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(pwrite(fd, "x=2", 3, 7), 3);
    close(fd);
    const timespec times[2] = {status.st_atim, status.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(ReadOnce, OkReadsTheFileOnceAtOk) {
    TemporaryDirectory dir;
    TIniFile iniFile(dir.file("Quarven.ini"));
    writeFile(iniFile.path(), "[Main]\nx=1\n[Devices]\nDevice1=COM1\n[Other]\ny=2\n");
    FileWatch watch(iniFile.path());
    if (!watch.watching())
        GTEST_SKIP() << "no inotify here: " << std::strerror(errno);

    EXPECT_EQ(ReadPortSelection(iniFile), (TPortSelection{{true, false, false, false}}));
    EXPECT_GT(watch.since().reads, 0) << "the watch sees the read";
    EXPECT_EQ(descriptorsOn(iniFile.path()), 0) << "the start-up read keeps the file open";

    changeAtTheSameSizeAndTime(iniFile.path());
    WritePortSelection(iniFile, TPortSelection{{false, false, true, false}});
    const FileWatch::Events atOk = watch.since();
    EXPECT_EQ(atOk.readOpens, 1);
    EXPECT_GT(atOk.reads, 0) << "the save did not read the file";
    EXPECT_EQ(readFile(iniFile.path()), "[Main]\nx=2\n[Devices]\nDevice3=COM3\n[Other]\ny=2\n");
    EXPECT_EQ(descriptorsOn(iniFile.path()), 0);
}

} // namespace
