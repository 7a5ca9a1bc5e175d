/*
 * Assembles the search window from GTK widgets at fixed positions and ties it to the controller.
 * Edits and keys go from the signal handlers to the controller, which reaches back through the
 * window interface registered at the end of the constructor. layout() derives the frame, the child
 * sizes and the window shape from the controller's current entries, and both show() and
 * entries_changed() go through it. show() picks the panel's left edge and top for the monitor, and
 * layout() then varies just the height. frame_ is y-up, while the widgets inside the window are
 * placed y-down.
 */
#include "platform/panels/quick_search_panel.hpp"

#include "platform/panels/floating_window.hpp"
#include "platform/panels/panel_drawing.hpp"
#include "platform/panels/x11_present.hpp"

namespace velmar::platform {

using panels::kQuickSearchStrip;
using panels::kQuickSearchWidth;

namespace {
// Shared by the window's shape and its fill; if the two differed, the corners would be clipped or
// show gaps.
constexpr double kCornerRadius = 14;
// How far beyond a row the list scrolls when the keys move the selection.
constexpr double kScrollMargin = 14;

// Paints the opaque area for the window's shape. The data points to a local pair in layout(), so
// it must not be kept beyond that call.
void paint_rounded(cairo_t* cr, void* data) {
  const auto* size = static_cast<const std::pair<int, int>*>(data);
  rounded_rect_path(cr, 0, 0, size->first, size->second, kCornerRadius);
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  cairo_fill(cr);
}
}  // namespace

QuickSearchPanelWindow::QuickSearchPanelWindow(panels::QuickSearchController& controller,
                                               std::shared_ptr<panels::MonitorSource> monitors,
                                               std::function<void()> restore_app)
    : controller_(controller), monitors_(std::move(monitors)), restore_app_(std::move(restore_app)) {
  window_ = make_floating_window({"Quick Search", true});
  // Takes a reference of our own, so that window_ stays a valid pointer through
  // gtk_widget_destroy() in the destructor, which then drops it.
  g_object_ref_sink(window_);
  g_signal_connect(window_, "draw", G_CALLBACK(on_draw), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus_out), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
  // The editing shortcuts come before the field's own bindings, so that
  // Control+Shift+A selects all as Control+A does.
  g_signal_connect(window_, "key-press-event",
                   G_CALLBACK(+[](GtkWidget* w, GdkEventKey* e, gpointer) { return answer_edit_key(w, e); }),
                   nullptr);

  fixed_ = gtk_fixed_new();
  gtk_container_add(GTK_CONTAINER(window_), fixed_);

  icon_ = gtk_image_new();
  // The image takes its own reference to the pixbuf, so ours is released. Without a symbol the
  // icon stays blank but still fills its place.
  if (GdkPixbuf* glass = panel_symbol("magnifyingglass", {0, 0, 0, 0.5}, 19)) {
    gtk_image_set_from_pixbuf(GTK_IMAGE(icon_), glass);
    g_object_unref(glass);
  }
  gtk_widget_set_size_request(icon_, 28, 58);
  gtk_fixed_put(GTK_FIXED(fixed_), icon_, 20, 0);

  field_ = gtk_entry_new();
  gtk_entry_set_has_frame(GTK_ENTRY(field_), FALSE);
  gtk_entry_set_placeholder_text(GTK_ENTRY(field_), "Search Velmar");
  PangoAttrList* attrs = pango_attr_list_new();
  // The list takes over the inserted attributes, and the entry holds its own reference to the
  // list, so one unref of the list is enough.
  pango_attr_list_insert(attrs, pango_attr_size_new(22 * PANGO_SCALE));
  pango_attr_list_insert(attrs, pango_attr_weight_new(PANGO_WEIGHT_LIGHT));
  gtk_entry_set_attributes(GTK_ENTRY(field_), attrs);
  pango_attr_list_unref(attrs);
  GtkCssProvider* css = gtk_css_provider_new();
  // The entry's own background and border are removed so that the fill painted by on_draw() shows
  // through.
  gtk_css_provider_load_from_data(css, "entry { background: transparent; border: none; box-shadow: none; }", -1,
                                  nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(field_), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  gtk_widget_set_size_request(field_, 606, 30);
  // The icon ends at 20 + 28 = 48 and the field starts at 54; it ends at 54 + 606 = 660, which
  // leaves 20 on the right of the 680-wide panel, as on the left.
  gtk_fixed_put(GTK_FIXED(fixed_), field_, 54, 13);
  // Runs before the entry's own key handling, so on_key() can take the arrows, Return and Escape
  // away from it.
  g_signal_connect(field_, "key-press-event", G_CALLBACK(on_key), this);
  g_signal_connect(field_, "changed", G_CALLBACK(on_changed), this);

  divider_ = gtk_separator_new(GTK_ORIENTATION_HORIZONTAL);
  gtk_widget_set_size_request(divider_, int(kQuickSearchWidth), 1);
  gtk_fixed_put(GTK_FIXED(fixed_), divider_, 0, int(kQuickSearchStrip));

  list_ = std::make_unique<QuickSearchListView>(controller_);
  scroll_ = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll_), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(scroll_), TRUE);
  gtk_container_add(GTK_CONTAINER(scroll_), list_->widget());
  gtk_fixed_put(GTK_FIXED(fixed_), scroll_, 0, int(kQuickSearchStrip) + 1);

