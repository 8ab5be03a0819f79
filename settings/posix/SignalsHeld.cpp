#include "SignalsHeld.h"

#include <pthread.h>
#include <unistd.h>

#include <cstddef>
#include <iterator>
#include <mutex>

namespace settings {

namespace {

constexpr int held[] = {SIGTERM, SIGHUP, SIGINT};
constexpr int ignored = SIGXFSZ;

volatile std::sig_atomic_t arrived[std::size(held)] = {};

// All below only under `holding`.
std::mutex holding;
int savesRunning = 0;
struct sigaction programsHeld[std::size(held)]{};
struct sigaction programsIgnored {};

sigset_t heldSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : held)
        sigaddset(&set, signal);
    return set;
}

void remember(int signal) {
    for (std::size_t i = 0; i < std::size(held); ++i)
        if (held[i] == signal)
            arrived[i] = 1;
}

} // namespace

SignalsHeld::SignalsHeld() {
    const sigset_t set = heldSet();
    pthread_sigmask(SIG_BLOCK, &set, &previousMask_);
    const std::lock_guard<std::mutex> lock(holding);
    if (savesRunning++ > 0)
        return;
    struct sigaction catching {};
    catching.sa_handler = remember;
    catching.sa_mask = set;
    catching.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(held); ++i) {
        arrived[i] = 0;
        sigaction(held[i], &catching, &programsHeld[i]);
    }
    struct sigaction ignoring {};
    ignoring.sa_handler = SIG_IGN;
    sigaction(ignored, &ignoring, &programsIgnored);
}

SignalsHeld::~SignalsHeld() {
    std::unique_lock<std::mutex> lock(holding);
    if (--savesRunning > 0) {
        // Lifted under the lock: a signal pending in this thread is caught and remembered before the last
        // save out looks.
        pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
        return;
    }
    // The program's own handling back first: a signal still pending in this thread meets it when the mask
    // is lifted.
    for (std::size_t i = 0; i < std::size(held); ++i)
        sigaction(held[i], &programsHeld[i], nullptr);
    sigaction(ignored, &programsIgnored, nullptr);
    bool again[std::size(held)];
    for (std::size_t i = 0; i < std::size(held); ++i)
        again[i] = arrived[i] != 0;
    lock.unlock();
    pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
    // To the process, not to this thread: the thread that saved may block it, as a worker that leaves
    // signals to the main thread does.
    for (std::size_t i = 0; i < std::size(held); ++i)
        if (again[i])
            ::kill(::getpid(), held[i]);
}

} // namespace settings
