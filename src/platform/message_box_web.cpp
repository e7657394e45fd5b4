// MessageBoxA in the browser: a modal <dialog> on the page, awaited through
// Asyncify, so that the call still blocks from C++'s side until it is
// dismissed. Enter and Space press the focused OK button; Escape closes a
// modal dialog by itself; every way out ends in the dialog's close event.
#include <emscripten.h>

#include "box_content.hpp"
#include "message_box.hpp"

namespace {

// Built with DOM calls and textContent only, so that no text is ever read as
// markup. Named by its caption and described by its text, as a desktop alert
// is read; the page's stylesheet gives it its look.
EM_ASYNC_JS(void, show_dialog, (const char* text, const char* caption, const char* label), {
    const part = (tag, id, content) => {
        const element = document.createElement(tag);
        element.id = id;
        element.textContent = content;
        return element;
    };
    const dialog = document.createElement("dialog");
    dialog.className = "message-box";
    dialog.setAttribute("aria-labelledby", "message-box-caption");
    dialog.setAttribute("aria-describedby", "message-box-text");
    const form = document.createElement("form");
    form.method = "dialog";
    const ok = part("button", "message-box-ok", UTF8ToString(label));
    ok.autofocus = true;
    form.append(ok);
    dialog.append(part("h2", "message-box-caption", UTF8ToString(caption)),
                  part("p", "message-box-text", UTF8ToString(text)), form);
    document.body.append(dialog);
    const closed = new Promise(resolve => dialog.addEventListener("close", resolve, {once: true}));
    dialog.showModal();
    await closed;
    dialog.remove();
});

}  // namespace

int MessageBoxA(void*, const char* text, const char* caption, unsigned int)
{
    const box_content box = describe_box(text, caption);
    show_dialog(box.text, box.caption, box.button_label);
    return box.button_id;
}
