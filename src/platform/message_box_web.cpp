// MessageBoxA in the browser: a modal <dialog> on the page, awaited through
// Asyncify, so that the call still blocks from C++'s side until it is
// dismissed. Enter and Space press the focused OK button; Escape closes a
// modal dialog by itself; every way out ends in the dialog's close event.
#include <emscripten.h>

#include "box_content.hpp"
#include "message_box.hpp"

namespace {

// Built with DOM calls and textContent only, so that no text is ever read as
// markup; the page's stylesheet gives it its look. An alert dialog, labelled
// by its caption and described by its text, is what a screen reader speaks
// as it speaks a desktop's message box: the caption, the text, then the
// button. No heading and no form, which it would announce besides.
EM_ASYNC_JS(void, show_dialog, (const char* text, const char* caption, const char* label), {
    const part = (tag, id, className, content) => {
        const element = document.createElement(tag);
        Object.assign(element, {id, className, textContent: content});
        return element;
    };
    const dialog = document.createElement("dialog");
    dialog.className = "message-box";
    dialog.setAttribute("role", "alertdialog");
    dialog.setAttribute("aria-labelledby", "message-box-caption");
    dialog.setAttribute("aria-describedby", "message-box-text");
    const ok = part("button", "message-box-ok", "", UTF8ToString(label));
    ok.type = "button";
    ok.autofocus = true;
    ok.addEventListener("click", () => dialog.close());
    const buttons = part("div", "", "buttons", "");
    buttons.append(ok);
    dialog.append(part("div", "message-box-caption", "caption", UTF8ToString(caption)),
                  part("p", "message-box-text", "text", UTF8ToString(text)), buttons);
    // A click on the box's text or on the dimmed page would move the focus
    // to the dialog itself, where Enter and Space press nothing: the focus
    // stays on OK, as on a desktop's box.
    dialog.addEventListener("mousedown", event => {
        if (event.target !== ok) event.preventDefault();
    });
    dialog.addEventListener("focus", () => ok.focus());
    // Nor does Tab take it away: OK is all there is to go to.
    dialog.addEventListener("keydown", event => {
        if (event.key === "Tab") event.preventDefault();
    });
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
