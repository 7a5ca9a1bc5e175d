/*
 * Runs the windows that hang on the bubble: a toolbar, and a tray (`keyable`) with a capture part,
 * a scrolling list and edges that can be dragged. attach_attachment_window makes the window and
 * connects its signals, place_attachment sets its frame, and fade_attachment shows or hides it.
 * All of them work on one Attachment, whose frame, scroll offset and pointer state the handlers
 * change and on_draw paints from. Window coordinates run downwards, resizing is reckoned with y
 * upwards, and list rows have coordinates of their own, so points are converted before use.
 */
#include "platform/panels/attachment_window.hpp"

#include <algorithm>
#include <utility>

#include "panels/bubble_feed.hpp"
#include "panels/tray_layout.hpp"
#include "panels/tray_resize.hpp"
#include "platform/panels/capture_view.hpp"
#include "platform/panels/floating_window.hpp"
#include "platform/panels/gtk_bubble.hpp"
#include "platform/panels/tray_list_text.hpp"
#include "platform/panels/toolbar_view.hpp"
#include "platform/panels/tray_panels.hpp"

namespace velmar::platform {

using panels::Point;
using panels::Rect;
using panels::TrayItemKind;
namespace att = panels::attachment;

namespace {
// Microseconds, the unit of g_get_monotonic_time: 140 ms to fade in and 120 ms to fade out.
constexpr gint64 kFadeInUs = 140000;
constexpr gint64 kFadeOutUs = 120000;
constexpr double kScrollStep = 40;

// Ends a menu still open from the panel; closing it must not call back
// into the panel as it goes.
void end_popup_menu(Attachment& a) {
  if (!a.menu) return;
  // Disconnecting comes before destroying, and a.menu is already null when the destruction starts,
  // so nothing that runs on the way can find the old menu.
  g_signal_handlers_disconnect_by_data(a.menu, &a);
  gtk_widget_destroy(std::exchange(a.menu, nullptr));
}
}  // namespace

// The timer and the signal handlers hold a plain pointer to this object, so they must end with it.
// The window goes last, while the members its "unmap" handler writes to still exist.
Attachment::~Attachment() {
  if (fade) g_source_remove(fade);
  end_popup_menu(*this);
  if (window) gtk_widget_destroy(window);
}

// An attachment holds one menu at a time; opening another ends the first. `on_closed` is expected
// to pass the menu to release_popup_menu.
void hold_popup_menu(Attachment& a, GtkWidget* menu, GCallback on_closed) {
  end_popup_menu(a);
  a.menu = menu;
  g_signal_connect(menu, "deactivate", on_closed, &a);
}

void release_popup_menu(Attachment& a, GtkMenuShell* menu) {
  // Cleared only if it is still this menu, so a newer one that has taken its place stays held.
  if (a.menu == GTK_WIDGET(menu)) a.menu = nullptr;
  // GTK deactivates a menu before it activates the chosen item, so destroying it right now would
  // lose the choice. The idle source holds its own reference, which keeps the pointer valid if the
  // menu is destroyed sooner.
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer m) {
        gtk_widget_destroy(GTK_WIDGET(m));
        return G_SOURCE_REMOVE;
      },
      g_object_ref(menu), g_object_unref);
}

// The visible card within the window, in window coordinates with y down. The margins around it
// leave room for the shadow; a frame smaller than its margins gives size 0, never a negative one.
Rect Attachment::card() const {
  const double margin_x = keyable ? att::kTrayMarginSide : att::kToolbarMargin;
  const double top = keyable ? att::kTrayMarginTop : att::kToolbarMargin;
  const double bottom = keyable ? att::kTrayMarginBottom : att::kToolbarMargin;
  return {margin_x, top, std::max(0.0, frame.width - 2 * margin_x), std::max(0.0, frame.height - top - bottom)};
}

// Zero for the toolbar and for a tray that is not capturing. It never exceeds the card, so the
// list below cannot get a negative height.
double Attachment::capture_height() const {
  return keyable && panels->capturing(*this) ? std::min(card().height, att::kCaptureHeight) : 0;
}

