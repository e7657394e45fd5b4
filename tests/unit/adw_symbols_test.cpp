// Reading a library's dynamic symbols from its file, as the GNOME box learns
// whether libadwaita is new enough without loading it: the C library and the
// C++ runtime stand in for libadwaita, being on every machine.
#include <gtest/gtest.h>

#include "adw_symbols.hpp"

namespace {

struct looked_up {
    const char* library;
    const char* symbol;
    in_library expected;
};

class LibraryHas : public testing::TestWithParam<looked_up> {};

TEST_P(LibraryHas, AsTheFileSays)
{
    EXPECT_EQ(library_has(GetParam().library, GetParam().symbol), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Symbols, LibraryHas,
    testing::Values(looked_up{"libc.so.6", "printf", in_library::defined},
        looked_up{"libc.so.6", "vesk7_no_such_function", in_library::missing},
        // Called by the C++ runtime, defined elsewhere: not the runtime's own.
        looked_up{"libstdc++.so.6", "malloc", in_library::missing},
        // No such file where the dynamic linker looks: only loading could tell.
        looked_up{"libvesk7-not-installed.so.0", "printf", in_library::unknown}));

} // namespace
