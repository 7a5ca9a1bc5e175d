/*
 * Runs the tray's quick-capture area at the top of its card: a real GTK entry for typing, with the
 * pencil, destination chip, key hints and divider painted around it. attach_capture_view creates
 * the entry once, layout_capture_view then places or hides it, and draw_capture_view paints the
 * rest. Pointer functions test the chip's rectangle and open the destinations menu, whose choices
 * go to the panels' owner. The Attachment carries the shared state, and a capture height of zero
 * or less means the area is absent. The layout helpers work in y-up coordinates, which
 * capture_to_window converts.
 */
#include "platform/panels/capture_view.hpp"

#include "panels/capture_destinations.hpp"
#include "panels/quick_capture.hpp"
#include "platform/panels/attachment_window.hpp"
#include "platform/panels/gtk_bubble.hpp"
#include "platform/panels/panel_drawing.hpp"
#include "platform/panels/tray_panels.hpp"

namespace velmar::platform {

using panels::Point;
using panels::Rect;

namespace {

// The entry draws no background or frame, so the painted card shows through. Zero padding and
// minimum height let the layout's size request decide its size. The selector must match the class
// added in attach_capture_view.
constexpr const char* kCaptureFieldCss =
    "entry.capture-field { background: transparent; background-image: none; border: none; box-shadow: none;"
    " outline: none; padding: 0; margin: 0; min-height: 0; color: rgba(255,255,255,0.95);"
    " caret-color: white; font-size: 15px; font-weight: 500; }";

// The capture area in the window: its origin (y-down) and size.
Rect capture_area_of(const Attachment& tray) {
  const Rect card = tray.card();
  return {card.x, card.y, card.width, tray.capture_height()};
}

// A y-up rectangle of the area in window coordinates.
Rect capture_to_window(const Attachment& tray, const Rect& up) {
  // Measures from the area's bottom edge up to the rectangle's top. With an area at y 10 and 50
  // high, a rectangle at y 12 and 20 high lands at window y 28, ending 12 above the area's bottom
  // at 60.
  const Rect area = capture_area_of(tray);
  return {area.x + up.x, area.y + area.height - up.max_y(), up.width, up.height};
}

TextStyle capture_chip_style(double alpha) { return text_attributes({1, 1, 1, alpha}, 11.5, PANGO_WEIGHT_MEDIUM); }
TextStyle capture_hint_key_style() { return text_attributes({1, 1, 1, 0.55}, 11, PANGO_WEIGHT_SEMIBOLD); }
TextStyle capture_hint_word_style() { return text_attributes({1, 1, 1, 0.36}, 11, PANGO_WEIGHT_NORMAL); }

std::string capture_chosen_label(const Attachment& tray) {
  return panels::destination_label(tray.panels->owner().destination());
}

// Measured in pure white, as the chip's width does not follow its hover.
Rect capture_chip_frame(cairo_t* cr, const Attachment& tray) {
  const double label = text_width(cr, capture_chosen_label(tray), capture_chip_style(1));
  return panels::capture_chip_rect(label, capture_area_of(tray).width);
}

// The chip's rectangle measured without a window's context.
Rect capture_chip_frame_now(const Attachment& tray) {
  // Pointer handlers run outside a draw and have no cairo context, so a one-pixel surface supplies
  // one for measuring text. It is created and freed on each call.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(surface);
  const Rect r = capture_chip_frame(cr, tray);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return r;
}

gboolean capture_on_field_key(GtkWidget* field, GdkEventKey* e, gpointer data) {
  auto& tray = *static_cast<Attachment*>(data);
  // Returning FALSE leaves other keys to the entry's normal editing. The keypad and ISO Enter keys
  // count as Return.
  if (e->keyval != GDK_KEY_Return && e->keyval != GDK_KEY_KP_Enter && e->keyval != GDK_KEY_ISO_Enter) return FALSE;
  // Alt-Return adds the file and stays; Return also opens it.
  const bool open = (e->state & GDK_MOD1_MASK) == 0;
  // Copied because GTK returns a pointer into the entry's own buffer, which changes if the field
  // is cleared during the submit.
  const std::string text = gtk_entry_get_text(GTK_ENTRY(field));
  tray.panels->owner().submit_capture(text, open);
  return TRUE;
}

void capture_on_destination_chosen(GtkMenuItem* item, gpointer data) {
  auto& tray = *static_cast<Attachment*>(data);
  const auto* target = static_cast<const panels::CaptureDestination*>(g_object_get_data(G_OBJECT(item), "target"));
  // An item without a stored target passes nullopt, which is a choice of its own and not a
  // cancelled menu.
  tray.panels->owner().choose_destination(target ? std::optional(*target) : std::nullopt);
}

// Calls itself for nested items. An item with a submenu only opens it and gets no handler, so only
// leaf items choose a destination.
GtkWidget* capture_build_menu(const std::vector<panels::DestinationMenuItem>& items, Attachment& tray, const char* title) {
  GtkWidget* menu = gtk_menu_new();
  atk_object_set_name(gtk_widget_get_accessible(menu), title);
  for (const auto& item : items) {
    if (item.separator) {
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
      continue;
    }
    GtkWidget* mi = gtk_check_menu_item_new_with_label(item.title.c_str());
    // Set before "activate" is connected, because changing a check item's state emits that signal;
    // connected earlier, building the menu would itself choose a destination.
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(mi), item.checked);
    // The dash: the chosen destination lies inside this Project.
    gtk_check_menu_item_set_inconsistent(GTK_CHECK_MENU_ITEM(mi), item.mixed);
    if (!item.submenu.empty()) {
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(mi), capture_build_menu(item.submenu, tray, item.title.c_str()));
    } else {
      // The item owns a copy of the target and deletes it when it goes, so the menu does not
      // depend on `items` staying alive.
      if (item.target)
        g_object_set_data_full(G_OBJECT(mi), "target", new panels::CaptureDestination(*item.target),
                               [](gpointer p) { delete static_cast<panels::CaptureDestination*>(p); });
      g_signal_connect(mi, "activate", G_CALLBACK(capture_on_destination_chosen), &tray);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), mi);
  }
  return menu;
}

