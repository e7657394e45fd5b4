/*
 * Writes the banner for 7, then reports success in a message box.
 */
#include "mod.hpp"

int main()
{
    init(7);
    success(msg_box);
    return 0;
}
