// The terminal backend: a box drawn on the controlling terminal, below what
// is already there, dismissed by Enter, Space, Escape or the end of input.
// It talks only to /dev/tty, so a redirected stdout keeps just what the
// program wrote there.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <termios.h>
#include <unistd.h>

#include "backends.hpp"
#include "scoped_fd.hpp"

namespace {

// Restores the terminal, and shows the cursor again if it was hidden, on
// every way out.
struct terminal_mode {
    int tty;
    termios saved;
    bool cursor_hidden;
    ~terminal_mode()
    {
        tcsetattr(tty, TCSAFLUSH, &saved);
        constexpr char show_cursor[] = "\x1b[?25h";
        if (cursor_hidden) {
            [[maybe_unused]] auto ignored = write(tty, show_cursor, sizeof show_cursor - 1);
        }
    }
};

// A terminal that declares it understands none (TERM=dumb, as in an editor's
// shell buffer) or names no type at all would show control sequences as
// garbage around the box.
bool understands_control_sequences()
{
    const char* term = std::getenv("TERM");
    return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

// Signals that end the process while the box is open. They are taken
// through a signalfd so that the terminal can be restored before the
// process dies of them.
struct blocked_signals {
    sigset_t previous;
    ~blocked_signals() { pthread_sigmask(SIG_SETMASK, &previous, nullptr); }
};

sigset_t ending_signals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        sigaddset(&set, signal);
    return set;
}

void write_all(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

// Printable ASCII only: anything else could move the cursor or recolour the
// terminal, so it shows as '?'. Lines break at '\n'; '\r' is dropped.
std::vector<std::string> printable_lines(const std::string& text)
{
    std::vector<std::string> lines(1);
    for (const char c : text) {
        if (c == '\n')
            lines.emplace_back();
        else if (c == '\t')
            lines.back() += ' ';
        else if (c != '\r')
            lines.back() += (c >= ' ' && c <= '~') ? c : '?';
    }
    return lines;
}

// +- caption ------+
// |                |
// |  text          |
// |                |
// |     [ OK ]     |
// +----------------+
std::vector<std::string> draw(box_content content)
{
    const std::string title = printable_lines(content.caption).front();
    const std::vector<std::string> lines = printable_lines(content.text);
    std::string button = "[ ";
    button += content.button_label;
    button += " ]";
    std::size_t inner = std::max(button.size() + 4, title.size() + 4);
    for (const std::string& line : lines)
        inner = std::max(inner, line.size() + 4);

    const auto row = [inner](const std::string& cell, std::size_t left) {
        return "|" + std::string(left, ' ') + cell + std::string(inner - left - cell.size(), ' ')
            + "|";
    };
    std::vector<std::string> box;
    box.reserve(lines.size() + 5);
    box.push_back(title.empty()
            ? "+" + std::string(inner, '-') + "+"
            : "+- " + title + " " + std::string(inner - title.size() - 3, '-') + "+");
    box.push_back(row("", 0));
    for (const std::string& line : lines)
        box.push_back(row(line, 2));
    box.push_back(row("", 0));
    box.push_back(row(button, (inner - button.size()) / 2));
    box.push_back("+" + std::string(inner, '-') + "+");
    return box;
}

// The rows the box takes on screen: on a narrow terminal its lines wrap.
std::size_t screen_rows(const std::vector<std::string>& box, int tty)
{
    winsize size{};
    const std::size_t columns = ioctl(tty, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
    std::size_t rows = 0;
    for (const std::string& line : box)
        rows += columns == 0 ? 1 : std::max<std::size_t>(1, (line.size() + columns - 1) / columns);
    return rows;
}

// Enter, Space, Escape and the end-of-file key dismiss. A key that sends an
// escape sequence (an arrow, say) arrives as one read starting with ESC and
// is not a lone Escape.
bool dismisses(const char* keys, ssize_t count, char end_of_file)
{
    if (keys[0] == '\x1b')
        return count == 1;
    return std::any_of(keys, keys + count, [end_of_file](char key) {
        return key == '\r' || key == '\n' || key == ' ' || key == end_of_file;
    });
}

// Blocks until a dismissing key, the end of input or an ending signal.
// Returns the signal, or 0.
int wait_for_dismissal(int tty, int signals, char end_of_file)
{
    pollfd watched[] = {{tty, POLLIN, 0}, {signals, POLLIN, 0}};
    for (;;) {
        if (poll(watched, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return 0;
        }
        if (watched[1].revents & POLLIN) {
            signalfd_siginfo info{};
            if (read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
                return static_cast<int>(info.ssi_signo);
        }
        if (watched[0].revents != 0) {
            char keys[64];
            const ssize_t count = read(tty, keys, sizeof keys);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0 || dismisses(keys, count, end_of_file))
                return 0;
        }
    }
}

} // namespace

bool tty_box(box_content content)
{
    const scoped_fd tty{open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)};
    termios saved{};
    if (tty.fd < 0 || tcgetattr(tty.fd, &saved) != 0)
        return false;

    blocked_signals blocked{};
    const sigset_t ending = ending_signals();
    pthread_sigmask(SIG_BLOCK, &ending, &blocked.previous);
    const scoped_fd signals{signalfd(-1, &ending, SFD_CLOEXEC)};
    if (signals.fd < 0)
        return false;

    const std::vector<std::string> box = draw(content);
    const bool escapes = understands_control_sequences();
    int signal = 0;
    {
        const terminal_mode restore{tty.fd, saved, escapes};
        termios raw = saved;
        // Keys arrive one by one and unechoed; Ctrl+C still interrupts, but
        // Ctrl+Z would stop the process with the terminal left raw.
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        raw.c_cc[VSUSP] = _POSIX_VDISABLE;
        tcsetattr(tty.fd, TCSAFLUSH, &raw);

        std::string screen = escapes ? "\x1b[?25l" : "";
        for (const std::string& line : box)
            screen += line + "\r\n";
        write_all(tty.fd, screen);
        signal = wait_for_dismissal(tty.fd, signals.fd, static_cast<char>(saved.c_cc[VEOF]));
        // Take the box away again, as a window would close. Without cursor
        // movement it cannot be, so there it stays as plain text.
        if (escapes)
            write_all(tty.fd, "\x1b[" + std::to_string(screen_rows(box, tty.fd)) + "A\r\x1b[J");
    }
    if (signal != 0) {
        // Die of the signal as if the box had never held it back.
        pthread_sigmask(SIG_SETMASK, &blocked.previous, nullptr);
        raise(signal);
    }
    return true;
}
