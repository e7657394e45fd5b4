// A MessageBoxA that records its calls instead of showing a box.
#pragma once

#include <string>
#include <vector>

struct box_call {
    void* owner;
    bool text_is_null;
    bool caption_is_null;
    std::string text;
    std::string caption;
    unsigned int type;
};

std::vector<box_call>& box_calls();
