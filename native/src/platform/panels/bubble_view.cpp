/*
 * Draws one display's bubble and turns mouse input on its window into clicks, drags and menu
 * requests for the owner. attach_bubble_window connects the handlers below to a new window, and
 * they share the BubbleView's press, drag and hover flags; on_draw passes the hover and press
 * flags to draw_bubble. A press records where the mouse and window were, motion moves the window
 * from there, and the release either reports the drag or counts as a click. bubble_shape_path
 * supplies the outline for the window mask, shadow, fill, border and click test, so these agree.
 * Shapes and stored positions are y-up, while cairo contexts and GDK events arrive y-down.
 */
#include "platform/panels/bubble_view.hpp"

#include <cmath>
#include <vector>

#include "panels/bubble_placement.hpp"
#include "panels/bubble_shape.hpp"
#include "platform/panels/floating_window.hpp"
#include "platform/panels/gtk_bubble.hpp"

namespace velmar::platform {

using panels::Point;
using panels::Rect;

// Destroying the window also drops its signal handlers, which hold this view's address. A view
// that was never attached has no window and skips this.
BubbleView::~BubbleView() {
  if (window) gtk_widget_destroy(window);
}

// The inset is the same on all four sides, so the rectangle is equally valid in y-up and y-down
// coordinates.
Rect BubbleView::shape_rect() const {
  return {panels::kBubbleInset, panels::kBubbleInset, side - 2 * panels::kBubbleInset, side - 2 * panels::kBubbleInset};
}

namespace {

// cairo_arc joins each arc to the one before with a straight line, which gives the sides. The new
// sub-path stops a stray line from the previous rectangle when several are collected before one
// fill. `radius` should be at most half the shorter side, or the arcs overlap.
void rounded_rect(cairo_t* cr, const Rect& r, double radius) {
  const double x = r.x, y = r.y, w = r.width, h = r.height;
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
  cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
  cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// Turns a y-down context of a `side`-high window into y-up view space.
void flip(cairo_t* cr, double side) {
  // Cairo applies the later scale first: y becomes -y, then side - y. With a side of 64, view y 10
  // lands on window y 54. Swapping the calls would move the drawing out of the window.
  cairo_translate(cr, 0, side);
  cairo_scale(cr, 1, -1);
}

// The product mark: figures of a 132 x 144 design box whose top-left corner
// is the design point (61, 61), design y growing downwards.
struct DesignRect {
  double x, y, w, h;
};
constexpr DesignRect kMarkFigure[] = {{61, 61, 132, 30}, {61, 118, 98, 30}, {61, 175, 64, 30}};
constexpr DesignRect kMarkAccent{171, 153, 22, 52};

// Scales the design box to 42% of the shape's height and centres it; 66 and 72 are half the box's
// width and height. Design y grows down, so the rectangle's lower edge, d.y - 61 + d.h, gives its
// y-up origin. For a 48-high shape s is 0.14, and the first 132 x 30 bar becomes 18.48 x 4.2, its
// lower edge 4.2 below the mark's top.
void mark_rect(cairo_t* cr, const Rect& r, const DesignRect& d) {
  const double s = 0.42 * r.height / 144;
  const double left = r.x + r.width / 2 - 66 * s, top = r.y + r.height / 2 + 72 * s;
  rounded_rect(cr, {left + (d.x - 61) * s, top - (d.y - 61 + d.h) * s, d.w * s, d.h * s}, 3 * s);
}

// The three bars gather in one path and share a fill. That fill empties the path, so the accent
// can take its own colour without repainting them.
void draw_mark(cairo_t* cr, const Rect& r) {
  for (const auto& d : kMarkFigure) mark_rect(cr, r, d);
  cairo_set_source_rgba(cr, 0.95, 0.95, 0.95, 1);
  cairo_fill(cr);
  mark_rect(cr, r, kMarkAccent);
  cairo_set_source_rgba(cr, 0, 0.52, 1, 1);
  cairo_fill(cr);
}

// One pass of a running box average over each row (or column) of an A8
// surface, `radius` to each side.
void box_blur(unsigned char* data, int width, int height, int stride, int radius, bool rows) {
  // Averages are written back in place, so the sums read from a copy of the line; otherwise
  // blurred values would feed into later ones. The sum slides along, dropping one value and adding
  // one, so the cost does not grow with the radius.
  const int lines = rows ? height : width, length = rows ? width : height;
  std::vector<int> line(static_cast<std::size_t>(length));
  for (int l = 0; l < lines; ++l) {
    auto at = [&](int i) -> unsigned char& { return rows ? data[l * stride + i] : data[i * stride + l]; };
    for (int i = 0; i < length; ++i) line[static_cast<std::size_t>(i)] = at(i);
    int sum = 0;
    for (int i = -radius; i <= radius; ++i)
      if (i >= 0 && i < length) sum += line[static_cast<std::size_t>(i)];
    for (int i = 0; i < length; ++i) {
      at(i) = static_cast<unsigned char>(sum / (2 * radius + 1));
      if (const int out = i - radius; out >= 0) sum -= line[static_cast<std::size_t>(out)];
      if (const int in = i + radius + 1; in < length) sum += line[static_cast<std::size_t>(in)];
    }
  }
}

// The shadow: the shape 2 points lower, blurred by 8 points (three box
// passes approach a Gaussian), in black at 0.55. Cairo has no blur of its
// own. The shape's fill covers all but the part that spills outside it.
// `cr` is the window's y-down context.
void paint_shadow(cairo_t* cr, const std::string& shape, double side, const Rect& r) {
  // Each pass spreads the shape by 4 pixels a side, so three reach at most 12 pixels. Anything
  // beyond the mask's edge is cut off.
  constexpr int kBlurPasses = 3, kBoxRadius = 4;
  const int n = static_cast<int>(std::ceil(side));
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, n, n);
  cairo_t* m = cairo_create(mask);
  flip(m, side);
  // After the flip, a negative y offset moves the shape down on screen.
  cairo_translate(m, 0, -2);
  bubble_shape_path(m, shape, r);
  cairo_set_source_rgba(m, 0, 0, 0, 1);
  cairo_fill(m);
  cairo_destroy(m);
  // Cairo must finish its drawing before the bytes are touched directly, and must be told
  // afterwards through mark_dirty that they changed. Rows are `stride` bytes apart, which can be
  // more than n because of padding.
  cairo_surface_flush(mask);
  unsigned char* data = cairo_image_surface_get_data(mask);
  const int stride = cairo_image_surface_get_stride(mask);
  for (int pass = 0; pass < kBlurPasses; ++pass) {
    box_blur(data, n, n, stride, kBoxRadius, true);
    box_blur(data, n, n, stride, kBoxRadius, false);
  }
  cairo_surface_mark_dirty(mask);
  // Both are y-down and the window's size.
  cairo_set_source_rgba(cr, 0, 0, 0, 0.55);
  // The blurred alpha scales the 0.55 black, so the shadow is darkest under the shape and fades
  // outwards.
  cairo_mask_surface(cr, mask, 0, 0);
  cairo_surface_destroy(mask);
}

// Drawing callback for shape_floating_window, with the view as `data`. It flips the context
// because the outline is in y-up view space.
void paint_shape_mask(cairo_t* cr, void* data) {
  auto* view = static_cast<BubbleView*>(data);
  flip(cr, view->side);
  bubble_shape_path(cr, view->owner->settings().shape(), view->shape_rect());
  cairo_fill(cr);
}

// Uses screen coordinates, as window coordinates would shift under the pointer while a drag moves
// the window.
Point root_point(BubbleView& view, double x_root, double y_root) {
  return panels::point_from_gdk({x_root, y_root}, view.owner->monitors().desktop_height());
}

gboolean on_press(GtkWidget*, GdkEventButton* e, gpointer data) {
  auto& view = *static_cast<BubbleView*>(data);
  // GTK reports a double or triple click as an extra event after the ordinary press; those extras
  // are swallowed so that they do not restart the press.
  if (e->type != GDK_BUTTON_PRESS) return TRUE;
  if (e->button == 3 || (e->button == 1 && (e->state & GDK_CONTROL_MASK))) {
    // A menu press leaves `pressed` unset, so its release is ignored and cannot become a click.
    view.owner->show_menu(view.display_key, reinterpret_cast<GdkEvent*>(e));
    return TRUE;
  }
  if (e->button != 1) return TRUE;
  view.drag_start_mouse = root_point(view, e->x_root, e->y_root);
  view.drag_start_origin = view.origin;
  view.dragged = false;
  view.pressed = true;
  gtk_widget_queue_draw(view.window);
  return TRUE;
}

gboolean on_motion(GtkWidget*, GdkEventMotion* e, gpointer data) {
  auto& view = *static_cast<BubbleView*>(data);
  if (!view.pressed || !view.owner->settings().drag_enabled()) return TRUE;
  const Point now = root_point(view, e->x_root, e->y_root);
  // The threshold applies only until the drag begins. After that, small moves count too, even back
  // near the starting point.
  if (!view.dragged && !panels::passes_drag_threshold(view.drag_start_mouse, now)) return TRUE;
  view.dragged = true;
  // Works from the start of the press rather than the last step, so clamping at an edge leaves no
  // accumulated offset. From origin (100, 200), moving the mouse from (110, 210) to (140, 190)
  // gives (130, 180).
  Point origin{view.drag_start_origin.x + now.x - view.drag_start_mouse.x,
               view.drag_start_origin.y + now.y - view.drag_start_mouse.y};
  // If no monitor matches the key, the position stays unclamped.
  if (auto monitor = view.owner->monitor_for(view.display_key))
    origin = panels::clamp_drag_origin(origin, monitor->frame, view.side);
  view.origin = origin;
  place_floating_window(view.window, {origin.x, origin.y, view.side, view.side},
                        view.owner->monitors().desktop_height());
  view.owner->bubble_moved(view.display_key);
  return TRUE;
}

// Ends the press; a drag leaves the bubble where it was moved to.
void end_press(BubbleView& view) {
  view.pressed = false;
  gtk_widget_queue_draw(view.window);
  if (view.dragged) view.owner->view_dragged_to(view.display_key, view.origin);
}

gboolean on_release(GtkWidget*, GdkEventButton* e, gpointer data) {
  auto& view = *static_cast<BubbleView*>(data);
  if (e->button != 1 || !view.pressed) return TRUE;
  // Read before end_press, which calls into the owner after a drag.
  const bool click = !view.dragged;
  end_press(view);
  // The event's y is measured from the window's top, so it is turned over for the y-up test. The
  // release point decides: letting go in a corner outside the shape does not restore the app.
  const Point at{e->x, view.side - e->y};
  if (click && point_on_bubble(view.owner->settings().shape(), view.shape_rect(), at)) view.owner->restore_app();
  return TRUE;
}

// Another grab (the menu opened in the middle of a press) takes the
// pointer, so this press gets no release: it ends here and is no click.
gboolean on_grab_broken(GtkWidget*, GdkEventGrabBroken*, gpointer data) {
  auto& view = *static_cast<BubbleView*>(data);
  if (view.pressed) end_press(view);
  return FALSE;
}

gboolean on_crossing(GtkWidget*, GdkEventCrossing* e, gpointer data) {
  auto& view = *static_cast<BubbleView*>(data);
  // Crossings into and out of child windows or grabs are not the pointer
  // arriving or leaving.
  if (e->detail == GDK_NOTIFY_INFERIOR) return FALSE;
  // One handler serves both the enter and leave signals; the event type tells them apart.
  view.hovered = e->type == GDK_ENTER_NOTIFY;
  gtk_widget_queue_draw(view.window);
  view.owner->pointer_inside(view.display_key, view.hovered);
  return FALSE;
}

gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer data) {
  auto& view = *static_cast<BubbleView*>(data);
  draw_bubble(cr, view.owner->settings().shape(), view.side, view.hovered, view.pressed);
  return TRUE;
}

}  // namespace

