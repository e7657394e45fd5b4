# Cross-compiles for Linux on 64-bit ARM (Debian's arm64) with Debian's cross
# compiler. GTK's headers, GoogleTest and the libraries the programs load come
# from a sysroot of Debian's arm64 packages, made by scripts/cross-sysroot in
# the cache folder; the programs run under QEMU, handed to it by a binfmt_misc
# entry private to each run (scripts/with-binfmt).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# The cache folder where scripts/cross-sysroot made the sysroot, inside a test's namespaces too.
execute_process(COMMAND ${CMAKE_CURRENT_LIST_DIR}/../scripts/cache-folder
    OUTPUT_VARIABLE vesk7_cache OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(vesk7_sysroot_dir ${vesk7_cache}/sysroot/arm64)
if(NOT EXISTS ${vesk7_sysroot_dir}/done)
    message(FATAL_ERROR "No arm64 sysroot in ${vesk7_sysroot_dir}: make it with "
        "scripts/cross-sysroot arm64")
endif()
set(VESK7_SYSROOT ${vesk7_sysroot_dir}/root)

# Libraries, headers and CMake packages from the sysroot alone; programs from this machine.
set(CMAKE_FIND_ROOT_PATH ${VESK7_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR}
    ${VESK7_SYSROOT}/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/pkgconfig:${VESK7_SYSROOT}/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${VESK7_SYSROOT})
# By its own rules pkgconf puts the sysroot into every variable of a .pc file
# and then splits the flags at spaces, so a sysroot under a home folder with a
# space in its path became two words. By freedesktop's rules, which it follows
# on request, the sysroot goes before the -I and -L paths alone, escaped.
set(ENV{PKG_CONFIG_FDO_SYSROOT_RULES} 1)

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/with-binfmt aarch64
    --interpreter ${vesk7_sysroot_dir}/qemu)