// The menu has closed: the typing goes back to the field.
void capture_on_destinations_closed(GtkMenuShell* menu, gpointer data) {
  auto& tray = *static_cast<Attachment*>(data);
  // The flag is cleared before the focus returns. The field is focused only if this tray is still
  // capturing, and the menu is released last.
  tray.destinations_open = false;
  if (tray.panels->capturing(tray)) focus_capture_field(tray);
  release_popup_menu(tray, menu);
}

void capture_show_destinations(Attachment& tray, const Rect& chip_up, GdkEvent* trigger) {
  auto& owner = tray.panels->owner();
  // Built afresh at each opening, so the check marks match the current destination.
  GtkWidget* menu =
      capture_build_menu(panels::destination_menu(owner.feed_reader(), owner.destination()), tray, panels::kDestinationsTitle);
  gtk_widget_show_all(menu);
  // The menu is held and the flag set before the popup takes the keyboard, so the tray already
  // counts as having its menu open by then.
  hold_popup_menu(tray, menu, G_CALLBACK(capture_on_destinations_closed));
  tray.destinations_open = true;
  // Just below the chip's left corner.
  const Rect at = capture_to_window(tray, {chip_up.x, chip_up.y - 4, 1, 0});
  // The point lies 4 below the chip: a chip at y-up 12 gives y-up 8. The menu's top-left corner is
  // aligned with it, in the tray window's coordinates.
  GdkRectangle r{int(at.x), int(at.y), 1, 1};
  gtk_menu_popup_at_rect(GTK_MENU(menu), gtk_widget_get_window(tray.window), &r, GDK_GRAVITY_NORTH_WEST,
                         GDK_GRAVITY_NORTH_WEST, trigger);
}

}  // namespace

