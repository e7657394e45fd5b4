// Whether the installed libadwaita defines a symbol, read from its file
// without loading it: loading libadwaita loads GTK 4 and all it depends on,
// which is wasted where the box then stays GTK 3's.
#pragma once

enum class in_library { defined, missing, unknown };

// Looks in the `library` (a file name, libadwaita-1.so.0) that the dynamic
// linker would find in its folders (LD_LIBRARY_PATH's, then the system's), in
// the file's table of dynamic symbols. Unknown where libelf is not
// installed, no such file is there, or the file cannot be read: then only
// loading it can tell.
in_library library_has(const char* library, const char* symbol);