// What the capture part leaves of the card. With a card 400 high and a capture part of 100, the
// list starts 100 down and is 300 high.
Rect Attachment::list_area() const {
  const Rect c = card();
  const double cap = capture_height();
  return {c.x, c.y + cap, c.width, std::max(0.0, c.height - cap)};
}

namespace attachment_detail {

// Turns y round within the window: in a frame 300 high, y = 20 from the top becomes 280 from the
// bottom.
Point window_to_up(const Attachment& a, double x, double y) { return {x, a.frame.height - y}; }

// Uses desktop coordinates because a resize may move the window under the pointer; window
// coordinates would then shift during the drag.
Point root_up(const Attachment& a, double x_root, double y_root) {
  return panels::point_from_gdk({x_root, y_root}, a.panels->owner().monitors().desktop_height());
}

bool in_list(const Attachment& a, double x, double y) {
  const Rect r = a.list_area();
  return panels::contains(r, {x, y}) && a.panels->owner().settings().tray_shows_lists();
}

// From window to list coordinates, where the scroll offset counts. With the list at y = 50 and
// scrolled by 120, a pointer at y = 60 is at 130 in the list.
Point list_point(const Attachment& a, double x, double y) {
  const Rect r = a.list_area();
  return {x - r.x, y - r.y + a.scroll};
}

int edges_at(const Attachment& a, double x, double y) {
  const auto card = panels::tray_card(a.frame.width, a.frame.height);
  return panels::tray_edges_at(card, a.align, a.below, window_to_up(a, x, y));
}

void show_cursor(const Attachment& a, int edges) {
  GdkWindow* w = gtk_widget_get_window(a.window);
  // There is no GdkWindow to set a cursor on until the widget is realized.
  if (!w) return;
  const char* name = "default";
  switch (panels::resize_cursor(edges)) {
    case panels::ResizeCursor::left_right: name = "ew-resize"; break;
    case panels::ResizeCursor::up_down: name = "ns-resize"; break;
    case panels::ResizeCursor::arrow: break;
  }
  GdkCursor* cursor = gdk_cursor_new_from_name(gdk_window_get_display(w), name);
  gdk_window_set_cursor(w, cursor);
  // The window keeps its own reference. The cursor is null when the theme lacks the name, and the
  // window then shows its parent's cursor.
  if (cursor) g_object_unref(cursor);
}

// Content 900 high in an area of 300 can scroll by 600; content that fits gives 0, so the list
// stays at the top.
double max_scroll(const Attachment& a) { return std::max(0.0, a.list.content_height - a.list_area().height); }

void set_rgba(cairo_t* cr, panels::Colour c, double alpha) { cairo_set_source_rgba(cr, c.red, c.green, c.blue, alpha); }

// The card, drawn where alpha draws with a soft shadow beneath.
void draw_card(cairo_t* cr, const Attachment& a, double radius, bool alpha) {
  const Rect c = a.card();
  if (alpha) {
    // SOURCE replaces what is there, which makes the whole window transparent; with OVER a
    // transparent colour would change nothing. OVER is then restored for the shadow and the card.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    const double drop = a.keyable ? 10 : 4;
    // Six rounded rectangles, each 5% black, grow outwards. Where all six overlap the shade is
    // about 26%, and at the rim it is 5%, which looks like a blur. The shadow reaches 16 below the
    // tray card (10 + 6) and 10 below the toolbar's (4 + 6).
    for (int i = 6; i >= 1; --i) {
      rounded_rect_path(cr, c.x - i, c.y + drop - i, c.width + 2 * i, c.height + 2 * i, radius + i);
      cairo_set_source_rgba(cr, 0, 0, 0, 0.05);
      cairo_fill(cr);
    }
  }
  rounded_rect_path(cr, c.x, c.y, c.width, c.height, radius);
  // Without an alpha channel nothing can shine through, so the card is drawn opaque.
  cairo_set_source_rgba(cr, 0.15, 0.15, 0.16, alpha ? 0.94 : 1);
  cairo_fill(cr);
}

// Draws in list coordinates, as draw_list has already moved the origin. The pointer state holds
// one set of link and chip flags, not one per heading.
void draw_heading(cairo_t* cr, const Attachment& a, const panels::TrayItem& item, double width) {
  const Rect f = item.frame;
  const Rect band{0, f.y + 4, width, f.height - 4};
  const auto& p = a.pointer;
  const bool link_active = !item.link.empty() && (p.link_hovered || p.link_pressed);
  if (link_active) {
    rounded_rect_path(cr, item.link_rect.x, item.link_rect.y, item.link_rect.width, item.link_rect.height, 6);
    cairo_set_source_rgba(cr, 1, 1, 1, p.link_pressed ? 0.1 : 0.06);
    cairo_fill(cr);
  }
  const TextStyle title = section_title_style(link_active ? 0.8 : 0.42);
  // The title is measured because the count is placed 5 to the right of its end.
  const double title_w = text_width(cr, item.text, title);
  draw_text(cr, item.text, title, 18, band.y, title_w + 2, band.height);
  if (!item.detail.empty()) draw_text(cr, item.detail, section_count_style(), 18 + title_w + 5, band.y, 40, band.height);
  if (link_active) {
    GdkPixbuf* chevron = panel_symbol("chevron.right", {1, 1, 1, 0.7}, 7.5);
    draw_symbol_centred(cr, chevron, item.link_rect.max_x() - 9, item.link_rect.y + item.link_rect.height / 2);
    if (chevron) g_object_unref(chevron);
  }
  const Rect chip = item.chip_rect;
  // A heading without a filter chip has zero width here and is finished.
  if (chip.width <= 0) return;
  if (p.chip_hovered || p.chip_pressed) {
    rounded_rect_path(cr, chip.x, chip.y, chip.width, chip.height, 6);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.08);
    cairo_fill(cr);
  }
  auto& owner = a.panels->owner();
  const bool filtered = !owner.next_filter().empty();
  const panels::Colour colour =
      filtered ? owner.feed_reader().accent()
               : panels::Colour{1, 1, 1, (p.chip_hovered || p.chip_pressed) ? 0.85 : 0.45};
  // The 24 taken off are 8 on the left and 16 for the chevron. In a chip 100 wide the text runs
  // from 8 to 84 and the chevron is centred at 90.
  draw_text(cr, panels::filter_label(owner.feed_reader(), owner.next_filter()), chip_label_style(colour), chip.x + 8,
            chip.y, chip.width - 24, chip.height);
  GdkPixbuf* chevron = panel_symbol("chevron.down", colour, 7);
  draw_symbol_centred(cr, chevron, chip.max_x() - 10, chip.y + chip.height / 2 + 0.5);
  if (chevron) g_object_unref(chevron);
}

