/* The floor for the libadwaita box: the same message as a plain libadwaita
 * program writes it, libadwaita linked in, with the same program name and
 * window icon as vesk7's, and nothing else. An AdwAlertDialog where the
 * library has one (1.5 and later), else an AdwMessageDialog.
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

#if ADW_CHECK_VERSION(1, 5, 0)
static void show(GMainLoop* loop)
{
    AdwDialog* dialog = adw_alert_dialog_new("Success", "U R WINNER");
    AdwAlertDialog* alert = ADW_ALERT_DIALOG(dialog);
    adw_dialog_set_title(dialog, "Success");
    adw_alert_dialog_add_response(alert, "ok", "OK");
    adw_alert_dialog_set_default_response(alert, "ok");
    adw_alert_dialog_set_close_response(alert, "ok");
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), loop);
    /* Without a parent the dialog makes a window of its own. */
    adw_dialog_present(dialog, NULL);
}
#else
static void show(GMainLoop* loop)
{
    GtkWidget* dialog = adw_message_dialog_new(NULL, "Success", "U R WINNER");
    AdwMessageDialog* message = ADW_MESSAGE_DIALOG(dialog);
    gtk_window_set_title(GTK_WINDOW(dialog), "Success");
    adw_message_dialog_add_response(message, "ok", "OK");
    adw_message_dialog_set_default_response(message, "ok");
    adw_message_dialog_set_close_response(message, "ok");
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), loop);
    gtk_window_present(GTK_WINDOW(dialog));
}
#endif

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
