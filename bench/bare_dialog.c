/* The floor for a box: the same GTK 3 dialog as vesk7's, with the same
 * program name and window icon, GTK linked in as any GTK program links it,
 * and nothing else. */
#include <gtk/gtk.h>

int main(int argc, char** argv)
{
    g_set_prgname(VESK7_APP_ID);
    gtk_init(&argc, &argv);
    GtkWidget* dialog = gtk_message_dialog_new(NULL, GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER,
                                               GTK_BUTTONS_OK, "%s", "U R WINNER");
    gtk_window_set_title(GTK_WINDOW(dialog), "Success");
    gtk_window_set_icon_name(GTK_WINDOW(dialog), VESK7_APP_ID);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_window_set_default_size(GTK_WINDOW(dialog), 260, -1);
    gtk_widget_grab_focus(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK));
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    while (gtk_events_pending())
        gtk_main_iteration();
    return 0;
}
