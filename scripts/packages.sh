# The Debian packages each step needs; sourced by ./run, ./test and bench/run.

# To build the Linux program: GTK's headers only, the library is opened at run
# time; libelf's too, with which the GNOME box reads libadwaita's symbols from
# its file (opened at run time, where it is installed). Qt 5's and Qt 6's
# headers and libraries for the Qt box's plugins, one for each (vesk7-qt):
# vesk7 itself never links Qt, and builds without them, without Qt's box.
build_packages=(cmake ninja-build g++ pkg-config libgtk-3-dev libelf-dev qtbase5-dev qt6-base-dev)

# To package it and the Windows programs: the .deb's dependency list (dpkg-dev,
# which reads ELF files with `file`), and nothing of the builder left in.
package_packages=(dpkg-dev file strip-nondeterminism)

# To build the Windows programs and run them under Wine. The 32-bit Wine and
# its emulator come from scripts/install-missing --wine32.
mingw_packages=(g++-mingw-w64-i686 g++-mingw-w64-x86-64)
windows_packages=("${mingw_packages[@]}" wine64)

# To run the tests: GoogleTest; for the end-to-end runs an X server, key
# presses through XTEST, a D-Bus session with the accessibility stack,
# screenshots, and namespaces of each test's own (unshare, and ip to bring up
# its loopback); ELF, package and desktop-entry tools for the checks of what
# is shipped (pefile reads the Windows resources), lintian for the .deb, git
# for the reproducibility test's clones.
test_packages=(libgtest-dev python3 xvfb xauth xdotool dbus-daemon at-spi2-core
    python3-pyatspi imagemagick util-linux mount iproute2 binutils desktop-file-utils lintian git python3-pefile)

# For the Wayland runs: a headless compositor (sway), its key presses (wtype)
# and screenshots (grim).
test_packages+=(sway grim wtype)

# OCR (tesseract) reads screenshots back: the dialog on Wayland, the console
# window of a Windows program under Wine, drawn with Wine's own fonts.
test_packages+=(tesseract-ocr fonts-wine)

# The sources from which localedef makes the tests' own locales, in private folders.
test_packages+=(locales)
# The icon: rsvg-convert and icotool render its drawings again (scripts/render-icons),
# Pillow sets the committed, the installed and the built forms against that
# rendering, xprop reads the dialog's window icon; appstreamcli checks the
# AppStream metadata.
test_packages+=(librsvg2-bin icoutils python3-pil x11-utils appstream)
# python-xlib asks the X server who holds a selection: the settings daemons'
# XSETTINGS, which a desktop test waits for before it starts the box.
test_packages+=(python3-xlib)
# GdkPixbuf's SVG loader, through which GTK and GNOME Shell read the scalable
# icon (the icon loaders test); a desktop has it, a minimal root does not.
test_packages+=(librsvg2-common)

# For the dialog under GNOME's window manager: mutter on Xvfb; x11-utils (above)
# reads its windows' properties (xprop, xwininfo).
test_packages+=(mutter)

# For the dialog under Openbox, the window manager of LXQt and LXDE, on Xvfb.
# Konsole (with KWin's packages) is the terminal vesk7 is started from under
# the X11 window managers (Openbox and mutter).
test_packages+=(openbox)

# The window managers of the other desktops Debian's installer offers, each
# on Xvfb with the settings daemon that carries its desktop's style to GTK:
# Xfce's xfwm4 (LXQt's too: Debian's lxqt package depends on it) with
# xfsettingsd and xfconf; MATE's marco with mate-settings-daemon; Cinnamon's
# muffin with cinnamon-settings-daemon's xsettings; and fluxbox, a classic
# window manager that offers a frame estimate and never gives one, with what
# it recommends: its font, and a wallpaper setter (feh), without which it
# opens a complaint that takes the focus.
# MATE's own themes (Menta, marco's and GTK's default there) and the dark
# Adwaita theme (Adwaita-dark) that the tests choose in each desktop's
# settings, as a desktop installed with recommends has them.
test_packages+=(xfwm4 xfce4-settings xfconf marco mate-settings-daemon mate-themes muffin
    cinnamon-settings-daemon fluxbox xfonts-terminus feh gnome-themes-extra)

# For what a screen reader says of the box: Orca (it brings speech-dispatcher),
# and speech-dispatcher's libao output, which the tests point at libao's null
# driver: on a machine with the espeak-ng voice (one installed with
# recommends), speech that waits on a sound server blocks after two messages.
test_packages+=(orca speech-dispatcher-audio-plugins)

