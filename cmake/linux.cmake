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
