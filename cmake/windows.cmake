# A console program that needs no DLL beyond Windows' own, with ASLR and DEP.
enable_language(RC)

# Resources: the icon (rendered by scripts/render-icons), the application
# manifest and the version information.
set(VESK7_ICON ${PROJECT_SOURCE_DIR}/data/windows/vesk7.ico)
set(VESK7_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/vesk7.manifest)
configure_file(data/windows/vesk7.manifest.in ${VESK7_MANIFEST} @ONLY)
configure_file(data/windows/vesk7.rc.in vesk7.rc @ONLY)
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/vesk7.rc PROPERTIES
    OBJECT_DEPENDS "${VESK7_MANIFEST};${VESK7_ICON}")

add_executable(vesk7 src/vesk7.cpp ${CMAKE_CURRENT_BINARY_DIR}/vesk7.rc)
target_link_libraries(vesk7 PRIVATE vesk7_flags user32)
target_link_options(vesk7 PRIVATE -static -static-libgcc -static-libstdc++
    LINKER:--dynamicbase LINKER:--nxcompat $<$<NOT:$<CONFIG:Debug>>:-s>)
