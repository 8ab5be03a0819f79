#pragma once

#include <csignal>

namespace settings {

// What a save does with the signals that would end the process in its middle, for as long as it lives.
// SIGTERM, SIGHUP and SIGINT are held, so that none ends the process with a temporary of ours in the
// folder: blocked in the saving thread, caught in any other, and each one that arrived sent again to the
// process once the save has ended, to the handling the program had, which then ends it as it would have.
// SIGXFSZ (a file-size limit, `ulimit -f`) is ignored: a write past the limit then fails with EFBIG, and
// the save is refused like any other. Saves in several threads at once share one holding: the first in
// puts it in place, the last out gives the program its own handling back.
class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t previousMask_{}; // this thread's
};

} // namespace settings