void draw_row(cairo_t* cr, const Attachment& a, const panels::TrayItem& item, int index, double width) {
  const Rect f = item.frame;
  const bool hovered = a.pointer.hovered == index;
  // The pressed look needs the pointer still on the row: sliding off removes it, and sliding back
  // brings it back.
  const bool pressed = hovered && a.pointer.pressed == index;
  if (hovered) {
    rounded_rect_path(cr, f.x + 8, f.y + 1, f.width - 16, f.height - 2, 8);
    cairo_set_source_rgba(cr, 1, 1, 1, pressed ? 0.12 : 0.07);
    cairo_fill(cr);
  }
  const TextStyle title = tray_title_attributes(hovered ? 1.0 : 0.9);
  const double text_w = width - 36;
  // A row without detail has its title centred, on a whole pixel: a height of 40 and a text of 17
  // give 11.5, rounded to 12. With detail, the title sits 4 from the top and the detail follows
  // below.
  const double title_y = item.detail.empty() ? f.y + panels::round_half_away((f.height - item.text_height) / 2) : f.y + 4;
  PangoLayout* layout = styled_layout(cr, item.text, title, text_w);
  set_rgba(cr, title.colour, title.colour.alpha);
  cairo_move_to(cr, 18, title_y);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
  if (item.detail.empty()) return;
  const double top = f.y + 4 + item.text_height + 1;
  double left = 18;
  if (item.dot) {
    // The dot is 5 wide and spans 18.5 to 23.5, so the detail text moves from 18 to 28. Its width
    // shrinks by the same 10, which keeps the right margin at 18.
    cairo_arc(cr, 18.5 + 2.5, top + 4.5 + 2.5, 2.5, 0, 2 * G_PI);
    set_rgba(cr, *item.dot, item.dot->alpha);
    cairo_fill(cr);
    left = 28;
  }
  draw_text(cr, item.detail, context_style(hovered ? 0.55 : 0.4), left, top, width - left - 18, 14);
}

