#pragma once
// The Quick Search result list: one drawing area that draws the
// controller's entries as plain records (headers, rows, a message line)
// and the option chip, moves the selection with the pointer and turns
// clicks into activation or an option toggle.
#include <gtk/gtk.h>

#include <map>
#include <string>

#include "panels/quick_search_controller.hpp"

namespace velmar::platform {

class QuickSearchListView {
 public:
  explicit QuickSearchListView(panels::QuickSearchController& controller);
  ~QuickSearchListView();
  QuickSearchListView(const QuickSearchListView&) = delete;
  QuickSearchListView& operator=(const QuickSearchListView&) = delete;

  GtkWidget* widget() const { return area_; }
  // Places the option chip after every layout of the panel.
  void layout_option();
  const panels::Rect& option_frame() const { return option_frame_; }
  // The pointer's root position when the panel opens: a pointer resting
  // over the list selects nothing until it moves.
  void set_last_mouse(panels::Point p) { last_mouse_ = p; }
  void redraw() { gtk_widget_queue_draw(area_); }

 private:
  static gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer self);
  static gboolean on_motion(GtkWidget*, GdkEventMotion* event, gpointer self);
  static gboolean on_press(GtkWidget*, GdkEventButton* event, gpointer self);
  void draw(cairo_t* cr);
  void draw_option(cairo_t* cr, panels::Colour highlight);
  std::int64_t row_at(panels::Point p) const;
  GdkPixbuf* symbol(const std::string& name, bool selected);

  panels::QuickSearchController& controller_;
  GtkWidget* area_;
  panels::Point last_mouse_{-1e9, -1e9};
  panels::Rect option_frame_;
  std::map<std::pair<std::string, bool>, GdkPixbuf*> symbols_;
};

}  // namespace velmar::platform
