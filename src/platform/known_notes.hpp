// What both toolkit backends (GTK 3, GTK 4) do with the notes their
// libraries print that say nothing the user can act on: drop them, and hand
// every other message on to GLib's default writer. A writer sees both kinds
// of GLib's messages: the structured ones (GTK 4's, dconf's) and the classic
// ones, which GLib's default handler turns into structured ones.
#pragma once

#include <cstring>
#include <string>

#include "glib_library.hpp"

inline bool note_among(const GLogField& field, const char* const* notes, std::size_t count)
{
    if (std::strcmp(field.key, "MESSAGE") != 0 || field.value == nullptr)
        return false;
    const std::string text = field.length < 0 ? std::string{static_cast<const char*>(field.value)}
                                              : std::string{static_cast<const char*>(field.value),
                                                  static_cast<std::size_t>(field.length)};
    for (std::size_t i = 0; i < count; ++i) {
        if (text.find(notes[i]) != std::string::npos)
            return true;
    }
    return false;
}

// `toolkit` is the backend's table (gtk, adw); `notes`, a static array of
// texts, any message holding one of which is dropped.
template <auto toolkit, std::size_t count>
void hide_notes(const char* const (&notes)[count])
{
    toolkit().log_set_writer_func(
        [](GLogLevelFlags level, const GLogField* fields, gsize n, gpointer known) {
            for (gsize i = 0; i < n; ++i) {
                if (note_among(fields[i], static_cast<const char* const*>(known), count))
                    return G_LOG_WRITER_HANDLED;
            }
            return toolkit().log_writer_default(level, fields, n, nullptr);
        },
        const_cast<char**>(notes), nullptr);
}
