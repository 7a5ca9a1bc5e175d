/*
 * Draws the Quick Search results and turns pointer events into selecting, activating and ticking
 * the option. The entries, the selection and the option live in the controller's list, which is
 * read afresh at each draw and event. The view itself keeps only the option's frame, the last
 * pointer position and a cache of tinted symbols. Since the frame is computed in layout_option
 * alone, that has to run again whenever the list or the option's title changes, before drawing and
 * clicks can agree with it.
 */
#include "platform/panels/quick_search_list.hpp"

#include <cmath>

#include "platform/panels/panel_drawing.hpp"

namespace velmar::platform {

using panels::Colour;
using panels::EntryKind;
using panels::round_half_away;

namespace {
// Text is black at falling strength, so it blends with whatever lies behind; on the highlighted
// row white takes its place.
constexpr Colour kLabel{0, 0, 0, 0.85};
constexpr Colour kSecondary{0, 0, 0, 0.5};
constexpr Colour kTertiary{0, 0, 0, 0.26};
constexpr Colour kWhite{1, 1, 1, 1};
// Where no accent is configured.
constexpr Colour kSystemAccent{0.0, 0.478, 1.0, 1};

// Used for measuring the label and for drawing it; a change made in only one place would leave the
// frame too narrow or too wide.
TextStyle option_attributes() { return text_attributes(kSecondary, 11, PANGO_WEIGHT_MEDIUM); }

void set_colour(cairo_t* cr, Colour c) { cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha); }

// A one-pixel surface is enough to measure text, and it works before the widget has a window. The
// caller destroys the context and the surface.
cairo_t* measuring_context(cairo_surface_t** surface) {
  *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  return cairo_create(*surface);
}
}  // namespace

QuickSearchListView::QuickSearchListView(panels::QuickSearchController& controller)
    : controller_(controller), area_(gtk_drawing_area_new()) {
  // Takes a reference of its own, so the widget stays valid until the destructor even if its
  // container drops it.
  g_object_ref_sink(area_);
  gtk_widget_add_events(area_, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK);
  g_signal_connect(area_, "draw", G_CALLBACK(on_draw), this);
  g_signal_connect(area_, "motion-notify-event", G_CALLBACK(on_motion), this);
  g_signal_connect(area_, "button-press-event", G_CALLBACK(on_press), this);
}

QuickSearchListView::~QuickSearchListView() {
  // The handlers carry a bare pointer to this view and the widget may outlive it, so they are cut
  // off first.
  g_signal_handlers_disconnect_by_data(area_, this);
  g_object_unref(area_);
  for (auto& [key, image] : symbols_)
    if (image) g_object_unref(image);
}

void QuickSearchListView::layout_option() {
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = measuring_context(&surface);
  const auto& option = controller_.list().option;
  const double label = option ? text_width(cr, option->title, option_attributes()) : 0;
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  option_frame_ = panels::quick_search_option_frame(controller_.list(), panels::kQuickSearchWidth, label);
  redraw();
}

// Returns a position among the selectable rows, not among all entries, or -1. With a header
// followed by two results, rows holds {1, 2}, and a point in the second result gives 1.
std::int64_t QuickSearchListView::row_at(panels::Point p) const {
  const auto& list = controller_.list();
  for (std::size_t i = 0; i < list.rows.size(); ++i)
    if (panels::contains(list.entries[list.rows[i]].frame, p)) return static_cast<std::int64_t>(i);
  return -1;
}

gboolean QuickSearchListView::on_motion(GtkWidget*, GdkEventMotion* event, gpointer data) {
  auto* self = static_cast<QuickSearchListView*>(data);
  const panels::Point at{event->x_root, event->y_root};
  // Compared in screen coordinates, so when the list scrolls or changes under a resting pointer,
  // the selection made with the keyboard is left alone.
  if (at == self->last_mouse_) return FALSE;
  self->last_mouse_ = at;
  // Headers, the message line and empty space leave the selection alone.
  const auto row = self->row_at({event->x, event->y});
  if (row >= 0 && row != self->controller_.list().selected) self->controller_.select_row(row);
  return FALSE;
}

gboolean QuickSearchListView::on_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<QuickSearchListView*>(data);
  // A double click sends two plain presses and then an event of its own type; dropping that one
  // keeps it from counting a third time.
  if (event->type != GDK_BUTTON_PRESS || event->button != 1) return FALSE;
  const panels::Point at{event->x, event->y};
  auto& option = self->controller_.list().option;
  // Tested before the rows, so a press inside the option's frame never activates a row. Without a
  // width the option is not drawn either.
  if (option && self->option_frame_.width > 0 && panels::contains(self->option_frame_, at)) {
    // The reference leads into the controller's list, so the mark is already changed there when
    // the controller is told.
    option->checked = !option->checked;
    self->redraw();
    self->controller_.toggle_option();
    return TRUE;
  }
  if (const auto row = self->row_at(at); row >= 0) self->controller_.activate_row(row);
  return TRUE;
}

gboolean QuickSearchListView::on_draw(GtkWidget*, cairo_t* cr, gpointer data) {
  static_cast<QuickSearchListView*>(data)->draw(cr);
  return FALSE;
}

GdkPixbuf* QuickSearchListView::symbol(const std::string& name, bool selected) {
  // The tint is part of the image, so the key holds the selected state as well as the name. A null
  // result is cached too and not looked up again. The cache owns the images; callers must not
  // release them.
  auto [it, fresh] = symbols_.try_emplace({name, selected}, nullptr);
  if (fresh) {
    const Colour tint = selected ? kWhite : kSecondary;
    it->second = panel_symbol(name, tint, 16);
    // A name the icon table does not know shows the document icon.
    if (!it->second) it->second = panel_symbol("doc.text", tint, 16);
  }
  return it->second;
}

