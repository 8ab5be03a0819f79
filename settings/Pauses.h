#pragma once

// How long the file code waits before it tries again. Internal to the platforms' file code.

#include "Refusal.h"

#include <algorithm>

namespace settings {

// The pauses between tries of a step that another program holds up for a moment: 10 ms, doubled each
// time up to 250 ms, until about two seconds have passed.
class GrowingPause {
public:
    // The next pause in milliseconds, or 0 once the two seconds are used up.
    unsigned next() {
        if (waited_ >= 2000)
            return 0;
        const unsigned pause = pause_;
        waited_ += pause;
        pause_ = std::min(2 * pause_, 250u);
        return pause;
    }

private:
    unsigned pause_ = 10;
    unsigned waited_ = 0;
};

// Makes `step` (a call giving whether it worked, else setting the system's error) and, while `mayPass`
// says of that error that another program may be what refuses it, makes it again after the next of
// `pauses`, waited through `calls`. The system's error is then the last try's.
template <typename Calls, typename MayPass, typename Step>
bool retriedWhile(Calls& calls, GrowingPause& pauses, MayPass mayPass, Step step) {
    for (;;) {
        if (step())
            return true;
        const int error = lastSystemError();
        const unsigned pause = mayPass(error) ? pauses.next() : 0;
        if (pause == 0) {
            setLastSystemError(error);
            return false;
        }
        calls.pause(pause);
    }
}

// The pause in milliseconds before attempt `attempt` (2 or 3) of a change another program's save undid.
inline unsigned pauseBeforeAttemptMs(int attempt) {
    return attempt == 2 ? 50 : 200;
}

} // namespace settings