// Any name other than "rounded" or "squircle" gives an ellipse filling `r`, which is a circle when
// `r` is square.
void bubble_shape_path(cairo_t* cr, const std::string& shape, const Rect& r) {
  if (shape == "rounded") {
    rounded_rect(cr, r, panels::kRoundedRadiusShare * r.width);
  } else if (shape == "squircle") {
    const auto pts = panels::squircle_points(r);
    cairo_new_sub_path(cr);
    cairo_move_to(cr, pts[0].x, pts[0].y);
    for (std::size_t i = 1; i < pts.size(); ++i) cairo_line_to(cr, pts[i].x, pts[i].y);
    cairo_close_path(cr);
  } else {
    cairo_save(cr);
    cairo_translate(cr, r.x + r.width / 2, r.y + r.height / 2);
    cairo_scale(cr, r.width / 2, r.height / 2);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    // Restoring drops the scale but keeps the path, so a later stroke has an even line width.
    cairo_restore(cr);
  }
}

// The one-pixel surface only provides a context. cairo_in_fill tests the path alone and ignores
// surface size and clipping, so nothing needs drawing.
bool point_on_bubble(const std::string& shape, const Rect& r, Point p) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A1, 1, 1);
  cairo_t* cr = cairo_create(s);
  bubble_shape_path(cr, shape, r);
  const bool inside = cairo_in_fill(cr, p.x, p.y);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  return inside;
}

