// map_timer -- COMMAND [ARG...]
// Starts COMMAND and prints the milliseconds from exec until its first
// top-level window is mapped (under a window manager, the frame around it).
// It then focuses that window, presses Enter
// through XTEST, and prints the milliseconds from the key press until the
// process is gone, the process's peak resident memory in KiB, and how many
// libraries of a GL driver it had mapped with its window open.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <X11/Xatom.h>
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

// The process that says it owns the window (_NET_WM_PID, which GTK sets), 0
// where none does.
long owner(Display* display, Window window)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    long pid = 0;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), 0, 1, False,
            XA_CARDINAL, &type, &format, &items, &left, &data)
            == Success
        && items == 1)
        pid = *reinterpret_cast<long*>(data);
    XFree(data);
    return pid;
}

// The window of process `pid` at or below `window`: under a window manager,
// the one it framed; None where there is none.
Window own_window(Display* display, Window window, pid_t pid)
{
    if (owner(display, window) == pid)
        return window;
    Window root = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned count = 0;
    Window found = None;
    if (XQueryTree(display, window, &root, &parent, &children, &count) != 0) {
        for (unsigned i = 0; i < count && found == None; ++i)
            found = own_window(display, children[i], pid);
        XFree(children);
    }
    return found;
}

// A window gone while it is looked at is not the one waited for.
int ignore_errors(Display*, XErrorEvent*)
{
    return 0;
}

struct mapped_window {
    Window own = None; // the program's window, None where none was mapped
    clock_type::time_point at; // when it, or the frame around it, was mapped
    std::optional<int> ended; // the wait status, where it ended before that
};

// The window of process `pid`, once it or the frame around it is mapped (a
// window manager's own windows, such as fluxbox's complaint about the
// wallpaper, are not it), or none after 3 minutes: under callgrind, on a
// busy machine, a box takes a minute or more; or none once the process has
// ended without one. A window manager may map a
// frame before it puts the window in it (fluxbox does), so every frame mapped
// is looked in again until the window is found in one.
mapped_window wait_for_map(Display* display, pid_t pid)
{
    const auto deadline = clock_type::now() + std::chrono::seconds(180);
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    std::vector<mapped_window> frames;
    while (clock_type::now() < deadline) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            // Any window: fluxbox makes its frames override-redirect.
            if (event.type == MapNotify)
                frames.push_back({event.xmap.window, clock_type::now(), std::nullopt});
        }
        for (const auto& frame : frames) {
            const Window own = own_window(display, frame.own, pid);
            if (own != None)
                return {own, frame.at, std::nullopt};
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return {None, {}, status};
        poll(&connection, 1, 10);
    }
    return {};
}

// A GL driver's code, as tests/e2e/gl_driver.py tells it: Mesa's GLX and
// EGL, its drivers, lavapipe, and LLVM; not GLVND's and Vulkan's loaders.
bool is_gl_driver(const std::string& path)
{
    const std::string name = path.substr(path.rfind('/') + 1);
    for (const char* prefix :
        {"libGLX_mesa", "libEGL_mesa", "libgallium", "libLLVM", "libvulkan_"}) {
        if (name.rfind(prefix, 0) == 0)
            return true;
    }
    return name.find("_dri.so") != std::string::npos;
}

std::size_t gl_driver_libraries(pid_t pid)
{
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::set<std::string> found;
    for (std::string line; std::getline(maps, line);) {
        const auto path = line.find('/');
        if (path != std::string::npos && is_gl_driver(line.substr(path)))
            found.insert(line.substr(path));
    }
    return found.size();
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
    XSetErrorHandler(ignore_errors);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    const auto started = clock_type::now();
    const pid_t pid = start(argv + first);
    const auto [window, at, ended] = wait_for_map(display, pid);
    const double mapped = std::chrono::duration<double, std::milli>(at - started).count();
    if (ended) {
        std::fprintf(stderr, "map_timer: %s ended (wait status %d) before a window was mapped\n",
            argv[first], *ended);
        return 1;
    }
    if (window == None) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        std::fprintf(stderr, "map_timer: no window was mapped\n");
        return 1;
    }
    // Give the toolkit a moment to finish its first frame, so that only
    // the way out is measured.
    usleep(300 * 1000);
    const std::size_t gl = gl_driver_libraries(pid);
    const auto pressed = clock_type::now();
    press_enter(display, window);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    std::printf("%.2f %.2f %ld %zu\n", mapped, milliseconds_since(pressed), usage.ru_maxrss, gl);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
