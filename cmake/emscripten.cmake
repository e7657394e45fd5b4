# Builds for the browser with Debian's Emscripten. Its em++ is a Python
# script run by the first python3 on PATH, where Debian's is meant; and its
# JavaScript steps find the acorn parser only in Debian's node folder, which a
# node of another origin does not search. Both are named here for the
# configure step, and through a launcher for every compile and link.
set(ENV{EMSDK_PYTHON} /usr/bin/python3)
set(ENV{NODE_PATH} /usr/share/nodejs)
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
set(vesk7_emscripten_env ${CMAKE_COMMAND} -E env
    EMSDK_PYTHON=$ENV{EMSDK_PYTHON} NODE_PATH=$ENV{NODE_PATH})
foreach(language IN ITEMS C CXX)
    set(CMAKE_${language}_COMPILER_LAUNCHER ${vesk7_emscripten_env})
    set(CMAKE_${language}_LINKER_LAUNCHER ${vesk7_emscripten_env})
endforeach()