void draw_bubble(cairo_t* cr, const std::string& shape, double side, bool hovered, bool pressed) {
  cairo_save(cr);
  // SOURCE replaces the pixels; painting a transparent colour with the default operator would
  // change nothing.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, 0, 0, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);

  const Rect r{panels::kBubbleInset, panels::kBubbleInset, side - 2 * panels::kBubbleInset,
               side - 2 * panels::kBubbleInset};
  // Painted before the flip because paint_shadow expects the y-down context, and first so that the
  // body covers its middle.
  paint_shadow(cr, shape, side, r);
  cairo_save(cr);
  flip(cr, side);
  // Lighter at the top (y-up: the maximum y).
  cairo_pattern_t* gradient = cairo_pattern_create_linear(0, r.max_y(), 0, r.y);
  cairo_pattern_add_color_stop_rgba(gradient, 0, 0.118, 0.122, 0.137, 1);
  cairo_pattern_add_color_stop_rgba(gradient, 1, 0.055, 0.059, 0.067, 1);
  bubble_shape_path(cr, shape, r);
  cairo_set_source(cr, gradient);
  cairo_fill(cr);
  cairo_pattern_destroy(gradient);
  draw_mark(cr, r);
  if (pressed) {
    // The fills have consumed the path, so it is built again. The dark veil lies over the mark as
    // well.
    bubble_shape_path(cr, shape, r);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.25);
    cairo_fill(cr);
  }
  bubble_shape_path(cr, shape, r);
  cairo_set_source_rgba(cr, 1, 1, 1, hovered ? 0.55 : 0.38);
  // A stroke is centred on the outline, so 0.75 of its width falls outside the shape, within the
  // inset.
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
  cairo_restore(cr);
}

// The handlers keep the view's address, so the view must not move in memory while its window
// exists.
void attach_bubble_window(BubbleView& view) {
  view.window = make_floating_window({"Velmar", false});
  gtk_widget_set_tooltip_text(view.window, "Show Velmar");
  gtk_widget_add_events(view.window, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                         GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
  g_signal_connect(view.window, "draw", G_CALLBACK(on_draw), &view);
  g_signal_connect(view.window, "button-press-event", G_CALLBACK(on_press), &view);
  g_signal_connect(view.window, "motion-notify-event", G_CALLBACK(on_motion), &view);
  g_signal_connect(view.window, "button-release-event", G_CALLBACK(on_release), &view);
  g_signal_connect(view.window, "grab-broken-event", G_CALLBACK(on_grab_broken), &view);
  g_signal_connect(view.window, "enter-notify-event", G_CALLBACK(on_crossing), &view);
  g_signal_connect(view.window, "leave-notify-event", G_CALLBACK(on_crossing), &view);
}

void reshape_bubble_window(BubbleView& view) {
  const int side = static_cast<int>(view.side);
  shape_floating_window(view.window, side, side, paint_shape_mask, &view);
}

}  // namespace velmar::platform
