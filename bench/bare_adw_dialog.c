/* The floor for the libadwaita box: the same message as a plain libadwaita
 * program writes it, libadwaita linked in, with the same program name and
 * window icon as vesk7's, and nothing else: an AdwMessageDialog.
 *
 *   bare_adw_dialog [--no-gl]
 *
 * --no-gl turns GTK's OpenGL and Vulkan off before it starts, so that it
 * draws with cairo on the CPU: a message box needs no GPU, and whether to use
 * one is the choice the benchmarks weigh. */
#include <adwaita.h>
#include <string.h>

static void quit(GMainLoop* loop)
{
    if (g_main_loop_is_running(loop))
        g_main_loop_quit(loop);
}

static void on_response(void* dialog, const char* response, GMainLoop* loop)
{
    (void)dialog;
    (void)response;
    quit(loop);
}

static void turn_gl_off(void)
{
#if GTK_CHECK_VERSION(4, 16, 0)
    g_setenv("GDK_DISABLE", "gl,vulkan", TRUE);
#else
    g_setenv("GDK_DEBUG", "gl-disable", TRUE);
#endif
}

/* AdwMessageDialog on every version, as vesk7 draws it: libadwaita 1.6
 * deprecated it for AdwAlertDialog, but Orca reads only the message dialog
 * whole, so the floor stays the same dialog. */
static void show(GMainLoop* loop)
{
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkWidget* dialog = adw_message_dialog_new(NULL, "Success", "U R WINNER");
    AdwMessageDialog* message = ADW_MESSAGE_DIALOG(dialog);
    gtk_window_set_title(GTK_WINDOW(dialog), "Success");
    adw_message_dialog_add_response(message, "ok", "OK");
    adw_message_dialog_set_default_response(message, "ok");
    adw_message_dialog_set_close_response(message, "ok");
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), loop);
    gtk_window_present(GTK_WINDOW(dialog));
}

int main(int argc, char** argv)
{
    if (argc > 1 && strcmp(argv[1], "--no-gl") == 0)
        turn_gl_off();
    g_set_prgname(VESK7_APP_ID);
    adw_init();
    gtk_window_set_default_icon_name(VESK7_APP_ID);
    GMainLoop* loop = g_main_loop_new(NULL, FALSE);
    show(loop);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    return 0;
}
