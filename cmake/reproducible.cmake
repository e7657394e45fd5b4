# The same commit gives the same bytes wherever, whenever and by whomever it
# is built and packaged: the one timestamp in the artifacts is the commit's.

# The builder's own SOURCE_DATE_EPOCH if set, else the last commit's time,
# else (a source tarball) the time of CMakeLists.txt, which `git archive`
# sets to the commit's time.
function(vesk7_source_date_epoch out)
    set(epoch "$ENV{SOURCE_DATE_EPOCH}")
    set(origin "SOURCE_DATE_EPOCH")
    find_package(Git QUIET)
    if(NOT epoch AND GIT_FOUND)
        execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --show-toplevel --git-path logs/HEAD
            WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} RESULT_VARIABLE failed
            OUTPUT_VARIABLE git_paths OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        file(REAL_PATH ${PROJECT_SOURCE_DIR} source)
        # Not a tarball unpacked inside some other checkout.
        if(NOT failed AND git_paths MATCHES "^([^\n]*)\n(.*)$" AND CMAKE_MATCH_1 STREQUAL source)
            cmake_path(ABSOLUTE_PATH CMAKE_MATCH_2 BASE_DIRECTORY ${PROJECT_SOURCE_DIR}
                OUTPUT_VARIABLE head_log)
            execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE epoch
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
            set(origin "the last commit")
            # A new commit or checkout configures again, so the time stays the commit's.
            if(EXISTS ${head_log})
                set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${head_log})
            endif()
        endif()
    endif()
    if(NOT epoch MATCHES "^[0-9]+$")
        file(TIMESTAMP ${PROJECT_SOURCE_DIR}/CMakeLists.txt epoch "%s" UTC)
        set(origin "the time of CMakeLists.txt")
    endif()
    message(STATUS "Build and package time: ${epoch}, from ${origin}")
    set(${out} ${epoch} PARENT_SCOPE)
endfunction()
vesk7_source_date_epoch(source_date_epoch)

# The linker: mingw-w64's ld writes SOURCE_DATE_EPOCH as the PE timestamp.
# A launcher of the builder's own still runs, inside this one.
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${source_date_epoch}
    ${CMAKE_CXX_LINKER_LAUNCHER})

# No build folder in debug information or in __FILE__.
target_compile_options(vesk7_flags INTERFACE
    -ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)

# cpack: the archives' times (cmake/cpack-project.cmake), folders whose modes
# do not follow the builder's umask, and what the builder's uid, gid and umask
# leave in the packages themselves (cmake/cpack-normalize.cmake).
set(CPACK_VESK7_SOURCE_DATE_EPOCH ${source_date_epoch})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack-project.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/cpack-folder-modes.cmake)
find_program(STRIP_NONDETERMINISM strip-nondeterminism)
set(CPACK_VESK7_STRIP_NONDETERMINISM ${STRIP_NONDETERMINISM})
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/cpack-normalize.cmake)
