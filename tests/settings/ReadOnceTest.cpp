// A program that reads the selection and then saves reads the file once: the save starts from what the
// read found, as long as the file is still that version. Watched through inotify, which sees every open
// and read of the file whoever makes it.

#include "settings/PortSelection.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

using namespace settings;

// The opens and reads of one file, from the moment this is made.
class FileWatch {
public:
    explicit FileWatch(const std::string& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0)
            inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_ACCESS);
    }
    ~FileWatch() {
        if (fd_ >= 0)
            close(fd_);
    }
    bool watching() const { return fd_ >= 0; }
    // How many opens and reads there have been since the last call.
    int eventsSince() {
        alignas(inotify_event) char buffer[4096];
        int events = 0;
        for (;;) {
            const ssize_t got = read(fd_, buffer, sizeof buffer);
            if (got <= 0)
                return events;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->mask & (IN_OPEN | IN_ACCESS))
                    ++events;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int fd_;
};

TEST(ReadOnce, ASaveAfterTheReadDoesNotReadTheFileAgain) {
    TemporaryDirectory dir;
    TIniFile iniFile(dir.file("Quarven.ini"));
    writeFile(iniFile.path(), "[Main]\nx=1\n[Devices]\nDevice1=COM1\n[Other]\ny=2\n");
    FileWatch watch(iniFile.path());
    if (!watch.watching())
        GTEST_SKIP() << "no inotify here: " << std::strerror(errno);

    EXPECT_EQ(ReadPortSelection(iniFile), (TPortSelection{{true, false, false, false}}));
    EXPECT_GT(watch.eventsSince(), 0) << "the watch sees the read";
    WritePortSelection(iniFile, TPortSelection{{false, false, true, false}});
    EXPECT_EQ(watch.eventsSince(), 0) << "the save read the file again";
    EXPECT_EQ(readFile(iniFile.path()), "[Main]\nx=1\n[Devices]\nDevice3=COM3\n[Other]\ny=2\n");

    // With nothing read first, the save reads the file itself.
    FileWatch saved(iniFile.path());
    WritePortSelection(iniFile, TPortSelection{{false, true, false, false}});
    EXPECT_GT(saved.eventsSince(), 0);
    EXPECT_EQ(readFile(iniFile.path()), "[Main]\nx=1\n[Devices]\nDevice2=COM2\n[Other]\ny=2\n");
}

} // namespace
