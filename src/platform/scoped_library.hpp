// A library opened with dlopen, let go again when it goes out of scope;
// nullptr holds none.
#pragma once

#include <dlfcn.h>

struct scoped_library {
    void* handle;
    ~scoped_library()
    {
        if (handle != nullptr)
            dlclose(handle);
    }
};
