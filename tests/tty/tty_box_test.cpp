// The terminal box, shown by a child process whose controlling terminal is a
// pseudo-terminal that the test reads and types into.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ostream>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "message_box.hpp"

namespace {

using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

constexpr int child_said_ok = 0;
constexpr int child_said_no_box = 10;

// Runs MessageBoxA with `text` and `caption` in a child without a display;
// with_terminal gives it the pseudo-terminal as its controlling terminal,
// otherwise it has none. The child's TERM is `term`, or unset when that is
// null: never whatever the test run happens to have.
struct box_process {
    int master = -1;
    int terminal = -1;
    pid_t pid = -1;
    termios original{};

    explicit box_process(bool with_terminal, unsigned short columns = 80,
        const char* term = "xterm", const char* text = "U R WINNER",
        const char* caption = "Success")
    {
        const winsize size{24, columns, 0, 0};
        if (openpty(&master, &terminal, nullptr, nullptr, &size) != 0)
            throw std::runtime_error("openpty failed");
        tcgetattr(terminal, &original);
        const pid_t parent = getpid();
        pid = fork();
        if (pid == 0) {
            // Dies with the test, however that ends, so no box outlives it.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent)
                _exit(child_said_no_box);
            close(master);
            setsid();
            if (with_terminal)
                ioctl(terminal, TIOCSCTTY, 0);
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            if (term == nullptr)
                unsetenv("TERM");
            else
                setenv("TERM", term, 1);
            const int id = MessageBoxA(nullptr, text, caption, MB_OK);
            _exit(id == 1 ? child_said_ok : child_said_no_box);
        }
    }

    ~box_process()
    {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        close(master);
        close(terminal);
    }

    // Everything the child has drawn, without carriage returns, read until
    // `wanted` shows or time runs out.
    std::string screen_until(const std::string& wanted)
    {
        const auto deadline = clock_type::now() + 10s;
        while (screen.find(wanted) == std::string::npos && clock_type::now() < deadline && drain())
            ;
        return screen;
    }

    // Reads what the child wrote within a moment; false once the terminal is gone.
    bool drain()
    {
        pollfd readable{master, POLLIN, 0};
        if (poll(&readable, 1, 20) != 1)
            return true;
        char chunk[256];
        const ssize_t n = read(master, chunk, sizeof chunk);
        for (ssize_t i = 0; i < n; ++i) {
            if (chunk[i] != '\r')
                screen += chunk[i];
        }
        return n > 0;
    }

    // The whole screen once the child has ended: what it wrote is all there.
    std::string final_screen()
    {
        pollfd readable{master, POLLIN, 0};
        while (poll(&readable, 1, 0) == 1 && drain())
            ;
        return screen;
    }

    void type(const std::string& keys)
    {
        ASSERT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }

    // The child's wait status, or -1 if it is still running after the timeout.
    int wait_status(std::chrono::milliseconds timeout = 10s)
    {
        const auto deadline = clock_type::now() + timeout;
        int status = 0;
        while (clock_type::now() < deadline) {
            drain(); // so that the child never blocks on a full terminal
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return status;
            }
        }
        return -1;
    }

    bool still_running() { return waitpid(pid, nullptr, WNOHANG) == 0; }

    void expect_terminal_restored()
    {
        termios now{};
        ASSERT_EQ(tcgetattr(terminal, &now), 0);
        EXPECT_EQ(now.c_lflag, original.c_lflag);
        EXPECT_EQ(now.c_iflag, original.c_iflag);
        EXPECT_EQ(now.c_oflag, original.c_oflag);
        EXPECT_EQ(now.c_cc[VMIN], original.c_cc[VMIN]);
        EXPECT_EQ(now.c_cc[VSUSP], original.c_cc[VSUSP]);
    }

private:
    std::string screen;
};

const std::string drawn_box = "+- Success ----+\n"
                              "|              |\n"
                              "|  U R WINNER  |\n"
                              "|              |\n"
                              "|    [ OK ]    |\n"
                              "+--------------+\n";

TEST(tty_box, draws_caption_text_and_button_in_raw_mode)
{
    box_process box(true);
    EXPECT_NE(box.screen_until(drawn_box).find(drawn_box), std::string::npos);
    termios raw{};
    ASSERT_EQ(tcgetattr(box.terminal, &raw), 0);
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_TRUE(box.still_running());
    box.type("\r");
    EXPECT_EQ(box.wait_status(), 0);
}

// A case's test name is its own `name`, the same from one build to the next.
constexpr auto by_name = [](const auto& info) { return std::string(info.param.name); };

struct key_press {
    const char* name;
    const char* keys;
    friend std::ostream& operator<<(std::ostream& out, const key_press& k) { return out << k.name; }
};

class dismiss_key : public ::testing::TestWithParam<key_press> { };

TEST_P(dismiss_key, closes_the_box_and_restores_the_terminal)
{
    box_process box(true);
    box.screen_until("[ OK ]");
    box.type(GetParam().keys);
    const int status = box.wait_status();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), child_said_ok);
    // The box is taken away again and the cursor shown.
    EXPECT_NE(box.screen_until("\x1b[?25h").find("\x1b[6A\x1b[J"), std::string::npos);
    box.expect_terminal_restored();
}