void draw_list(cairo_t* cr, const Attachment& a) {
  const Rect area = a.list_area();
  cairo_save(cr);
  cairo_rectangle(cr, area.x, area.y, area.width, area.height);
  // The clip is set before the origin moves, so it stays fixed on the list area while the rows
  // scroll under it and cannot paint over the capture part.
  cairo_clip(cr);
  cairo_translate(cr, area.x, area.y - a.scroll);
  const double width = a.list_width;
  const Rect shown{0, a.scroll, area.width, area.height};
  for (std::size_t i = 0; i < a.list.items.size(); ++i) {
    const auto& item = a.list.items[i];
    const Rect f = item.frame;
    // Only what shows is drawn.
    if (f.max_y() <= shown.y || f.y >= shown.max_y()) continue;
    switch (item.kind) {
      case TrayItemKind::heading: draw_heading(cr, a, item, width); break;
      case TrayItemKind::file: draw_row(cr, a, item, int(i), width); break;
      case TrayItemKind::message: draw_text(cr, item.text, message_style(), 18, f.y, width - 36, f.height); break;
      case TrayItemKind::separator:
        // Rounded to a whole pixel, so that the one-pixel line stays sharp and is not spread over
        // two rows.
        cairo_rectangle(cr, 18, panels::round_half_away(f.y + f.height / 2), width - 36, 1);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.07);
        cairo_fill(cr);
        break;
    }
  }
  cairo_restore(cr);
}

// Marks the edges being dragged or hovered, in the accent colour during a drag and in white
// otherwise. Each edge gets a thin line ending 16 short of the corners and a grip 32 long at its
// middle.
void draw_resize_frame(cairo_t* cr, const Attachment& a) {
  const int edges = a.highlighted_edges();
  if (!edges) return;
  const bool dragging = a.resize_edges != 0;
  const panels::Colour accent = a.panels->owner().feed_reader().accent();
  const auto line_colour = [&] { dragging ? set_rgba(cr, accent, 0.9) : cairo_set_source_rgba(cr, 1, 1, 1, 0.35); };
  const auto grip_colour = [&] { dragging ? set_rgba(cr, accent, 1) : cairo_set_source_rgba(cr, 1, 1, 1, 0.85); };
  const Rect c = a.card();  // y-down
  const auto bar = [&](Rect line, Rect grip) {
    rounded_rect_path(cr, line.x, line.y, line.width, line.height, 1);
    line_colour();
    cairo_fill(cr);
    rounded_rect_path(cr, grip.x, grip.y, grip.width, grip.height, 2.5);
    grip_colour();
    cairo_fill(cr);
  };
  using namespace panels::tray_edge;
  if (edges & kLeft) bar({c.x - 1, c.y + 16, 2, c.height - 32}, {c.x - 2.5, c.y + c.height / 2 - 16, 5, 32});
  if (edges & kRight)
    bar({c.max_x() - 1, c.y + 16, 2, c.height - 32}, {c.max_x() - 2.5, c.y + c.height / 2 - 16, 5, 32});
  if (edges & kFree) {
    // The free edge is the one that moves when the height changes: the bottom for a tray below its
    // anchor, the top otherwise.
    const double e = a.below ? c.max_y() : c.y;
    bar({c.x + 16, e - 1, c.width - 32, 2}, {c.x + c.width / 2 - 16, e - 2.5, 32, 5});
  }
}

