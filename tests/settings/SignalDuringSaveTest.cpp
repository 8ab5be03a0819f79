// SIGTERM (a logout, kill), SIGHUP or SIGINT arriving in the middle of a save is held until the save has
// ended: no temporary is left, the file holds the new content, and the process then ends by that signal
// as it would have, also where the save runs in a thread of its own or two threads save at once. A
// file-size limit (ulimit -f) refuses the save rather than end the process by SIGXFSZ. Each signal is sent
// from the save's first write, through the seam, in a child process.

#include "settings/posix/SystemCalls.h"
#include "support/FailingSystemCalls.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <utility>

namespace {

using namespace settings;

const std::string before = "[Main]\nkeep=me\n", after = before + std::string(4 << 20, ';') + "\n";

// Does `action` at the save's first write.
class AtTheFirstWrite : public FailingSystemCalls {
public:
    explicit AtTheFirstWrite(std::function<void()> action, bool inPlace = false)
        : FailingSystemCalls(std::nullopt, inPlace), action_(std::move(action)) {}
    ssize_t write(int fd, const void* data, std::size_t size) override {
        if (made(Call::Write) == 0)
            action_();
        return FailingSystemCalls::write(fd, data, size);
    }

private:
    std::function<void()> action_;
};

// Runs `child` in a child process, which exits with what it gives; its wait status.
int statusOf(const std::function<int()>& child) {
    const pid_t pid = fork();
    if (pid == 0)
        _exit(child());
    int status = 0;
    return waitpid(pid, &status, 0) == pid ? status : -1;
}

std::string howItEnded(int status) {
    if (WIFSIGNALED(status))
        return std::string("ended by ") + strsignal(WTERMSIG(status));
    return WIFEXITED(status) ? "exited with " + std::to_string(WEXITSTATUS(status)) : "not waited for";
}

// Saves `after` into the file; 1 where it is refused, 0 where not: a signal held that never came.
int save(const std::string& path, SystemCalls& calls) {
    try {
        replaceWholeFile(path, after, readWholeFile(path), calls);
    } catch (const WriteError&) {
        return 1;
    }
    return 0;
}

TEST(SignalDuringSave, IsHeldUntilTheSaveHasEnded) {
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        for (const bool inPlace : {false, true}) {
            SCOPED_TRACE(std::string(strsignal(signal)) + (inPlace ? ", in place" : ", renamed"));
            TemporaryDirectory dir;
            const std::string path = dir.file("Quarven.ini");
            writeFile(path, before);
            const int status = statusOf([&] {
                std::signal(signal, SIG_DFL);
                AtTheFirstWrite calls([signal] { kill(getpid(), signal); }, inPlace);
                return save(path, calls);
            });
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << howItEnded(status);
            EXPECT_EQ(dir.listing(), "Quarven.ini ");
            EXPECT_TRUE(readFile(path) == after);
        }
    }
}

// The save runs in a worker that blocks SIGTERM, leaving it to the main thread; the main thread takes the
// SIGTERM (sigsuspend) while the save runs, and the save waits until it has. Once the save has ended, the
// signal must reach the process, which ends as soon as a thread lets it in.
TEST(SignalDuringSave, TakenByAnotherThreadReachesTheProcess) {
    TemporaryDirectory dir;
    const std::string path = dir.file("Quarven.ini");
    writeFile(path, before);
    const int status = statusOf([&] {
        std::signal(SIGTERM, SIG_DFL);
        sigset_t term;
        sigemptyset(&term);
        sigaddset(&term, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &term, nullptr); // the worker is started with it blocked
        std::promise<void> taken;
        AtTheFirstWrite calls([&taken] {
            kill(getpid(), SIGTERM);
            taken.get_future().wait();
        });
        int saved = -1;
        std::thread worker([&] { saved = save(path, calls); });
        sigset_t none;
        sigemptyset(&none);
        sigsuspend(&none); // returns once the save's catching has run in this thread
        taken.set_value();
        worker.join();
        pthread_sigmask(SIG_UNBLOCK, &term, nullptr);
        return saved == 0 ? 0 : 1;
    });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << howItEnded(status);
    EXPECT_EQ(dir.listing(), "Quarven.ini ");
    EXPECT_TRUE(readFile(path) == after);
}

// Two threads' saves overlap: the first ends while the second is in the middle of its own. Afterwards the
// program has its own handling back, and a SIGTERM ends it.
TEST(SignalDuringSave, OverlappingSavesInTwoThreadsGiveTheProgramItsHandlingBack) {
    TemporaryDirectory dir;
    const std::string first = dir.file("first.ini"), second = dir.file("second.ini");
    writeFile(first, before);
    writeFile(second, before);
    const int status = statusOf([&] {
        std::signal(SIGTERM, SIG_DFL);
        std::promise<void> firstWriting, secondWriting, firstDone;
        AtTheFirstWrite firstCalls([&] {
            firstWriting.set_value();
            secondWriting.get_future().wait();
        });
        AtTheFirstWrite secondCalls([&] {
            secondWriting.set_value();
            firstDone.get_future().wait();
        });
        int saved = 0;
        std::thread firstSaver([&] {
            saved += save(first, firstCalls);
            firstDone.set_value();
        });
        firstWriting.get_future().wait();
        std::thread secondSaver([&] { saved += save(second, secondCalls); });
        firstSaver.join();
        secondSaver.join();
        if (saved != 0)
            return 1;
        kill(getpid(), SIGTERM);
        return 0; // the catching of a save stayed in place
    });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << howItEnded(status);
    EXPECT_EQ(dir.listing(), "first.ini second.ini ");
    EXPECT_TRUE(readFile(first) == after && readFile(second) == after);
}

// A file-size limit below the new content's size: the write past it fails (EFBIG) and the save is refused,
// the file as it was and no temporary left, and the program's handling of SIGXFSZ is back afterwards.
TEST(SignalDuringSave, FileSizeLimitRefusesTheSaveWithoutEndingTheProcess) {
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "renamed");
        TemporaryDirectory dir;
        const std::string path = dir.file("Quarven.ini");
        writeFile(path, before);
        const int status = statusOf([&] {
            std::signal(SIGXFSZ, SIG_DFL);
            const rlimit limit{64 << 10, 64 << 10};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                return 3;
            FailingSystemCalls calls(std::nullopt, inPlace);
            if (save(path, calls) != 1)
                return 0;
            struct sigaction now {};
            return sigaction(SIGXFSZ, nullptr, &now) == 0 && now.sa_handler == SIG_DFL ? 1 : 2;
        });
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1)
            << howItEnded(status) << " (0: saved, 2: SIGXFSZ's handling not given back)";
        EXPECT_EQ(dir.listing(), "Quarven.ini ");
        EXPECT_EQ(readFile(path), before);
    }
}

} // namespace
