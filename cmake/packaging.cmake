# Install layout and packages: a ZIP for Windows and for the page, a .deb for Linux.
set(CPACK_PACKAGE_NAME vesk7)
set(CPACK_PACKAGE_VENDOR "vesk7 developers")
set(CPACK_PACKAGE_CONTACT "vesk7 developers <vesk7@quarnelby.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION [[
vesk7 writes a fixed banner of ten lines, 40 columns wide, to standard
output, then reports the winning outcome in a modal box with the caption
"Success" and the text "U R WINNER", and exits with status 0 once the box
is dismissed. It reads no arguments, no input and no files.

On a display the box is the desktop's own (KDE's and LXQt's with vesk7-qt,
GNOME's with libadwaita) or a GTK 3 dialog; without one it is drawn on the
controlling terminal; with neither, the program ends at once.]])
# Quotes in the description reach the package as they are.
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_RESOURCE_FILE_README "${PROJECT_SOURCE_DIR}/README.md")

if(VESK7_PLATFORM STREQUAL "windows")
    install(TARGETS vesk7 RUNTIME DESTINATION .)
    install(FILES README.md LICENSE DESTINATION .)
    set(CPACK_GENERATOR ZIP)
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
        set(CPACK_SYSTEM_NAME win32)
    else()
        set(CPACK_SYSTEM_NAME win64)
    endif()
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
elseif(VESK7_PLATFORM STREQUAL "web")
    # The page's three files, for any static server.
    install(FILES ${VESK7_SITE}/index.html $<TARGET_FILE:vesk7>
        $<TARGET_FILE_DIR:vesk7>/vesk7.wasm LICENSE DESTINATION .)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_SYSTEM_NAME web)
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
elseif(VESK7_PLATFORM STREQUAL "linux")
    include(GNUInstallDirs)
    # Debian ships manual pages and changelogs compressed; -n leaves out the
    # file's name and time.
    find_program(GZIP gzip REQUIRED)
    function(add_gzipped source target)
        add_custom_command(OUTPUT ${target} DEPENDS ${source}
            COMMAND ${GZIP} -9nc ${source} > ${target})
    endfunction()
    add_gzipped(${PROJECT_SOURCE_DIR}/data/vesk7.6 vesk7.6.gz)
    add_gzipped(${PROJECT_SOURCE_DIR}/data/changelog changelog.gz)
    add_custom_target(compressed_docs ALL DEPENDS vesk7.6.gz changelog.gz)

    # The machine-readable copyright file, its licence text taken from LICENSE.
    file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
    string(FIND "${license}" "Permission is hereby granted" terms_start)
    string(SUBSTRING "${license}" ${terms_start} -1 license_terms)
    string(STRIP "${license_terms}" license_terms)
    string(REPLACE "\n\n" "\n.\n" license_terms "${license_terms}")
    string(REPLACE "\n" "\n " license_terms " ${license_terms}")
    configure_file(data/copyright.in copyright @ONLY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)

    # vesk7 is a game: it announces one and names the winner. Debian keeps
    # games in /usr/games, their manual pages in section 6.
    install(TARGETS vesk7 RUNTIME DESTINATION games)
    # The Qt box's plugins, in vesk7's own folder of the library tree, where
    # vesk7 looks from its own folder (cmake/linux.cmake): a package of their
    # own, vesk7-qt, with its own copyright file and changelog. vesk7-kde, its
    # name in 1.0.0, stays as a transitional package, which moves those who
    # installed it to vesk7-qt (docs/packaging.md); it holds no binary, so it
    # is made once, for every architecture, by the native build.
    foreach(major IN LISTS VESK7_QT_MAJORS)
        install(TARGETS vesk7-qt${major} LIBRARY DESTINATION ${VESK7_QT_PLUGIN_DIR} COMPONENT qt)
        list(APPEND CPACK_VESK7_QT_PLUGINS ${PROJECT_BINARY_DIR}/vesk7-qt${major}.so)
    endforeach()
    set(qt_packages "")
    if(VESK7_QT_MAJORS)
        list(APPEND qt_packages qt)
        if(NOT CMAKE_CROSSCOMPILING)
            list(APPEND qt_packages kde)
        endif()
    endif()
    foreach(component IN LISTS qt_packages)
        install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/vesk7-${component} COMPONENT ${component})
    endforeach()
    install(FILES data/${VESK7_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES data/${VESK7_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
    # The drawing, and the PNGs scripts/render-icons made of it.
    install(FILES data/icons/${VESK7_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
    install(DIRECTORY data/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/vesk7.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

    set(CPACK_GENERATOR DEB)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION games)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_STRIP_FILES ON)
    # GTK and libadwaita are opened only when a box is shown on a display, so
    # they are optional: libadwaita (with GTK 4) for GNOME's own box on GNOME,
    # GTK 3 for the box elsewhere.
    # The desktop entry asks for a terminal: a desktop with none it knows
    # cannot start vesk7. Any terminal will do; xterm, the real package that
    # Debian's packages name first for one, is also the last that GLib tries.
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
        "libadwaita-1-0, libgtk-3-0, xterm | x-terminal-emulator")
    if(VESK7_QT_MAJORS)
        # Two packages: vesk7, and vesk7-qt with the Qt box's plugins, which
        # vesk7 recommends, so that apt's defaults bring it and on Plasma it
        # brings nothing more, Plasma's Qt being there already (see
        # docs/packaging.md). Its Depends are made when cpack runs, from the
        # built plugins (cmake/cpack-project.cmake): either Qt will do.
        set(CPACK_DEB_COMPONENT_INSTALL ON)
        set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_NAME vesk7)
        set(CPACK_DEBIAN_QT_PACKAGE_NAME vesk7-qt)
        set(CPACK_DEBIAN_QT_PACKAGE_SHLIBDEPS OFF)
        set(CPACK_DEBIAN_QT_PACKAGE_RECOMMENDS "")
        set(CPACK_DEBIAN_QT_PACKAGE_ENHANCES vesk7)
        # It takes over vesk7-kde's files: whatever version of vesk7-kde is
        # older than this one's is the plugins' package of its time.
        set(CPACK_DEBIAN_QT_PACKAGE_REPLACES "vesk7-kde (<< ${PROJECT_VERSION}~)")
        set(CPACK_DEBIAN_QT_PACKAGE_BREAKS "vesk7-kde (<< ${PROJECT_VERSION}~)")
        string(APPEND CPACK_DEBIAN_PACKAGE_RECOMMENDS ", vesk7-qt")
        set(CPACK_COMPONENT_UNSPECIFIED_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
        set(CPACK_COMPONENT_QT_DESCRIPTION [[vesk7 writes a fixed banner, then reports the winning outcome in a modal
box. On a desktop whose own programs are Qt's (KDE Plasma, LXQt), this
package has the box drawn as theirs are: Qt's message box through the
desktop's platform theme, in the user's colour scheme, fonts and icons.
vesk7 opens it only there, and only where Qt can start; elsewhere, or
without it, the box is a GTK 3 dialog.
.
It holds one small plugin for Qt 5 and one for Qt 6; either Qt satisfies
it, and each plugin is used only where its Qt is.]])
        # The transitional package: an upgrade of vesk7-kde brings vesk7-qt.
        set(CPACK_DEBIAN_KDE_PACKAGE_NAME vesk7-kde)
        set(CPACK_DEBIAN_KDE_PACKAGE_ARCHITECTURE all)
        set(CPACK_DEBIAN_KDE_PACKAGE_SECTION oldlibs)
        set(CPACK_DEBIAN_KDE_PACKAGE_PRIORITY optional)
        set(CPACK_DEBIAN_KDE_PACKAGE_SHLIBDEPS OFF)
        set(CPACK_DEBIAN_KDE_PACKAGE_RECOMMENDS "")
        set(CPACK_DEBIAN_KDE_PACKAGE_DEPENDS "vesk7-qt (>= ${PROJECT_VERSION})")
        set(CPACK_COMPONENT_KDE_DESCRIPTION [[This is a transitional package: it moves those who installed vesk7-kde,
the Qt box's plugins under their earlier name, to vesk7-qt, and can be
removed once vesk7-qt is installed.]])
    endif()
    if(CMAKE_CROSSCOMPILING)
        # cpack would name the builder's architecture: dpkg names the program's
        # from its GNU type. dpkg-shlibdeps finds the libraries it needs in the
        # sysroot, and their packages in the sysroot's package database.
        execute_process(COMMAND dpkg-architecture -t ${CMAKE_LIBRARY_ARCHITECTURE} -q DEB_HOST_ARCH
            OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE
            ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
        set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${VESK7_SYSROOT}/lib/${CMAKE_LIBRARY_ARCHITECTURE}
            ${VESK7_SYSROOT}/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE})
        set(CPACK_VESK7_DPKG_ADMINDIR ${VESK7_SYSROOT}/var/lib/dpkg)
    endif()
endif()

include(CPack)
