/*
 * Draws the toolbar's buttons with cairo and turns pointer events into hover changes, tool tips
 * and calls on the owner. Between events the bar keeps its hover and press state in bar.buttons;
 * the rest is read afresh from the settings and the capture and confirm keys. Drawing and hit
 * testing both take their geometry from lists_available, so they must be given the same value to
 * agree.
 */
#include "platform/panels/toolbar_view.hpp"

#include "panels/bubble_toolbar.hpp"
#include "platform/panels/attachment_window.hpp"
#include "platform/panels/gtk_bubble.hpp"
#include "platform/panels/panel_drawing.hpp"
#include "platform/panels/tray_panels.hpp"

namespace velmar::platform {

using panels::Rect;

namespace {

// The capture and confirm keys are optional and shared by the toolbars, so the last two flags are
// set just on the bar whose key they name.
panels::ToolbarState toolbar_state_of(const Attachment& bar) {
  auto& owner = bar.panels->owner();
  const auto& s = owner.settings();
  const auto& capture = bar.panels->capture_key();
  const auto& confirm = bar.panels->confirm_key();
  return {s.lists_available(), s.list_open(), capture && *capture == bar.key, confirm && *confirm == bar.key};
}

// The view is y-up and fills the window.
panels::Point toolbar_view_point(const Attachment& bar, double x, double y) { return {x, bar.frame.height - y}; }

int toolbar_hit(const Attachment& bar, double x, double y) {
  return panels::toolbar_button_at(bar.panels->owner().settings().lists_available(), toolbar_view_point(bar, x, y));
}

void toolbar_set_hovered(Attachment& bar, int button) {
  // Without a change of hover the tip and the drawing are left alone, which spares a redraw on
  // each pointer motion.
  if (!bar.buttons.set_hovered(button)) return;
  const std::string tip = panels::toolbar_tooltip(button, toolbar_state_of(bar));
  gtk_widget_set_tooltip_text(bar.window, tip.empty() ? nullptr : tip.c_str());
  gtk_widget_queue_draw(bar.window);
}

}  // namespace

void draw_toolbar_buttons(cairo_t* cr, const Attachment& bar) {
  const double height = bar.frame.height;
  // The card's outline.
  rounded_rect_path(cr, 14.5, 14.5, bar.frame.width - 29, height - 29, 9.5);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.11);
  cairo_set_line_width(cr, 1);
  // Centred on 14.5, a line one unit wide covers 14 to 15 exactly and stays sharp.
  cairo_stroke(cr);
  const auto state = toolbar_state_of(bar);
  for (int button : panels::toolbar_buttons(state.lists_available)) {
    const Rect up = panels::toolbar_button_rect(state.lists_available, button);
    // Flips the y-up rectangle for cairo. In a bar 60 high, a button from 20 to 44 gets its top at
    // 60 - 44 = 16.
    const Rect r{up.x, height - up.max_y(), up.width, up.height};
    const bool hovered = bar.buttons.hovered() == button;
    const bool active = panels::toolbar_button_active(button, state);
    if (const double fill = panels::toolbar_fill_alpha(hovered, active); fill > 0) {
      rounded_rect_path(cr, r.x, r.y, r.width, r.height, 7);
      cairo_set_source_rgba(cr, 1, 1, 1, fill);
      cairo_fill(cr);
    }
    GdkPixbuf* symbol = panel_symbol(panels::toolbar_symbol(button, state),
                                     {1, 1, 1, panels::toolbar_symbol_alpha(hovered, active)}, 12);
    draw_symbol_centred(cr, symbol, r.x + r.width / 2, r.y + r.height / 2);
    // The pixbuf is made for this draw and owned here; g_object_unref() does not accept null,
    // hence the test.
    if (symbol) g_object_unref(symbol);
  }
}

void toolbar_pointer_moved(Attachment& bar, double x, double y) { toolbar_set_hovered(bar, toolbar_hit(bar, x, y)); }

void toolbar_pointer_left(Attachment& bar) { toolbar_set_hovered(bar, panels::toolbar::kNone); }

void toolbar_pressed(Attachment& bar, double x, double y) { bar.buttons.down(toolbar_hit(bar, x, y)); }

void toolbar_released(Attachment& bar, double x, double y) {
  // The release is hit tested anew and matched with the button that toolbar_pressed() recorded.
  const auto click = bar.buttons.up(toolbar_hit(bar, x, y));
  auto& owner = bar.panels->owner();
  // The panel may be laid out again by the action; its key is kept first.
  const std::string key = bar.key;
  GtkWidget* window = bar.window;
  switch (click.action) {
    case panels::ToolbarAction::toggle_list: owner.toggle_list(); break;
    case panels::ToolbarAction::toggle_capture: owner.toggle_capture(key); break;
    case panels::ToolbarAction::open_view: owner.open_view(click.view); break;
    // Returns early, so a release without an action keeps the tip.
    case panels::ToolbarAction::none: return;
  }
  // The tip comes back once the pointer reaches another button.
  gtk_widget_set_tooltip_text(window, nullptr);
  gtk_widget_queue_draw(window);
}

}  // namespace velmar::platform
