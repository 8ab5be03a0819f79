#pragma once

// Another program, in a child process, that takes its steps one at a time when told: the test decides
// where in our save each step lands.

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <vector>

class OtherProcess {
public:
    // Runs each of `steps` in a child process, the first at once, each later one when step() says so.
    explicit OtherProcess(std::vector<std::function<void()>> steps);
    OtherProcess(const OtherProcess&) = delete;
    OtherProcess& operator=(const OtherProcess&) = delete;
    // Lets the child run to its end, and waits for it.
    ~OtherProcess();

    // Waits until the step before has ended, then lets the next one run and waits for its end. False once
    // every step has run.
    bool step();
    // Whether the first step ran to its end.
    bool started() const { return ran_ > 0; }
    // Whether every step ran and the child ended well.
    bool finished();

private:
    pid_t child_ = -1;
    int go_ = -1;
    int done_ = -1;
    std::size_t steps_ = 0;
    std::size_t ran_ = 0;
    bool waited_ = false;
    bool endedWell_ = false;
};