INSTANTIATE_TEST_SUITE_P(keys, dismiss_key,
    ::testing::Values(key_press{"enter", "\r"}, key_press{"newline", "\n"}, key_press{"space", " "},
        key_press{"escape", "\x1b"}, key_press{"end_of_input", "\x04"}),
    by_name);

TEST(tty_box, other_keys_and_escape_sequences_leave_it_open)
{
    box_process box(true);
    box.screen_until("[ OK ]");
    box.type("x");
    box.type("\x1b[A"); // an arrow key
    EXPECT_EQ(box.wait_status(300ms), -1);
    box.type(" ");
    EXPECT_EQ(box.wait_status(), 0);
}

TEST(tty_box, on_a_narrow_terminal_takes_away_every_wrapped_row)
{
    box_process box(true, 10); // each 16-column line of the box takes two rows
    box.screen_until("[ OK ]");
    box.type("\r");
    EXPECT_EQ(box.wait_status(), 0);
    EXPECT_NE(box.screen_until("\x1b[?25h").find("\x1b[12A\x1b[J"), std::string::npos);
}

struct ending_signal {
    const char* name;
    int signal;
    const char* keys; // typed on the terminal, or nullptr to send the signal
    friend std::ostream& operator<<(std::ostream& out, const ending_signal& e)
    {
        return out << e.name;
    }
};

class ended_by_signal : public ::testing::TestWithParam<ending_signal> { };

TEST_P(ended_by_signal, dies_of_it_with_the_terminal_restored)
{
    const ending_signal e = GetParam();
    box_process box(true);
    box.screen_until("[ OK ]");
    if (e.keys)
        box.type(e.keys);
    else
        kill(box.pid, e.signal);
    const int status = box.wait_status();
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), e.signal);
    box.expect_terminal_restored();
}

INSTANTIATE_TEST_SUITE_P(signals, ended_by_signal,
    ::testing::Values(ending_signal{"ctrl_c", SIGINT, "\x03"},
        ending_signal{"sigterm", SIGTERM, nullptr}, ending_signal{"sighup", SIGHUP, nullptr}),
    by_name);

struct terminal_type {
    const char* name;
    const char* term; // nullptr: TERM unset
    friend std::ostream& operator<<(std::ostream& out, const terminal_type& t)
    {
        return out << t.name;
    }
};

class plain_terminal : public ::testing::TestWithParam<terminal_type> { };

TEST_P(plain_terminal, gets_the_box_as_plain_text_without_one_escape_byte)
{
    box_process box(true, 80, GetParam().term);
    box.screen_until(drawn_box);
    box.type("\r");
    const int status = box.wait_status();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), child_said_ok);
    // Nothing takes it away: the box is all that was written, and it stays.
    EXPECT_EQ(box.final_screen(), drawn_box);
    box.expect_terminal_restored();
}

INSTANTIATE_TEST_SUITE_P(terms, plain_terminal,
    ::testing::Values(
        terminal_type{"dumb", "dumb"}, terminal_type{"unset", nullptr}, terminal_type{"empty", ""}),
    by_name);

class capable_terminal : public ::testing::TestWithParam<terminal_type> { };

TEST_P(capable_terminal, hides_the_cursor_then_takes_the_box_away)
{
    box_process box(true, 80, GetParam().term);
    box.screen_until(drawn_box);
    box.type("\r");
    EXPECT_EQ(box.wait_status(), 0);
    EXPECT_EQ(box.final_screen(), "\x1b[?25l" + drawn_box + "\x1b[6A\x1b[J\x1b[?25h");
}

INSTANTIATE_TEST_SUITE_P(terms, capable_terminal,
    ::testing::Values(terminal_type{"xterm", "xterm"},
        terminal_type{"xterm_256color", "xterm-256color"}, terminal_type{"vt100", "vt100"},
        terminal_type{"linux", "linux"}),
    by_name);

struct missing_string {
    const char* name;
    const char* text;
    const char* caption;
    const char* drawn;
    friend std::ostream& operator<<(std::ostream& out, const missing_string& m)
    {
        return out << m.name;
    }
};

class null_string : public ::testing::TestWithParam<missing_string> { };

// As on Windows: a null text shows as empty, a null caption as "Error".
TEST_P(null_string, shows_as_windows_shows_it)
{
    const missing_string m = GetParam();
    box_process box(true, 80, "dumb", m.text, m.caption);
    box.screen_until(m.drawn);
    box.type("\r");
    EXPECT_EQ(box.wait_status(), 0);
    EXPECT_EQ(box.final_screen(), m.drawn);
}

INSTANTIATE_TEST_SUITE_P(strings, null_string,
    ::testing::Values(missing_string{"text", nullptr, "Success",
                          "+- Success -+\n"
                          "|           |\n"
                          "|           |\n"
                          "|           |\n"
                          "|  [ OK ]   |\n"
                          "+-----------+\n"},
        missing_string{"caption", "U R WINNER", nullptr,
            "+- Error ------+\n"
            "|              |\n"
            "|  U R WINNER  |\n"
            "|              |\n"
            "|    [ OK ]    |\n"
            "+--------------+\n"}),
    by_name);

TEST(tty_box, without_terminal_or_display_returns_at_once_with_no_box)
{
    box_process box(false);
    const int status = box.wait_status(5s);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), child_said_no_box);
}

} // namespace