# For the runs under GNOME Shell: the shell itself, headless on Wayland, a
# terminal to start vesk7 from (foot), and GLib's Python bindings to drive the
# shell through D-Bus. Without recommends the shell still starts: its theme is
# built in and its schemas come with its dependencies.
test_packages+=(gnome-shell foot python3-gi)
# For GNOME's own box: libadwaita (it brings GTK 4), which vesk7 opens on
# GNOME where it has AdwAlertDialog (Debian 13); Debian 12's is older, and
# there the tests show that the GTK 3 box stays.
test_packages+=(libadwaita-1-0)
# libadwaita's and GTK 4's headers, against which the tests build the functions
# the GNOME box types by hand (it is built without them).
test_packages+=(libadwaita-1-dev)
# For the box in the desktop's dark style: the settings portal with its GTK
# back end on a test's private bus, gsettings to turn dark style on and off,
# and dbus-launch, so that a test can show that vesk7 never autolaunches a bus.
test_packages+=(xdg-desktop-portal xdg-desktop-portal-gtk libglib2.0-bin dbus-x11)
# For the icon as desktops load it: GdkPixbuf from Python, as GTK and GNOME
# Shell load it, and Qt's image reader with its SVG plugin, as Plasma does,
# through PyQt for the Qt of the release's Plasma. For vesk7 started from its
# desktop entry: gnome-terminal, the first terminal GLib knows, which GNOME
# Shell opens it in, and kioclient, which opens the entry as Plasma does.
test_packages+=(gir1.2-gdkpixbuf-2.0 gnome-terminal kde-cli-tools)
if [[ $(. /etc/os-release && echo "$VERSION_CODENAME") == bookworm ]]; then
    test_packages+=(python3-pyqt5 libqt5svg5)
else
    test_packages+=(python3-pyqt6 qt6-svg-plugins)
fi
test_packages+=(linkchecker)  # checks the Markdown files' relative links and pictures
# Runs the documents' console blocks and compares what they print (cram);
# pgrep, which the SIGKILL recipe among them uses.
test_packages+=(python3-cram procps)

# To cross-build the arm64 program and test it under emulation: the cross
# compiler and QEMU's user-mode emulator (install-missing --wine32 brings
# version 10 or later). The arm64 libraries come from a sysroot of our own
# (scripts/cross-sysroot), never from this machine's package database.
arm64_packages=(g++-aarch64-linux-gnu qemu-user)

# To make a release (scripts/release), beside the build, package and web lists:
# the Windows and arm64 cross compilers, and git, which clones the commit. It
# runs nothing it builds, so it needs neither Wine nor QEMU.
release_packages=("${mingw_packages[@]}" g++-aarch64-linux-gnu git)

# For the page (the wasm preset): Debian's Emscripten, which builds the same
# C++ to WebAssembly and brings Debian's nodejs where no node is installed.
web_packages=(emscripten)
# Its tests: Debian's Chromium, headless, driven by playwright-core from npm,
# which npm installs from tests/web's lock file; Debian's npm where no npm came
# with the node installed (a node of another origin may bring its own, and
# then conflicts with Debian's).
web_test_packages=(chromium)
# The second engine the page is tried in: Debian's Firefox ESR, driven through
# WebDriver BiDi by puppeteer-core from the same lock file.
web_test_packages+=(firefox-esr)
command -v npm >/dev/null || web_test_packages+=(npm)

# For the runs under KDE Plasma's KWin: kwin_wayland (and, on Debian 12, where
# Plasma's default session is X11, kwin_x11), Breeze's window decoration, which
# KWin needs to start, Konsole to start vesk7 from, with Qt's Wayland platform,
# and the fake-input protocol our key-press client is built from. Plasma's Qt
# platform theme, as every Plasma desktop has it: through it KWin finds the
# icon a desktop entry names, and KDE's settings portal reads the colour
# scheme, which it then reports to the box; and it is the theme KDE's box is
# drawn through. Breeze's widget style and icons, which Plasma's Qt programs
# and KDE's box are drawn with (a check mark on OK).
test_packages+=(kwin-wayland kwin-style-breeze konsole plasma-wayland-protocols plasma-integration
    xdg-desktop-portal-kde kde-style-breeze breeze-icon-theme)
if [[ $(. /etc/os-release && echo "$VERSION_CODENAME") == bookworm ]]; then
    test_packages+=(kwin-x11 qtwayland5)
else
    test_packages+=(qt6-wayland)
fi
# For the runs under LXQt, as Debian's installer sets it up (xfwm4, above, is
# its window manager): LXQt's Qt platform theme, which LXQt's box is drawn
# through, with what it recommends, LXQt's session, whose defaults it reads
# (LXQt's font, widget style and icon theme, Breeze's, above); LXQt's
# palettes, the dark one among them; and LXQt's terminal, qterminal.
# Not Debian's branding of LXQt: it brings desktop-base, whose wallpaper
# GNOME Shell then draws behind the launch test's terminal, where OCR no
# longer reads the banner.
test_packages+=(lxqt-qtplugin lxqt-session lxqt-themes qterminal)