void attach_capture_view(Attachment& tray) {
  // Created on the first call and shared by later fields; it is kept for the life of the process.
  static GtkCssProvider* css = [] {
    GtkCssProvider* p = gtk_css_provider_new();
    gtk_css_provider_load_from_data(p, kCaptureFieldCss, -1, nullptr);
    return p;
  }();
  GtkWidget* layer = gtk_fixed_new();
  GtkWidget* field = gtk_entry_new();
  gtk_entry_set_has_frame(GTK_ENTRY(field), FALSE);
  // An entry otherwise asks for a much wider default width, which would override a narrow size
  // request.
  gtk_entry_set_width_chars(GTK_ENTRY(field), 1);
  GtkStyleContext* style = gtk_widget_get_style_context(field);
  gtk_style_context_add_class(style, "capture-field");
  gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(css), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  atk_object_set_name(gtk_widget_get_accessible(field), "New File");
  // The handler keeps the tray's address, so the Attachment must stay in place while the field
  // exists.
  g_signal_connect(field, "key-press-event", G_CALLBACK(capture_on_field_key), &tray);
  gtk_fixed_put(GTK_FIXED(layer), field, 0, 0);
  gtk_container_add(GTK_CONTAINER(tray.window), layer);
  gtk_widget_show(layer);
  // The field starts hidden, and a show_all on the window does not reveal it; only
  // layout_capture_view shows it.
  gtk_widget_set_no_show_all(field, TRUE);
  // Stored before the refresh, which does nothing while there is no field.
  tray.capture_field = field;
  refresh_capture_placeholder(tray);
}

// Does nothing before the field is attached. Afterwards the field is visible exactly when the
// capture height is above zero.
void layout_capture_view(Attachment& tray) {
  if (!tray.capture_field) return;
  const double height = tray.capture_height();
  if (height <= 0) {
    gtk_widget_hide(tray.capture_field);
    return;
  }
  const Rect area = capture_area_of(tray);
  const Rect field = capture_to_window(tray, panels::capture_field_rect(area.width, height));
  // GTK places widgets at whole pixels, so the casts drop any fraction.
  gtk_fixed_move(GTK_FIXED(gtk_widget_get_parent(tray.capture_field)), tray.capture_field, int(field.x), int(field.y));
  gtk_widget_set_size_request(tray.capture_field, int(field.width), int(field.height));
  gtk_widget_show(tray.capture_field);
}

void refresh_capture_placeholder(Attachment& tray) {
  if (!tray.capture_field) return;
  const std::string text = panels::capture_placeholder(capture_chosen_label(tray));
  gtk_entry_set_placeholder_text(GTK_ENTRY(tray.capture_field), text.c_str());
  // The chip is painted with the same label, so it needs a redraw when the placeholder changes.
  if (tray.window) gtk_widget_queue_draw(tray.window);
}

