// A file descriptor closed when it goes out of scope; -1 holds none.
#pragma once

#include <unistd.h>

struct scoped_fd {
    int fd;
    ~scoped_fd()
    {
        if (fd >= 0)
            close(fd);
    }
};
