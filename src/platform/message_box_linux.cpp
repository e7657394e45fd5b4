// MessageBoxA on Linux: Qt's dialog through the desktop's own theme on KDE
// Plasma and LXQt, GNOME's own dialog (libadwaita) on GNOME, a GTK 3 dialog
// where there is another display, a box on the controlling terminal where
// there is none, and nothing where there is neither. Qt is tried first only
// where it is sure to start (qt_box.cpp): once it has started, no other
// toolkit is.
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

#include "backends.hpp"
#include "message_box.hpp"

namespace {

// Runs before main. A console program on Windows survives a reader that went
// away, so here too a broken pipe must only fail the write, not kill the
// process. Closed standard descriptors are filled with /dev/null so that the
// X connection or the terminal never lands on fd 1 or 2, where stray writes
// would corrupt it.
[[gnu::constructor]] void prepare_standard_streams()
{
    std::signal(SIGPIPE, SIG_IGN);
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && open("/dev/null", O_RDWR) == -1)
            break;
    }
}

} // namespace

int MessageBoxA(void*, const char* text, const char* caption, unsigned int)
{
    const box_content box = describe_box(text, caption);
    if (qt_box(box) || adw_box(box) || (!gtk4_started() && gtk_box(box)) || tty_box(box))
        return box.button_id;
    return 0;
}