void draw_capture_view(cairo_t* cr, const Attachment& tray) {
  const Rect area = capture_area_of(tray);
  if (area.height <= 0) return;
  auto& owner = tray.panels->owner();
  cairo_save(cr);
  cairo_rectangle(cr, area.x, area.y, area.width, area.height);
  // Keeps long labels and hints from painting over the rest of the card; the final restore lifts
  // the clip.
  cairo_clip(cr);
  const Point pencil = panels::capture_pencil_centre(area.height);
  GdkPixbuf* image = panel_symbol("square.and.pencil", owner.feed_reader().accent(), 14);
  // The pencil's centre is y-up, so its y is taken from the area's bottom edge.
  draw_symbol_centred(cr, image, area.x + pencil.x, area.y + area.height - pencil.y);
  if (image) g_object_unref(image);

  // Both forms are kept: the y-up one for placing the hints, the window one for drawing.
  const Rect chip_up = capture_chip_frame(cr, tray);
  const Rect chip = capture_to_window(tray, chip_up);
  const double alpha = tray.chip_hovered ? 0.95 : 0.78;
  rounded_rect_path(cr, chip.x, chip.y, chip.width, chip.height, 7);
  cairo_set_source_rgba(cr, 1, 1, 1, tray.chip_hovered ? 0.14 : 0.08);
  cairo_fill(cr);
  const double mid = chip.y + chip.height / 2;
  GdkPixbuf* symbol = panel_symbol(panels::destination_symbol(owner.destination()), {1, 1, 1, alpha}, 10);
  draw_symbol_centred(cr, symbol, chip.x + 14, mid);
  if (symbol) g_object_unref(symbol);
  // The label starts 25 in, after the symbol, and stops 20 short of the right edge to leave room
  // for the chevron. A chip 120 wide gives the label 75, from 25 to 100, with the chevron centred
  // at 109.
  draw_text(cr, capture_chosen_label(tray), capture_chip_style(alpha), chip.x + 25, chip.y, chip.width - 45, chip.height);
  GdkPixbuf* chevron = panel_symbol("chevron.up.chevron.down", {1, 1, 1, alpha}, 8);
  draw_symbol_centred(cr, chevron, chip.max_x() - 11, mid);
  if (chevron) g_object_unref(chevron);

  // Widths are gathered in the order of capture_hints, and the placed rectangles are matched to
  // the hints by the same index. If no placement is returned, no hint is drawn.
  std::vector<panels::HintWidths> widths;
  for (const auto& hint : panels::capture_hints())
    widths.push_back({text_width(cr, hint.key, capture_hint_key_style()), text_width(cr, hint.word, capture_hint_word_style())});
  if (const auto placed = panels::place_capture_hints(chip_up, area.width, widths)) {
    for (std::size_t i = 0; i < placed->size(); ++i) {
      const auto& hint = panels::capture_hints()[i];
      const Rect key = capture_to_window(tray, (*placed)[i].key), word = capture_to_window(tray, (*placed)[i].word);
      draw_text(cr, hint.key, capture_hint_key_style(), key.x, key.y, key.width, key.height);
      draw_text(cr, hint.word, capture_hint_word_style(), word.x, word.y, word.width, word.height);
    }
  }
  // The one-pixel divider at the area's bottom appears only when lists are shown in the tray.
  if (owner.settings().tray_shows_lists()) {
    cairo_rectangle(cr, area.x, area.y + area.height - 1, area.width, 1);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.08);
    cairo_fill(cr);
  }
  cairo_restore(cr);
}

// True means the press was used here; false means it fell outside the area, or that there is none.
bool capture_view_pressed(Attachment& tray, GdkEventButton* event) {
  const Rect area = capture_area_of(tray);
  if (area.height <= 0 || !panels::contains(area, {event->x, event->y})) return false;
  // Measured anew, since the chip's width follows the current destination's label.
  const Rect chip_up = capture_chip_frame_now(tray);
  if (panels::contains(capture_to_window(tray, chip_up), {event->x, event->y}))
    capture_show_destinations(tray, chip_up, reinterpret_cast<GdkEvent*>(event));
  focus_capture_field(tray);
  return true;
}

void capture_view_pointer_moved(Attachment& tray, double x, double y) {
  if (tray.capture_height() <= 0) return;
  const bool over = panels::contains(capture_to_window(tray, capture_chip_frame_now(tray)), {x, y});
  // Motion events come often, so a redraw is requested only when the hover state changes.
  if (over == tray.chip_hovered) return;
  tray.chip_hovered = over;
  gtk_widget_queue_draw(tray.window);
}

// The pointer can leave the window straight from the chip with no further motion event, so the
// highlight is cleared here.
void capture_view_pointer_left(Attachment& tray) {
  tray.chip_hovered = false;
  gtk_widget_queue_draw(tray.window);
}

void clear_capture_field(Attachment& tray) {
  if (!tray.capture_field) return;
  gtk_entry_set_text(GTK_ENTRY(tray.capture_field), "");
  // A null focus widget takes the keyboard focus off the field, so the cleared entry no longer
  // receives typing.
  gtk_window_set_focus(GTK_WINDOW(tray.window), nullptr);
}

void focus_capture_field(Attachment& tray) {
  if (!tray.capture_field) return;
  // The window is brought forward first, as focus inside an inactive window receives no keys. The
  // event's time lets the window manager see that the request follows user input; outside an event
  // GTK supplies GDK_CURRENT_TIME.
  gtk_window_present_with_time(GTK_WINDOW(tray.window), gtk_get_current_event_time());
  gtk_widget_grab_focus(tray.capture_field);
}

}  // namespace velmar::platform
