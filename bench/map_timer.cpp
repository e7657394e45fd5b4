// map_timer -- COMMAND [ARG...]
// Starts COMMAND and prints the milliseconds from exec until its first
// top-level window is mapped. It then focuses that window, presses Enter
// through XTEST, and prints the milliseconds from the key press until the
// process is gone, and the process's peak resident memory in KiB.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using clock_type = std::chrono::steady_clock;

double milliseconds_since(clock_type::time_point start)
{
    return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

pid_t start(char** command)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        execvp(command[0], command);
        _exit(127);
    }
    return pid;
}

// The first top-level window mapped from now on, or None after 3 minutes:
// under callgrind, on a busy machine, a box takes a minute or more.
Window wait_for_map(Display* display)
{
    const auto deadline = clock_type::now() + std::chrono::seconds(180);
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    while (clock_type::now() < deadline) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && !event.xmap.override_redirect)
                return event.xmap.window;
        }
        poll(&connection, 1, 10);
    }
    return None;
}

void press_enter(Display* display, Window window)
{
    XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
    const KeyCode enter = XKeysymToKeycode(display, XK_Return);
    XTestFakeKeyEvent(display, enter, True, CurrentTime);
    XTestFakeKeyEvent(display, enter, False, CurrentTime);
    XFlush(display);
}

} // namespace

int main(int argc, char** argv)
{
    int first = 1;
    if (argc > first && std::strcmp(argv[first], "--") == 0)
        ++first;
    Display* display = XOpenDisplay(nullptr);
    if (argc <= first || display == nullptr) {
        std::fprintf(stderr, "usage: map_timer -- COMMAND [ARG...] (with DISPLAY set)\n");
        return 2;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    const auto started = clock_type::now();
    const pid_t pid = start(argv + first);
    const Window window = wait_for_map(display);
    const double mapped = milliseconds_since(started);
    if (window == None) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        std::fprintf(stderr, "map_timer: no window was mapped\n");
        return 1;
    }
    // Give the toolkit a moment to finish its first frame, so that only
    // the way out is measured.
    usleep(300 * 1000);
    const auto pressed = clock_type::now();
    press_enter(display, window);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    std::printf("%.2f %.2f %ld\n", mapped, milliseconds_since(pressed), usage.ru_maxrss);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