  // Marks the children visible but not the window, which stays hidden until show().
  gtk_widget_show_all(fixed_);
  // Registered last, when the widgets that the interface methods use all exist.
  controller_.set_window(this);
}

// Cuts the ways back into this object before anything is torn down: first the controller's
// pointer, then the handlers that carry this, since destroying a window can still emit signals.
// The list view is released next, while the window still exists.
QuickSearchPanelWindow::~QuickSearchPanelWindow() {
  controller_.set_window(nullptr);
  g_signal_handlers_disconnect_by_data(window_, this);
  g_signal_handlers_disconnect_by_data(field_, this);
  list_.reset();
  gtk_widget_destroy(window_);
  g_object_unref(window_);
}

std::string QuickSearchPanelWindow::field_text() const { return gtk_entry_get_text(GTK_ENTRY(field_)); }

bool QuickSearchPanelWindow::visible() const { return gtk_widget_get_visible(window_); }

void QuickSearchPanelWindow::layout() {
  const auto& entries = controller_.list().entries;
  const auto l = panels::quick_search_layout(entries);
  // The frame's y is its bottom edge, so subtracting the height keeps the top fixed while the
  // panel grows downwards. With a top of 800, a height of 58 gives y = 742 and a height of 300
  // gives y = 500.
  frame_ = {frame_.x, panel_top_ - l.panel_height, kQuickSearchWidth, l.panel_height};
  place_floating_window(window_, frame_, monitors_->desktop_height());
  gtk_widget_set_visible(divider_, !entries.empty());
  gtk_widget_set_visible(scroll_, !entries.empty());
  gtk_widget_set_size_request(scroll_, int(kQuickSearchWidth), int(l.list_visible));
  // The drawing area asks for the full list height and the scroller for the visible part; the
  // difference is what can be scrolled.
  gtk_widget_set_size_request(list_->widget(), int(kQuickSearchWidth), int(l.list_height));
  list_->layout_option();
  std::pair<int, int> size{int(kQuickSearchWidth), int(l.panel_height)};
  shape_floating_window(window_, size.first, size.second, paint_rounded, &size);
  gtk_widget_queue_draw(window_);
}

void QuickSearchPanelWindow::entries_changed() {
  layout();
  // The old scroll offset belonged to the previous entries, so new ones are shown from the top.
  GtkAdjustment* v = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroll_));
  gtk_adjustment_set_value(v, gtk_adjustment_get_lower(v));
}

void QuickSearchPanelWindow::redraw_list() { list_->redraw(); }

// Scrolls by the least amount that shows the row with its margin, and does nothing when the index
// has no row. With a page of 432 at offset 0, a row from 430 to 474 has its bottom at 488, so the
// offset becomes 56.
void QuickSearchPanelWindow::scroll_to_row(std::int64_t index) {
  const auto* row = controller_.list().row(index);
  if (!row) return;
  GtkAdjustment* v = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroll_));
  // Taken from the layout because the adjustment's page size is updated only when GTK next
  // allocates the scroller.
  const double page = panels::quick_search_layout(controller_.list().entries).list_visible;
  const double top = row->frame.y - kScrollMargin, bottom = row->frame.max_y() + kScrollMargin;
  const double value = gtk_adjustment_get_value(v);
  // A row near the start can give a negative top; the adjustment clamps it to its lower bound.
  if (top < value)
    gtk_adjustment_set_value(v, top);
  else if (bottom > value + page)
    gtk_adjustment_set_value(v, bottom - page);
}

