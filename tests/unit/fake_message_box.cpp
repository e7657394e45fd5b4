/*
 * Records each MessageBoxA call in one shared list, telling null strings from empty ones, and
 * returns 1.
 */
#include "fake_message_box.hpp"

#include "platform/message_box.hpp"

std::vector<box_call>& box_calls()
{
    static std::vector<box_call> calls;
    return calls;
}

int MessageBoxA(void* owner, const char* text, const char* caption, unsigned int type)
{
    box_calls().push_back({owner, text == nullptr, caption == nullptr, text ? text : "",
        caption ? caption : "", type});
    return 1;
}
