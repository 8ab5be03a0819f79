// Starts a program and prints, in milliseconds, how long it took from the exec to the first top-level
// window it maps on the X display; then ends the program. With --return, gives that window the input focus
// and presses Return in it instead, and prints the time from the exec to the program's exit; fails if it
// does not exit by itself within 60 seconds or exits with a failure. Fails too where no window is mapped
// within 60 seconds or the program exits before.
// With --frame, prints the time from the exec to the window's first frame instead: the moment its content
// first holds more than one colour (a window with text in it, drawn), read back from the X server again and
// again.
// Usage: map_timer [--return | --frame] PROGRAM [ARGUMENTS...]

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>

namespace {

// A key press and release sent to `window`: Qt takes a sent key event as it takes a typed one.
void pressReturn(Display* display, Window window) {
    XKeyEvent key{};
    key.display = display;
    key.window = window;
    key.root = DefaultRootWindow(display);
    key.subwindow = None;
    key.time = CurrentTime;
    key.same_screen = True;
    key.keycode = XKeysymToKeycode(display, XK_Return);
    for (const int type : {KeyPress, KeyRelease}) {
        key.type = type;
        XSendEvent(display, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask,
                   reinterpret_cast<XEvent*>(&key));
    }
    XFlush(display);
}

// The child's exit status, or -1 when it has not exited within `seconds`.
int waitForExit(pid_t child, const sigset_t& childSignal, int seconds) {
    const timespec timeout{seconds, 0};
    for (;;) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child)
            return status;
        if (sigtimedwait(&childSignal, nullptr, &timeout) < 0)
            return -1;
    }
}

// Waits up to `seconds` for the first top-level window mapped on the display, into `event`. False when the
// child exits first (an exec that failed, a program that ended early) or time runs out.
bool waitForMap(Display* display, pid_t child, int seconds, XEvent& event) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        while (XPending(display)) {
            XNextEvent(display, &event);
            if (event.type == MapNotify && !event.xmap.override_redirect)
                return true;
        }
        if (waitpid(child, nullptr, WNOHANG) == child || std::chrono::steady_clock::now() > deadline)
            return false;
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, 100);
    }
}

// Waits up to `seconds` for `window`'s content to hold more than one colour. False where time runs out or
// the window goes away.
bool waitForFrame(Display* display, Window window, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return false;
    while (std::chrono::steady_clock::now() < deadline) {
        XImage* image =
            XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
        if (!image)
            return false;
        const unsigned long first = XGetPixel(image, 0, 0);
        bool drawn = false;
        for (int y = 0; y < attributes.height && !drawn; ++y)
            for (int x = 0; x < attributes.width && !drawn; ++x)
                drawn = XGetPixel(image, x, y) != first;
        XDestroyImage(image);
        if (drawn)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char* argv[]) {
    const bool pressOk = argc > 1 && std::strcmp(argv[1], "--return") == 0;
    const bool firstFrame = argc > 1 && std::strcmp(argv[1], "--frame") == 0;
    char** program = argv + (pressOk || firstFrame ? 2 : 1);
    if (!*program)
        return 2;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "map_timer: no X display\n");
        return 1;
    }
    // Without a window manager a top-level window is a child of the root: its MapNotify comes here.
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);
    // Blocked, so that the child's exit is waited for without polling.
    sigset_t childSignal;
    sigemptyset(&childSignal);
    sigaddset(&childSignal, SIGCHLD);
    sigprocmask(SIG_BLOCK, &childSignal, nullptr);

    const auto started = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("map_timer: fork");
        return 1;
    }
    if (child == 0) {
        sigprocmask(SIG_UNBLOCK, &childSignal, nullptr);
        execv(program[0], program);
        _exit(127);
    }
    XEvent event;
    if (!waitForMap(display, child, 60, event)) {
        std::fprintf(stderr, "map_timer: %s mapped no window\n", program[0]);
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        return 1;
    }
    if (firstFrame && !waitForFrame(display, event.xmap.window, 60)) {
        std::fprintf(stderr, "map_timer: %s drew nothing in its window\n", program[0]);
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        return 1;
    }
    if (pressOk) {
        XSetInputFocus(display, event.xmap.window, RevertToParent, CurrentTime);
        pressReturn(display, event.xmap.window);
        const int status = waitForExit(child, childSignal, 60);
        if (status == -1) {
            std::fprintf(stderr, "map_timer: %s did not exit after Return\n", program[0]);
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            return 1;
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "map_timer: %s failed (status %d)\n", program[0], status);
            return 1;
        }
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    std::printf("%.2f\n", ms);
    if (!pressOk) {
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
    }
    XCloseDisplay(display);
}
