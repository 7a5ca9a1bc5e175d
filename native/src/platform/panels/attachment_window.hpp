#pragma once
// One attachment panel's window (the toolbar row or the tray card) and its
// state: whether it is wanted, its fade, where the last layout put it and,
// for the tray, its list, scroll and resize drag.
#include <gtk/gtk.h>

#include <string>

#include "panels/bubble_toolbar.hpp"
#include "panels/geometry.hpp"
#include "panels/tray_list.hpp"

namespace velmar::platform {

class TrayPanels;

struct Attachment {
  TrayPanels* panels = nullptr;
  std::string key;
  bool keyable = false;  // the tray takes typing; the toolbar never
  GtkWidget* window = nullptr;
  bool wanted = false;
  guint fade = 0;
  gint64 fade_start = 0;
  double fade_from = 1;  // where a fade-out starts
  // Where the last layout put the panel, y-up.
  panels::Rect frame;
  int align = 0;
  bool below = true;

  // Toolbar only.
  panels::ToolbarPointer buttons;

  // Tray only.
  GtkWidget* capture_field = nullptr;
  bool chip_hovered = false;
  // The destinations menu holds the keyboard while it is open; the capture
  // stays open beneath it.
  bool destinations_open = false;
  panels::TrayListModel list;
  panels::TrayListPointer pointer;
  double list_width = 0;
  double scroll = 0;
  int resize_edges = 0;
  int hover_edges = 0;
  panels::Point resize_start_mouse;
  double resize_start_width = 0, resize_start_height = 0;
  // The Projects or destinations menu popped up from this panel, while it
  // is open. Its handlers point at this panel and its owner, so the menu
  // ends with the panel.
  GtkWidget* menu = nullptr;

  ~Attachment();
  // The card in y-down window coordinates.
  panels::Rect card() const;
  double capture_height() const;
  // The resize frame's edges drawn: those dragged, else those hovered.
  int highlighted_edges() const { return resize_edges ? resize_edges : hover_edges; }
  // The list's visible rectangle, y-down window coordinates.
  panels::Rect list_area() const;
};

// The attachment's window, its signals connected.
void attach_attachment_window(Attachment& a);
// Moves and sizes the window to `frame` (y-up) and reshapes it.
void place_attachment(Attachment& a, const panels::Rect& frame, double desktop_height);
// Keeps `menu`, just popped up from the panel, until it closes or the panel
// ends; `on_closed` runs on its "deactivate" with the panel as data.
void hold_popup_menu(Attachment& a, GtkWidget* menu, GCallback on_closed);
// The held menu closed: it is let go, and destroyed once the activation of
// the item chosen in it has run.
void release_popup_menu(Attachment& a, GtkMenuShell* menu);
// Shows (fading in where alpha draws) or hides (fading out, then hidden
// unless wanted again meanwhile).
void fade_attachment(Attachment& a, bool show);

}  // namespace velmar::platform
