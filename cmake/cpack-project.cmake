# Read by cpack before it makes a package: the .deb's and the ZIP's entries,
# headers and compressed streams take their time from the commit.
set(ENV{SOURCE_DATE_EPOCH} ${CPACK_VESK7_SOURCE_DATE_EPOCH})
# A cross build's .deb: dpkg-shlibdeps reads the target's architecture and
# the sysroot's package database (cmake/packaging.cmake).
if(CPACK_VESK7_DPKG_ADMINDIR)
    set(ENV{DEB_HOST_ARCH} ${CPACK_DEBIAN_PACKAGE_ARCHITECTURE})
    set(ENV{DPKG_ADMINDIR} ${CPACK_VESK7_DPKG_ADMINDIR})
endif()
# vesk7-qt's Depends, from the plugins as built: dpkg-shlibdeps' list,
# with the two Qt's libraries made one choice, "Qt 6 Widgets | Qt 5 Widgets"
# (each pulls in its own Core and Gui), since each plugin is used only where
# its Qt is installed, and either serves (docs/packaging.md).
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_VESK7_QT_PLUGINS)
    # Beside cpack's own work folder: newer cpacks read this file before
    # they set CPACK_TOPLEVEL_DIRECTORY.
    set(folder ${CPACK_PACKAGE_DIRECTORY}/_CPack_Packages/vesk7-qt-shlibdeps)
    file(MAKE_DIRECTORY ${folder}/debian)
    file(TOUCH ${folder}/debian/control)
    set(executables "")
    foreach(plugin IN LISTS CPACK_VESK7_QT_PLUGINS)
        list(APPEND executables -e${plugin})
    endforeach()
    # A cross build's libraries, in the sysroot (cmake/packaging.cmake).
    foreach(libraries IN LISTS CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS)
        list(APPEND executables -l${libraries})
    endforeach()
    execute_process(COMMAND dpkg-shlibdeps -O ${executables} WORKING_DIRECTORY ${folder}
        OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX REPLACE "^shlibs:Depends=" "" found "${found}")
    string(REPLACE ", " ";" found "${found}")
    set(depends "vesk7 (= ${CPACK_PACKAGE_VERSION})")
    set(widgets "")
    foreach(entry IN LISTS found)
        if(entry MATCHES "^libqt[56]widgets")
            list(APPEND widgets "${entry}")
        elseif(NOT entry MATCHES "libqt[56]")
            list(APPEND depends "${entry}")
        endif()
    endforeach()
    list(SORT widgets ORDER DESCENDING)  # Qt 6 first: Plasma's Qt from 6 on
    list(JOIN widgets " | " widgets)
    list(APPEND depends "${widgets}")
    list(JOIN depends ", " CPACK_DEBIAN_QT_PACKAGE_DEPENDS)
endif()
