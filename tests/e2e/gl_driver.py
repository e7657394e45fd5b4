"""Which libraries of a GL driver a process has mapped: Mesa's GLX and EGL,
its drivers, lavapipe, and LLVM, which they compile with where there is no
GPU. Not GLVND's and Vulkan's small loaders, which GTK 4 links, and which
load a driver only when asked. bench/map_timer.cpp counts the same."""
import re

GL_DRIVER = re.compile(r"/(lib(GLX|EGL)_mesa|libgallium|libLLVM|libvulkan_)[^/]*$|_dri\.so$")


def gl_drivers(pid):
    """The paths of the GL driver's libraries mapped into process `pid` now."""
    with open(f"/proc/{pid}/maps") as maps:
        return sorted({line.split()[-1] for line in maps if GL_DRIVER.search(line.strip())})
