// What the box says, decided once for every backend that draws a box of its
// own (GTK, the terminal, the page): each draws this and nothing else.
#pragma once

#include <string>

// Small enough to pass by value. The texts are the caller's or literals:
// they live as long as the MessageBoxA call that shows them.
struct box_content {
    const char* caption;
    const char* text;
    // The one button, the same on every box. It is both the default (Enter)
    // and the cancel action (Escape, the close button), so every way out of
    // the box presses it.
    static constexpr const char* button_label = "OK";
    // Where the toolkit carries its own translation of the label, that is
    // shown, as on the desktop's other dialogs; elsewhere the label as it is.
    static constexpr bool toolkit_translates_label = true;
    // What MessageBoxA returns once the box is gone: the button's id, IDOK.
    static constexpr int button_id = 1;
};

// MessageBoxA's own rule: a null text shows as empty, a null caption as "Error".
constexpr box_content describe_box(const char* text, const char* caption)
{
    return {caption != nullptr ? caption : "Error", text != nullptr ? text : ""};
}

// The button's label as a GTK button takes it, "_OK" with its mnemonic, in
// the toolkit's own translation where it carries one (`translate` looks the
// message up in the toolkit's catalogue): what the toolkit's OK buttons show.
template <class Translate>
std::string toolkit_button_label(Translate translate)
{
    const std::string mnemonic = std::string{"_"} + box_content::button_label;
    return box_content::toolkit_translates_label ? std::string{translate(mnemonic.c_str())}
                                                 : mnemonic;
}