void QuickSearchListView::draw(cairo_t* cr) {
  const auto& list = controller_.list();
  const Colour highlight = controller_.accent().value_or(kSystemAccent);
  const double width = gtk_widget_get_allocated_width(area_);
  // Text starts 58 from the left, past the symbol, and ends 20 before the right edge: a width of
  // 640 leaves 562.
  const double text_w = width - 58 - 20;
  GdkRectangle clip{};
  const bool clipped = gdk_cairo_get_clip_rectangle(cr, &clip);
  const TextStyle header = [] {
    TextStyle s = text_attributes(kTertiary, 11, PANGO_WEIGHT_BOLD);
    s.letter_spacing = 0.7;
    return s;
  }();
  const auto* selected = list.row(list.selected);
  for (const auto& e : list.entries) {
    const auto& f = e.frame;
    // Entries wholly outside the area to be repainted are skipped: with a clip from 100 to 150,
    // one that ends at 90 is not drawn.
    if (clipped && (f.max_y() < clip.y || f.y > clip.y + clip.height)) continue;
    if (e.kind == EntryKind::header) {
      // The upper-cased copy is allocated by GLib and can be freed once the layout has taken its
      // text.
      gchar* upper = g_utf8_strup(e.title.c_str(), -1);
      PangoLayout* layout = styled_layout(cr, upper, header, -1);
      g_free(upper);
      set_colour(cr, header.colour);
      cairo_move_to(cr, 20, f.y + 9);
      pango_cairo_show_layout(cr, layout);
      g_object_unref(layout);
      continue;
    }
    if (e.kind == EntryKind::message) {
      draw_text(cr, e.title, text_attributes(kSecondary, 13, PANGO_WEIGHT_NORMAL), 20, f.y + 13, width - 40, 18);
      continue;
    }
    // Compares addresses, so the loop must go over the entries by reference; a copy would never
    // match.
    const bool is_selected = selected == &e;
    if (is_selected) {
      // The highlight is inset 8 at the sides and 1 above and below, so a frame 640 wide and 44
      // high gives 624 by 42.
      rounded_rect_path(cr, f.x + 8, f.y + 1, f.width - 16, f.height - 2, 8);
      set_colour(cr, highlight);
      cairo_fill(cr);
    }
    const Colour title = is_selected ? kWhite : kLabel;
    const Colour subtitle = is_selected ? Colour{1, 1, 1, 0.78} : kSecondary;
    draw_symbol_centred(cr, symbol(e.symbol.empty() ? "doc.text" : e.symbol, is_selected), 34, f.y + f.height / 2);
    if (!e.subtitle.empty()) {
      // Two lines take 5 to 23 and 24 to 40 within the row; a title alone moves down to 13 to 31.
      draw_text(cr, e.title, text_attributes(title, 14, PANGO_WEIGHT_MEDIUM), 58, f.y + 5, text_w, 18);
      draw_text(cr, e.subtitle, text_attributes(subtitle, 12, PANGO_WEIGHT_NORMAL), 58, f.y + 24, text_w, 16);
    } else {
      draw_text(cr, e.title, text_attributes(title, 14, PANGO_WEIGHT_MEDIUM), 58, f.y + 13, text_w, 18);
    }
  }
  draw_option(cr, highlight);
}

void QuickSearchListView::draw_option(cairo_t* cr, Colour highlight) {
  const auto& option = controller_.list().option;
  if (!option || option_frame_.width <= 0) return;
  const auto& o = option_frame_;
  // Centres the 12-point box in the frame: with y 10 and height 20 its top is 10 + 10 - 6 = 14.
  const double bx = o.x + 6, by = round_half_away(o.y + o.height / 2 - 6);
  cairo_save(cr);
  if (option->checked) {
    rounded_rect_path(cr, bx, by, 12, 12, 3);
    set_colour(cr, highlight);
    cairo_fill(cr);
    cairo_set_line_width(cr, 1.6);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_move_to(cr, bx + 3, by + 6);
    cairo_line_to(cr, bx + 5.2, by + 9);
    cairo_line_to(cr, bx + 9.2, by + 3.2);
    set_colour(cr, kWhite);
    cairo_stroke(cr);
  } else {
    // A line one wide is centred on its path, so the half-point inset makes it fill whole pixels,
    // and the outline ends up 12 across like the ticked box.
    rounded_rect_path(cr, bx + 0.5, by + 0.5, 11, 11, 3);
    cairo_set_line_width(cr, 1);
    set_colour(cr, kTertiary);
    cairo_stroke(cr);
  }
  // Drops the line width, caps and joins set for the tick.
  cairo_restore(cr);
  const TextStyle label = option_attributes();
  PangoLayout* layout = styled_layout(cr, option->title, label, -1);
  PangoRectangle logical{};
  pango_layout_get_extents(layout, nullptr, &logical);
  set_colour(cr, label.colour);
  // The label starts 6 after the box. Its height is in Pango units, so 14336 is 14 points and
  // lifts the text 7 above the frame's middle.
  cairo_move_to(cr, bx + 12 + 6, round_half_away(o.y + o.height / 2 - double(logical.height) / PANGO_SCALE / 2));
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
}

}  // namespace velmar::platform
