# The Debian packages each step needs; sourced by ./run and ./test.

# To build the Linux program: GTK's headers only, the library is opened at run time.
build_packages=(cmake ninja-build g++ pkg-config libgtk-3-dev)

# To build the Windows programs and run them under Wine.
windows_packages=(g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine64)

# To run the tests: GoogleTest, and for the end-to-end runs an X server,
# key presses through XTEST, the accessibility stack and screenshots.
test_packages=(libgtest-dev python3 xvfb xauth xdotool x11-utils libx11-dev
    dbus dbus-x11 at-spi2-core python3-pyatspi imagemagick util-linux
    desktop-file-utils dpkg-dev file)
