#pragma once
// A modal question over the main window in the core's own words, for when
// the page cannot ask it: two buttons and the one a stray Enter takes.
#include <gtk/gtk.h>

namespace velmar::app {

struct WindowQuestion {
  GtkMessageType kind;
  const char* title;
  const char* text;
  const char* detail;
  const char* first;  // the button on the left, answering GTK_RESPONSE_CLOSE or _CANCEL
  GtkResponseType first_response;
  const char* second;  // the button on the right, answering GTK_RESPONSE_ACCEPT
  GtkResponseType default_response;
};

GtkWidget* make_window_question(GtkWindow* parent, const WindowQuestion& question);

}  // namespace velmar::app