// Paints in layers, so the order matters: card, contents, border, resize marks and then the
// capture field. TRUE stops GTK's own drawing, which is why the child has to be drawn by hand.
gboolean on_draw(GtkWidget* w, cairo_t* cr, gpointer data) {
  auto& a = *static_cast<Attachment*>(data);
  const bool alpha = has_alpha(w);
  if (!a.keyable) {
    draw_card(cr, a, att::kToolbarRadius, alpha);
    draw_toolbar_buttons(cr, a);
    return TRUE;
  }
  draw_card(cr, a, att::kTrayRadius, alpha);
  draw_capture_view(cr, a);
  if (a.panels->owner().settings().tray_shows_lists()) draw_list(cr, a);
  const Rect c = a.card();
  // Inset by half a pixel, so the one-pixel stroke covers whole pixels and stays inside the card.
  rounded_rect_path(cr, c.x + 0.5, c.y + 0.5, c.width - 1, c.height - 1, 15.5);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.11);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  draw_resize_frame(cr, a);
  // The capture field, laid over the card.
  if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(w))) gtk_container_propagate_draw(GTK_CONTAINER(w), child, cr);
  return TRUE;
}

// Gives the window its shape, and must use the same rectangle and radii as draw_card. Without that
// the outline and the painted card would part at the corners.
void paint_card_mask(cairo_t* cr, void* data) {
  auto& a = *static_cast<Attachment*>(data);
  const Rect c = a.card();
  rounded_rect_path(cr, c.x, c.y, c.width, c.height, a.keyable ? att::kTrayRadius : att::kToolbarRadius);
  cairo_fill(cr);
}

void update_list_hover(Attachment& a, double x, double y) {
  // Leaving the list counts as a change each time, as exited() is not asked whether anything was
  // hovered.
  const bool changed = in_list(a, x, y) ? a.pointer.hover(a.list.items, list_point(a, x, y))
                                        : (a.pointer.exited(), true);
  if (changed) gtk_widget_queue_draw(a.window);
}

// Asks the seat for the pointer's present position, for the case where no pointer event brings
// one, such as a menu closing. The window must be realized.
void pointer_in_window(Attachment& a, double& x, double& y) {
  GdkWindow* w = gtk_widget_get_window(a.window);
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(w));
  gdk_window_get_device_position_double(w, gdk_seat_get_pointer(seat), &x, &y, nullptr);
}

void on_filter_item(GtkMenuItem* mi, gpointer data) {
  auto* owner = static_cast<GtkBubble*>(data);
  const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(mi), "project-id"));
  if (id)
    owner->toggle_project_filter(id);
  else
    owner->choose_all_projects();
}

// The menu has closed: the chip is no longer pressed, and the hover
// follows the pointer again.
void on_filter_menu_closed(GtkMenuShell* menu, gpointer data) {
  auto& a = *static_cast<Attachment*>(data);
  // Cleared before the hover is worked out again, so both are right at the next redraw.
  a.pointer.chip_pressed = false;
  double x = 0, y = 0;
  pointer_in_window(a, x, y);
  update_list_hover(a, x, y);
  gtk_widget_queue_draw(a.window);
  // Comes last and destroys the menu later, because the chosen item has not been activated yet
  // when this handler runs.
  release_popup_menu(a, menu);
}

// `at` is in list coordinates, and the items are built afresh from the feed and the present filter
// each time the menu opens.
void popup_filter_menu(Attachment& a, Point at, GdkEvent* event) {
  auto& owner = a.panels->owner();
  GtkWidget* menu = gtk_menu_new();
  atk_object_set_name(gtk_widget_get_accessible(menu), "Projects");
  const auto items = panels::filter_menu(owner.feed_reader(), owner.next_filter());
  for (const auto& item : items) {
    GtkWidget* mi = item.separator ? gtk_separator_menu_item_new() : gtk_check_menu_item_new_with_label(item.title.c_str());
    if (!item.separator) {
      // Must come before "activate" is connected: turning a check item on activates it, so the
      // handler would otherwise change the filter while the menu is being built.
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(mi), item.checked);
      gtk_widget_set_sensitive(mi, item.enabled);
      // The id travels with the item; among the items that can be chosen,
      // none stands for "All Projects".
      g_object_set_data_full(G_OBJECT(mi), "project-id", item.id ? g_strdup(item.id->c_str()) : nullptr, g_free);
      // The owner is passed, not the attachment, because choosing a project changes the filter and
      // needs nothing from this window.
      g_signal_connect(mi, "activate", G_CALLBACK(on_filter_item), &owner);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), mi);
  }
  gtk_widget_show_all(menu);
  hold_popup_menu(a, menu, G_CALLBACK(on_filter_menu_closed));
  const Rect area = a.list_area();
  // The reverse of list_point: with the list at y = 50, scrolled by 120, a point at 130 in the
  // list opens the menu at y = 60 in the window.
  GdkRectangle r{int(area.x + at.x), int(area.y + at.y - a.scroll), 1, 1};
  gtk_menu_popup_at_rect(GTK_MENU(menu), gtk_widget_get_window(a.window), &r, GDK_GRAVITY_NORTH_WEST,
                         GDK_GRAVITY_NORTH_WEST, event);
}

