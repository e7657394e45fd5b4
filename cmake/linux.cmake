include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

target_compile_options(vesk7_flags INTERFACE -fstack-protector-strong
    $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
target_link_options(vesk7_flags INTERFACE
    LINKER:-z,relro LINKER:-z,now LINKER:-z,noexecstack)

# GTK's and libelf's headers are needed to build; the libraries themselves are
# opened at run time.
find_package(PkgConfig REQUIRED)
pkg_check_modules(GTK3 REQUIRED gtk+-3.0)
pkg_check_modules(LIBELF REQUIRED libelf)

add_library(message_box STATIC
    src/platform/message_box_linux.cpp
    src/platform/qt_box.cpp
    src/platform/qt_platform.cpp
    src/platform/adw_box.cpp
    src/platform/adw_library.cpp
    src/platform/adw_symbols.cpp
    src/platform/gtk_box.cpp
    src/platform/gtk_appearance.cpp
    src/platform/gtk_frame.cpp
    src/platform/gtk_library.cpp
    src/platform/tty_box.cpp)
target_include_directories(message_box PUBLIC src/platform)
target_include_directories(message_box SYSTEM PRIVATE ${GTK3_INCLUDE_DIRS} ${LIBELF_INCLUDE_DIRS})
target_compile_options(message_box PRIVATE ${GTK3_CFLAGS_OTHER})
target_compile_definitions(message_box PRIVATE VESK7_APP_ID="${VESK7_APP_ID}")
target_link_libraries(message_box PRIVATE vesk7_flags ${CMAKE_DL_LIBS})

# The Qt box: src/platform/qt_dialog.cpp (with qt_frame.cpp and qt_svg_images.cpp), built into a
# plugin for each Qt major version whose development files are installed
# (Debian 12 has both: Qt 5 for its Plasma 5.27 and LXQt 1.2, Qt 6 for Plasma
# 6 and LXQt 2 on the releases after it). vesk7 opens the plugin with dlopen and never links Qt.
# It finds the plugin in <libdir>/vesk7, reached from its own folder (games), or
# beside itself, in the build folder; and it is told where each Qt keeps its
# own plugins, to check the platform and the desktop's theme before Qt is loaded.
include(GNUInstallDirs)
set(VESK7_QT_PLUGIN_DIR ${CMAKE_INSTALL_LIBDIR}/vesk7)
file(RELATIVE_PATH qt_plugin_folder /prefix/games /prefix/${VESK7_QT_PLUGIN_DIR})
target_compile_definitions(message_box PRIVATE VESK7_QT_PLUGIN_FOLDER="${qt_plugin_folder}")
# Neither Qt names targets without its version: both may be found.
set(QT_NO_CREATE_VERSIONLESS_TARGETS ON)
set(qt_majors "")
foreach(major 5 6)
    find_package(Qt${major} QUIET COMPONENTS Widgets)
    if(NOT Qt${major}Widgets_FOUND)
        continue()
    endif()
    # Qt's plugin folder, as the target system has it: a cross build finds it
    # in the sysroot, and Qt 5's qmake, a program of the target's, cannot be
    # asked there; its X11 platform lies in that folder's platforms/.
    if(major EQUAL 5)
        get_target_property(qt_plugins Qt5::QXcbIntegrationPlugin LOCATION)
        cmake_path(GET qt_plugins PARENT_PATH qt_plugins)
        cmake_path(GET qt_plugins PARENT_PATH qt_plugins)
    else()
        set(qt_plugins ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_PLUGINS})
    endif()
    if(CMAKE_CROSSCOMPILING)
        cmake_path(RELATIVE_PATH qt_plugins BASE_DIRECTORY ${VESK7_SYSROOT})
        set(qt_plugins /${qt_plugins})
    endif()
    add_library(vesk7-qt${major} MODULE src/platform/qt_dialog.cpp src/platform/qt_frame.cpp
        src/platform/qt_svg_images.cpp)
    set_target_properties(vesk7-qt${major} PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden
        LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR} AUTOMOC ON)
    # Its one image format is a plugin of its own, registered as Qt's static ones are.
    target_compile_definitions(vesk7-qt${major} PRIVATE QT_STATICPLUGIN)
    if(CMAKE_CROSSCOMPILING)
        # moc runs where the build runs: the build machine's own, of the same
        # Qt as the sysroot's (the release's), not the target's.
        find_program(host_moc_${major} moc PATHS /usr/lib/qt${major}/bin /usr/lib/qt${major}/libexec
            NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
        set_target_properties(vesk7-qt${major} PROPERTIES AUTOMOC_EXECUTABLE ${host_moc_${major}})
    endif()
    target_include_directories(vesk7-qt${major} PRIVATE src/platform)
    # libxcb, which Qt's X11 platform is built on: the box asks the window
    # manager for its frame's size through it.
    pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
    target_link_libraries(vesk7-qt${major} PRIVATE vesk7_flags Qt${major}::Widgets PkgConfig::XCB)
    target_link_options(vesk7-qt${major} PRIVATE LINKER:--no-undefined LINKER:--as-needed)
    target_compile_definitions(message_box PRIVATE VESK7_QT${major}_PLUGINS="${qt_plugins}")
    list(APPEND qt_majors ${major})
endforeach()
# Cached, so that a project around this one (bench/) sees it too.
set(VESK7_QT_MAJORS "${qt_majors}" CACHE INTERNAL "the Qt major versions the Qt box is built for")
if(VESK7_QT_MAJORS)
    message(STATUS "The Qt box's plugin, for Qt ${VESK7_QT_MAJORS}")
else()
    message(STATUS "The Qt box's plugin: not built, no Qt development files (qtbase5-dev, qt6-base-dev)")
endif()

add_executable(vesk7 src/vesk7.cpp)
target_link_libraries(vesk7 PRIVATE vesk7_flags message_box)

# The sanitizer build (the asan preset): AddressSanitizer and UBSan on
# everything built here, and LeakSanitizer told which leaks are the
# toolkits' libraries' own (src/toolkit_leaks.cpp); a normal build has neither.
option(VESK7_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(VESK7_SANITIZE)
    set(sanitizers -fsanitize=address,undefined)
    target_compile_options(vesk7_flags INTERFACE ${sanitizers} -fno-sanitize-recover=all
        -fno-omit-frame-pointer)
    target_link_options(vesk7_flags INTERFACE ${sanitizers})
    add_library(toolkit_leaks OBJECT src/toolkit_leaks.cpp)
    target_link_libraries(toolkit_leaks PRIVATE vesk7_flags)
    target_link_libraries(vesk7 PRIVATE toolkit_leaks)
endif()
