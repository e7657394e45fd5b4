# A console program that needs no DLL beyond Windows' own, with ASLR and DEP.
add_executable(vesk7 src/vesk7.cpp)
target_link_libraries(vesk7 PRIVATE vesk7_flags user32)
target_link_options(vesk7 PRIVATE -static -static-libgcc -static-libstdc++
    LINKER:--dynamicbase LINKER:--nxcompat $<$<NOT:$<CONFIG:Debug>>:-s>)
