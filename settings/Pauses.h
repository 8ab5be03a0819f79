#pragma once

// How long the file code waits before it tries again. Internal to the platforms' file code.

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

// The pause in milliseconds before attempt `attempt` (2 or 3) of a change another program's save undid.
inline unsigned pauseBeforeAttemptMs(int attempt) {
    return attempt == 2 ? 50 : 200;
}

} // namespace settings
