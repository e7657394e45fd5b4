// Linked into the sanitizer build only (VESK7_SANITIZE in cmake/linux.cmake).
//
// Libraries that come with the toolkits lose memory of their own (where GTK
// 4 fails to start and vesk7 goes on to exit, as GDK 3 opens a display, as
// GTK 3's box starts its accessibility bridge): LeakSanitizer reports it,
// though it is not vesk7's. Each line below names one of those libraries; a
// leak is dropped only where a frame of its allocation's stack lies in it.
// vesk7 calls none of them, and no line names vesk7, GTK, GLib or the C and
// C++ runtimes, so memory that vesk7's own code loses is still reported.

// The sanitizer runtime looks these up by name: they must have C linkage.
extern "C" {

const char* __lsan_default_suppressions()
{
    return
        // Pango's font thread, started as GTK 4 starts, may still be
        // reading fontconfig's configuration at exit: what it has parsed
        // so far is held by nothing yet.
        "leak:libfontconfig.so\n"
        // Its constructor, run as libadwaita is loaded (it links libappstream,
        // which brings GnuTLS), makes a locale for itself and keeps it where
        // LeakSanitizer does not look.
        "leak:libp11-kit.so\n"
        // Mesa's GLX (Debian 13), which GDK 3 asks for its GL version as it
        // opens an X display, keeps what it allocates for the screen until exit.
        "leak:libGLX_mesa.so\n"
        // GTK 3's accessibility bridge, started with the box on a display,
        // keeps a copy of a string it is handed and never frees it.
        "leak:libatk-bridge-2.0.so\n";
}

// The libraries are built without frame pointers, where the fast unwinder
// stops at their first frame: the slow one follows their unwind tables
// down to main, so a stack reaches the library a line above names, and,
// for a leak of vesk7's own, vesk7's frames. fontconfig reads its
// configuration's files recursively: its stacks pass 30 frames. A leak
// dropped is not news, so the list of lines matched is not printed: stderr
// stays as a normal build leaves it.
const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0:malloc_context_size=100:print_suppressions=0";
}

} // extern "C"
