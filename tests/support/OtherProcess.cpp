#include "OtherProcess.h"

#include <sys/wait.h>
#include <unistd.h>

#include <utility>
#include <vector>

OtherProcess::OtherProcess(std::vector<std::function<void()>> steps) : steps_(steps.size()) {
    int go[2], done[2];
    if (pipe(go) != 0 || pipe(done) != 0)
        return;
    child_ = fork();
    if (child_ == 0) {
        close(go[1]);
        close(done[0]);
        char byte = 0;
        for (std::size_t step = 0; step < steps.size(); ++step) {
            if (step > 0 && read(go[0], &byte, 1) != 1)
                _exit(2);
            steps[step]();
            if (write(done[1], &byte, 1) != 1)
                _exit(2);
        }
        _exit(0);
    }
    close(go[0]);
    close(done[1]);
    go_ = go[1];
    done_ = done[0];
    // The first step has ended before the test goes on.
    char byte = 0;
    if (child_ > 0 && read(done_, &byte, 1) == 1)
        ran_ = 1;
}

bool OtherProcess::step() {
    if (child_ <= 0 || ran_ == 0 || ran_ >= steps_)
        return false;
    char byte = 1;
    if (write(go_, &byte, 1) != 1 || read(done_, &byte, 1) != 1)
        return false;
    ++ran_;
    return true;
}

bool OtherProcess::finished() {
    while (step()) {
    }
    if (child_ > 0 && !waited_) {
        int status = 0;
        waited_ = waitpid(child_, &status, 0) == child_;
        endedWell_ = waited_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return ran_ == steps_ && endedWell_;
}

OtherProcess::~OtherProcess() {
    finished();
    if (go_ >= 0)
        close(go_);
    if (done_ >= 0)
        close(done_);
}
