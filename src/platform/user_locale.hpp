// What every toolkit backend does about the user's locale before its
// toolkit starts.
#pragma once

#include <clocale>
#include <cstdlib>

// Sets the user's locale where the C library has it, and says whether it
// did. Where it does not, the toolkit goes on in "C"; fontconfig, which
// reads the locale's variables itself, would warn on stderr of a name it
// cannot read ("not a valid language tag"), so it is told the language the
// box is in. A language the user gave fontconfig stands.
inline bool set_user_locale()
{
    if (std::setlocale(LC_ALL, "") != nullptr)
        return true;
    setenv("FC_LANG", "C", 0);
    return false;
}
