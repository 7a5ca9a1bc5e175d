/*
 * Builds a two-button modal message dialog and returns it without showing it, leaving that and the
 * response to the caller.
 */
#include "app/shell/window_question.hpp"

namespace velmar::app {

GtkWidget* make_window_question(GtkWindow* parent, const WindowQuestion& q) {
  // Texts go through "%s" so that a percent sign in them is not read as a format.
  GtkWidget* dialog = gtk_message_dialog_new(
      parent, static_cast<GtkDialogFlags>(GTK_DIALOG_DESTROY_WITH_PARENT | GTK_DIALOG_MODAL), q.kind, GTK_BUTTONS_NONE,
      "%s", q.text);
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", q.detail);
  gtk_window_set_title(GTK_WINDOW(dialog), q.title);
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), q.first, q.first_response, q.second, GTK_RESPONSE_ACCEPT, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), q.default_response);
  return dialog;
}

}  // namespace velmar::app
