#pragma once
// The drawing helpers the panels share: text styles, measuring, one-line
// and wrapped text with Pango, themed symbols drawn centred, and the rounded
// mask of the attachment cards. Cairo contexts here are y-down, as GTK
// hands them; widths and heights are rounded up to whole points.
#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <pango/pango.h>

#include <string>

#include "panels/colour.hpp"

namespace velmar::platform {

struct TextStyle {
  panels::Colour colour;
  double size = 13;
  int weight = PANGO_WEIGHT_NORMAL;
  // Single-line truncating at the tail, or wrapping at words (inside a
  // word only when it is wider than the line) with one point between lines.
  bool wrapping = false;
  // Extra space between letters, in points.
  double letter_spacing = 0;
};

TextStyle text_attributes(panels::Colour colour, double size, int weight);
TextStyle wrapping_attributes(panels::Colour colour, double size, int weight);
TextStyle tray_title_attributes(double alpha);

// The style's layout of `text` on `cr`; `width` limits it (truncation or
// wrapping), none when negative. The caller unrefs it.
PangoLayout* styled_layout(cairo_t* cr, const std::string& text, const TextStyle& style, double width);

// Ascender plus descender of the style's font, rounded up.
double line_height(cairo_t* cr, const TextStyle& style);
double text_width(cairo_t* cr, const std::string& text, const TextStyle& style);
// The wrapped text's height within `width` (at least 1); 0 for no text.
double wrapped_height(cairo_t* cr, const std::string& text, const TextStyle& style, double width);
// One line, vertically centred in the rectangle, cut with an ellipsis when
// wider than it.
void draw_text(cairo_t* cr, const std::string& text, const TextStyle& style, double x, double y, double width,
               double height);

// The icon-theme image for one of the panels' symbol names, tinted, or null
// for a name without one. The caller unrefs it.
GdkPixbuf* panel_symbol(const std::string& name, panels::Colour colour, double point_size);
// The image at its own size, centred on the point; nothing without one.
void draw_symbol_centred(cairo_t* cr, GdkPixbuf* image, double centre_x, double centre_y);

// Adds a rounded rectangle of corner radius r to the current path.
void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r);

// A (2r + 1)-square alpha mask: a rounded rectangle of radius r over it.
// Stretched by its one-point middle row and column (draw_rounded_mask), its
// corners keep radius r at any size.
cairo_surface_t* rounded_mask(int radius);
void draw_rounded_mask(cairo_t* cr, cairo_surface_t* mask, int radius, double width, double height);

}  // namespace velmar::platform
