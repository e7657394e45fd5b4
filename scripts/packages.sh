# The Debian packages each step needs; sourced by ./run and ./test.

# To build the Linux program: GTK's headers only, the library is opened at run time.
build_packages=(cmake ninja-build g++ pkg-config libgtk-3-dev)

# To run the tests: GoogleTest, and for the end-to-end runs an X server,
# key presses through XTEST, the accessibility stack and screenshots.
test_packages=(libgtest-dev python3 xvfb xauth xdotool x11-utils libx11-dev
    dbus dbus-x11 at-spi2-core python3-pyatspi imagemagick util-linux)
