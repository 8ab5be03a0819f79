// SIGTERM (a logout, kill), SIGHUP or SIGINT arriving in the middle of a save is held until the save has
// ended: no temporary is left, the file holds the new content, and the process then ends by that signal
// as it would have. The signal is sent from the save's first write, through the seam, in a child process.

#include "settings/posix/FileSystemPosix.h"
#include "support/FailingSystemCalls.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

using namespace settings;

class SignalAtTheFirstWrite : public FailingSystemCalls {
public:
    SignalAtTheFirstWrite(int signal, bool inPlace)
        : FailingSystemCalls(std::nullopt, inPlace), signal_(signal) {}
    ssize_t write(int fd, const void* data, std::size_t size) override {
        if (made(Call::Write) == 0)
            kill(getpid(), signal_);
        return FailingSystemCalls::write(fd, data, size);
    }

private:
    int signal_;
};

TEST(SignalDuringSave, IsHeldUntilTheSaveHasEnded) {
    const std::string before = "[Main]\nkeep=me\n", after = before + std::string(4 << 20, ';') + "\n";
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        for (const bool inPlace : {false, true}) {
            SCOPED_TRACE(std::string(strsignal(signal)) + (inPlace ? ", in place" : ", renamed"));
            TemporaryDirectory dir;
            const std::string path = dir.file("Quarven.ini");
            writeFile(path, before);
            const pid_t child = fork();
            if (child == 0) {
                std::signal(signal, SIG_DFL);
                SignalAtTheFirstWrite calls(signal, inPlace);
                try {
                    replaceWholeFile(path, after, readWholeFile(path), calls);
                } catch (const WriteError&) {
                    _exit(1);
                }
                _exit(0); // the signal was lost
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
                << (WIFEXITED(status) ? "exited with " + std::to_string(WEXITSTATUS(status)) : "killed");
            EXPECT_EQ(dir.listing(), "Quarven.ini ");
            EXPECT_TRUE(readFile(path) == after);
        }
    }
}

} // namespace
