# Read by cpack before it makes a package: the .deb's and the ZIP's entries,
# headers and compressed streams take their time from the commit.
set(ENV{SOURCE_DATE_EPOCH} ${CPACK_VESK7_SOURCE_DATE_EPOCH})
# A cross build's .deb: dpkg-shlibdeps reads the target's architecture and
# the sysroot's package database (cmake/packaging.cmake).
if(CPACK_VESK7_DPKG_ADMINDIR)
    set(ENV{DEB_HOST_ARCH} ${CPACK_DEBIAN_PACKAGE_ARCHITECTURE})
    set(ENV{DPKG_ADMINDIR} ${CPACK_VESK7_DPKG_ADMINDIR})
endif()
