# The page: the same program, built to WebAssembly, its box a modal <dialog>.
# The page's three files land together in site/, ready for a static server.
set(VESK7_SITE ${PROJECT_BINARY_DIR}/site)

add_executable(vesk7 src/vesk7.cpp src/platform/message_box_web.cpp)
target_include_directories(vesk7 PRIVATE src/platform)
target_link_libraries(vesk7 PRIVATE vesk7_flags)
target_compile_options(vesk7 PRIVATE -Os)
# ASYNCIFY lets MessageBoxA wait for the dialog while C++ sees a blocking
# call. Only direct calls lead from main to the dialog, so Asyncify may leave
# every indirect call, the streams' virtual ones, as it is: that halves the
# .wasm. The page starts main itself through ccall, whose promise yields
# main's status once the program is done, with any Emscripten: Debian 12's
# does not hand a status that comes after such a wait to its own exit path.
# The program opens no file, so the file system's JavaScript is left out
# (60 % of the .js).
target_link_options(vesk7 PRIVATE -Os -sASYNCIFY -sASYNCIFY_IGNORE_INDIRECT -sINVOKE_RUN=0
    -sEXPORTED_RUNTIME_METHODS=ccall -sENVIRONMENT=web -sFILESYSTEM=0)
set_target_properties(vesk7 PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VESK7_SITE})
configure_file(web/index.html ${VESK7_SITE}/index.html COPYONLY)