gboolean on_press(GtkWidget*, GdkEventButton* e, gpointer data) {
  auto& a = *static_cast<Attachment*>(data);
  // GDK sends extra double and triple press events after the plain ones; skipping them makes each
  // physical click count once. Other buttons are swallowed.
  if (e->type != GDK_BUTTON_PRESS || e->button != 1) return TRUE;
  if (!a.keyable) {
    toolbar_pressed(a, e->x, e->y);
    return TRUE;
  }
  // The edges are tested first, so a press on the border starts a resize even where a row or the
  // capture part lies beneath it.
  if (const int edges = edges_at(a, e->x, e->y)) {
    a.resize_edges = edges;
    // The drag is reckoned from this point and this size to its end. Adding up small steps would
    // let the edge drift from the pointer once a limit or rounding came in.
    a.resize_start_mouse = root_up(a, e->x_root, e->y_root);
    const Rect c = a.card();
    a.resize_start_width = c.width;
    a.resize_start_height = c.height;
    show_cursor(a, edges);
    gtk_widget_queue_draw(a.window);
    return TRUE;
  }
  // The capture part may take the press; what it leaves goes to the list, if the pointer is over
  // it.
  if (capture_view_pressed(a, e)) return TRUE;
  if (!in_list(a, e->x, e->y)) return TRUE;
  const auto act = a.pointer.down(a.list.items, list_point(a, e->x, e->y));
  gtk_widget_queue_draw(a.window);
  if (act.kind == panels::TrayListPointer::Action::filter_menu)
    popup_filter_menu(a, act.at, reinterpret_cast<GdkEvent*>(e));
  return TRUE;
}

gboolean on_motion(GtkWidget*, GdkEventMotion* e, gpointer data) {
  auto& a = *static_cast<Attachment*>(data);
  if (!a.keyable) {
    toolbar_pointer_moved(a, e->x, e->y);
    return FALSE;
  }
  // A drag whose release went elsewhere (the tray hid meanwhile) is over.
  if (a.resize_edges && !(e->state & GDK_BUTTON1_MASK)) a.resize_edges = 0;
  if (a.resize_edges) {
    const Point now = root_up(a, e->x_root, e->y_root);
    const auto size = panels::tray_drag_size(a.resize_edges, a.resize_start_width, a.resize_start_height,
                                             now.x - a.resize_start_mouse.x, now.y - a.resize_start_mouse.y, a.align,
                                             a.below);
    // The owner is told the new size and nothing here changes the frame, which is set in
    // place_attachment. Returning below keeps rows from lighting up during the drag.
    a.panels->owner().resize_tray(size.width, size.height);
    show_cursor(a, a.resize_edges);
    gtk_widget_queue_draw(a.window);
    return TRUE;
  }
  const int edges = edges_at(a, e->x, e->y);
  // Redraws only when the marked edges change, while the cursor is set on every motion.
  if (edges != a.hover_edges) {
    a.hover_edges = edges;
    gtk_widget_queue_draw(a.window);
  }
  show_cursor(a, edges);
  capture_view_pointer_moved(a, e->x, e->y);
  update_list_hover(a, e->x, e->y);
  return TRUE;
}