void QuickSearchPanelWindow::show() {
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  int px = 0, py = 0;
  if (seat) gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &px, &py);
  const double desktop = monitors_->desktop_height();
  // GDK reports the pointer y-down, while the monitor frames are y-up.
  const panels::Point pointer = panels::point_from_gdk({double(px), double(py)}, desktop);
  const auto monitors = monitors_->monitors();
  const panels::Monitor* screen = nullptr;
  for (const auto& m : monitors)
    if (panels::contains(m.frame, pointer)) {
      screen = &m;
      break;
    }
  // Used when the pointer lies on none of the monitors. If there is no main monitor either, the
  // previous top and x are kept.
  if (!screen) screen = panels::main_monitor(monitors);
  if (screen) {
    const auto place = panels::quick_search_place(screen->frame);
    panel_top_ = place.top;
    frame_.x = place.x;
  }
  // Placed and sized before it is shown, so the window does not appear at its old frame first.
  layout();
  list_->set_last_mouse({double(px), double(py)});
  gtk_widget_show(window_);
  present_now(GTK_WINDOW(window_));
  gtk_widget_grab_focus(field_);
  // The text of the last search stays in the field, selected, so typing replaces it.
  gtk_editable_select_region(GTK_EDITABLE(field_), 0, -1);
  // Showing the panel does not emit "changed", so the query for the kept text has to be sent here.
  controller_.send_query();
}

void QuickSearchPanelWindow::hide() {
  if (visible()) gtk_widget_hide(window_);
}

// A panel that is visible but not active goes through show() again, which moves it to the
// pointer's monitor and gives it the keyboard.
void QuickSearchPanelWindow::toggle() {
  if (visible() && gtk_window_is_active(GTK_WINDOW(window_)))
    hide();
  else
    show();
}

void QuickSearchPanelWindow::restore_app() {
  if (restore_app_) restore_app_();
}

// TRUE keeps a handled key from the entry, so Up and Down move the selection and not the text
// cursor; other keys return FALSE and are typed as usual.
gboolean QuickSearchPanelWindow::on_key(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* self = static_cast<QuickSearchPanelWindow*>(data);
  switch (event->keyval) {
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
      self->controller_.move_selection(+1);
      return TRUE;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
      self->controller_.move_selection(-1);
      return TRUE;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
      self->controller_.activate_row(self->controller_.list().selected);
      return TRUE;
    case GDK_KEY_Escape:
      self->hide();
      return TRUE;
    default:
      return FALSE;
  }
}

gboolean QuickSearchPanelWindow::on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<QuickSearchPanelWindow*>(data)->hide();
  // GTK's own focus handling must still run, so the event is passed on.
  return FALSE;
}

void QuickSearchPanelWindow::on_changed(GtkEditable*, gpointer data) {
  static_cast<QuickSearchPanelWindow*>(data)->controller_.send_query();
}

gboolean QuickSearchPanelWindow::on_draw(GtkWidget* widget, cairo_t* cr, gpointer) {
  const double w = gtk_widget_get_allocated_width(widget), h = gtk_widget_get_allocated_height(widget);
  cairo_save(cr);
  // SOURCE replaces pixels where the default operator would blend, so painting with zero alpha
  // really clears the window and leaves the corners transparent.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, 0, 0, 0, 0);
  cairo_paint(cr);
  // A translucent fill stands in for the blurred material behind the panel.
  rounded_rect_path(cr, 0, 0, w, h, kCornerRadius);
  cairo_set_source_rgba(cr, 0.97, 0.97, 0.97, 0.97);
  cairo_fill(cr);
  cairo_restore(cr);
  // Lets GTK go on to draw the child widgets over this background.
  return FALSE;
}

}  // namespace velmar::platform