gboolean on_release(GtkWidget*, GdkEventButton* e, gpointer data) {
  auto& a = *static_cast<Attachment*>(data);
  if (e->button != 1) return TRUE;
  if (!a.keyable) {
    toolbar_released(a, e->x, e->y);
    return TRUE;
  }
  // The release that ends a drag stops here, so it cannot open a row it happens to end on. The
  // hover is worked out again for the tray's new size.
  if (a.resize_edges) {
    a.resize_edges = 0;
    a.hover_edges = edges_at(a, e->x, e->y);
    show_cursor(a, a.hover_edges);
    gtk_widget_queue_draw(a.window);
    return TRUE;
  }
  // A release outside the list is still passed on, with a point off the list, so a press that
  // began on a row does not go unanswered.
  const auto act = a.pointer.up(a.list.items, in_list(a, e->x, e->y) ? list_point(a, e->x, e->y) : Point{-1, -1});
  gtk_widget_queue_draw(a.window);
  using A = panels::TrayListPointer::Action;
  if (act.kind == A::open_file) a.panels->owner().open_file(act.text);
  if (act.kind == A::open_view) a.panels->owner().open_view(act.text);
  return TRUE;
}

gboolean on_scroll(GtkWidget*, GdkEventScroll* e, gpointer data) {
  auto& a = *static_cast<Attachment*>(data);
  // The toolbar has nothing to scroll.
  if (!a.keyable) return FALSE;
  double dy = 0;
  // A wheel click moves the list by 40; smooth scrolling moves it in proportion, so a delta of 0.5
  // gives 20. Sideways scrolling leaves dy at 0.
  if (e->direction == GDK_SCROLL_UP) dy = -kScrollStep;
  else if (e->direction == GDK_SCROLL_DOWN) dy = kScrollStep;
  else if (e->direction == GDK_SCROLL_SMOOTH) dy = e->delta_y * kScrollStep;
  a.scroll = std::clamp(a.scroll + dy, 0.0, max_scroll(a));
  gtk_widget_queue_draw(a.window);
  // The rows moved under a resting pointer.
  update_list_hover(a, e->x, e->y);
  return TRUE;
}

gboolean on_crossing(GtkWidget*, GdkEventCrossing* e, gpointer data) {
  auto& a = *static_cast<Attachment*>(data);
  // The pointer has moved into a child window, such as the capture field's, and so is still within
  // this one.
  if (e->detail == GDK_NOTIFY_INFERIOR) return FALSE;
  const bool inside = e->type == GDK_ENTER_NOTIFY;
  if (!a.keyable) {
    if (!inside) toolbar_pointer_left(a);
    // The toolbar reports both entering and leaving, while the tray handles only its own hover
    // marks below.
    a.panels->pointer_inside(a.key, inside);
    return FALSE;
  }
  // During a drag the pointer may well run ahead of the window; the marks and the cursor stay
  // until the button is released.
  if (!inside && !a.resize_edges) {
    a.hover_edges = 0;
    a.pointer.exited();
    capture_view_pointer_left(a);
    show_cursor(a, 0);
    gtk_widget_queue_draw(a.window);
  }
  return FALSE;
}

// A tray that hides mid-drag never gets that button's release.
void on_unmap(GtkWidget*, gpointer data) {
  auto& a = *static_cast<Attachment*>(data);
  a.resize_edges = 0;
  a.hover_edges = 0;
}

// Connected for the tray alone. Escape ends the capture; for other keys answer_edit_key decides
// whether the event goes on to the field.
gboolean on_key(GtkWidget* w, GdkEventKey* e, gpointer data) {
  auto& a = *static_cast<Attachment*>(data);
  if (e->keyval == GDK_KEY_Escape) {
    a.panels->end_capture();
    return TRUE;
  }
  return answer_edit_key(w, e);
}

}  // namespace attachment_detail

namespace ad = attachment_detail;

// The handlers keep the address of `a`, so it must not move while the window lives. `keyable` has
// to be set before this call, as it picks the title, the kind of window and the key handlers.
void attach_attachment_window(Attachment& a) {
  a.window = make_floating_window({a.keyable ? "Velmar tray" : "Velmar toolbar", a.keyable});
  // A GTK window does not receive all of these events by itself; without the motion mask, for
  // example, hover and edge dragging would get no events.
  gtk_widget_add_events(a.window, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                      GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK | GDK_SCROLL_MASK |
                                      GDK_SMOOTH_SCROLL_MASK | GDK_KEY_PRESS_MASK);
  g_signal_connect(a.window, "draw", G_CALLBACK(ad::on_draw), &a);
  g_signal_connect(a.window, "button-press-event", G_CALLBACK(ad::on_press), &a);
  g_signal_connect(a.window, "motion-notify-event", G_CALLBACK(ad::on_motion), &a);
  g_signal_connect(a.window, "button-release-event", G_CALLBACK(ad::on_release), &a);
  g_signal_connect(a.window, "scroll-event", G_CALLBACK(ad::on_scroll), &a);
  g_signal_connect(a.window, "enter-notify-event", G_CALLBACK(ad::on_crossing), &a);
  g_signal_connect(a.window, "leave-notify-event", G_CALLBACK(ad::on_crossing), &a);
  if (a.keyable) {
    g_signal_connect(a.window, "key-press-event", G_CALLBACK(ad::on_key), &a);
    g_signal_connect(a.window, "unmap", G_CALLBACK(ad::on_unmap), &a);
  }
}

void place_attachment(Attachment& a, const Rect& frame, double desktop_height) {
  // Stored first, because max_scroll, the mask and the capture layout all work from a.frame.
  a.frame = frame;
  // A taller tray has less to scroll: if content of 900 gets 500 in place of 300, the limit falls
  // from 600 to 400, and an old offset of 600 would leave a gap below the last row.
  a.scroll = std::clamp(a.scroll, 0.0, ad::max_scroll(a));
  place_floating_window(a.window, frame, desktop_height);
  shape_floating_window(a.window, int(frame.width), int(frame.height), ad::paint_card_mask, &a);
  if (a.keyable) layout_capture_view(a);
  gtk_widget_queue_draw(a.window);
}

// The timer reads a.wanted and not `show`, so the caller must have set a.wanted to match. Without
// an alpha channel the panel appears and vanishes at once.
void fade_attachment(Attachment& a, bool show) {
  // Two timers would pull the opacity in different directions, so a running one is stopped before
  // a new fade starts.
  if (a.fade) {
    g_source_remove(a.fade);
    a.fade = 0;
  }
  const bool animate = has_alpha(a.window);
  // A hide that overtakes a fade-in goes down from where that had got to.
  a.fade_from = gtk_widget_get_opacity(a.window);
  if (show) {
    // Made transparent before it is shown, so the panel does not flash at full strength ahead of
    // the first step.
    gtk_widget_set_opacity(a.window, animate ? 0 : 1);
    gtk_widget_show(a.window);
    // Window managers may place a window where they like on its first
    // mapping; it goes where the layout put it.
    place_attachment(a, a.frame, a.panels->owner().monitors().desktop_height());
  } else if (!animate) {
    gtk_widget_hide(a.window);
    return;
  }
  if (!animate) return;
  // The monotonic clock is used, so a change of the system time cannot make the fade jump or hang.
  a.fade_start = g_get_monotonic_time();
  a.fade = g_timeout_add(16, [](gpointer data) -> gboolean {
    auto& a = *static_cast<Attachment*>(data);
    const gint64 span = a.wanted ? kFadeInUs : kFadeOutUs;
    const double t = std::min(1.0, double(g_get_monotonic_time() - a.fade_start) / double(span));
    // Time sets the opacity, not the number of ticks, so late ticks do not lengthen the fade. A
    // hide that starts at 0.6 is at 0.3 after 60 of its 120 ms.
    gtk_widget_set_opacity(a.window, a.wanted ? t : a.fade_from * (1 - t));
    if (t < 1) return G_SOURCE_CONTINUE;
    // Returning G_SOURCE_REMOVE ends the source, so its id is forgotten here; otherwise the next
    // fade or the destructor would try to remove a source that is gone.
    a.fade = 0;
    // A show that came in between keeps the panel up.
    if (!a.wanted) gtk_widget_hide(a.window);
    return G_SOURCE_REMOVE;
  }, &a);
}

}  // namespace velmar::platform
