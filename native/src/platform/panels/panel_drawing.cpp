/*
 * Measures and paints text, symbols and rounded shapes on a Cairo context. All text goes through
 * styled_layout, for measuring as well as for drawing, so a measured size matches what is later
 * painted with the same style. Symbols are looked up by name in a fixed table, then in the icon
 * theme, and come back already tinted. The rounded mask is made once per radius by the caller and
 * stretched to each size as nine tiles. Apart from the icon table, nothing is kept between calls.
 */
#include "platform/panels/panel_drawing.hpp"

#include <gtk/gtk.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <map>

#include "panels/geometry.hpp"

namespace velmar::platform {
namespace {

// The system interface font of these panels.
constexpr const char* kPanelFontFamily = "Sans";

// An absolute size is in device units, so the text does not grow with the screen's font
// resolution: size 13 is set as 13 * 1024 Pango units. The caller frees the description.
PangoFontDescription* font_for(const TextStyle& style) {
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, kPanelFontFamily);
  pango_font_description_set_absolute_size(font, style.size * PANGO_SCALE);
  pango_font_description_set_weight(font, static_cast<PangoWeight>(style.weight));
  return font;
}

}  // namespace

TextStyle text_attributes(panels::Colour colour, double size, int weight) { return {colour, size, weight, false}; }
TextStyle wrapping_attributes(panels::Colour colour, double size, int weight) { return {colour, size, weight, true}; }
TextStyle tray_title_attributes(double alpha) {
  return wrapping_attributes({1, 1, 1, alpha}, 13, PANGO_WEIGHT_NORMAL);
}

PangoLayout* styled_layout(cairo_t* cr, const std::string& text, const TextStyle& style, double width) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = font_for(style);
  pango_layout_set_font_description(layout, font);
  // The layout has taken its own copy of the font, so this one can go at once.
  pango_font_description_free(font);
  if (style.letter_spacing != 0) {
    PangoAttrList* attrs = pango_attr_list_new();
    // The list takes over the attribute, and the layout holds its own reference to the list, so
    // only the list is released here. A spacing of 0.7 becomes int(716.8) = 716 Pango units.
    pango_attr_list_insert(attrs, pango_attr_letter_spacing_new(int(style.letter_spacing * PANGO_SCALE)));
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
  }
  if (style.wrapping) {
    // At words, and inside a word too wide for the line (a file name
    // without spaces), so no text runs past its width.
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_spacing(layout, 1 * PANGO_SCALE);
  } else {
    // Line breaks in the text do not start a new line in this mode, so a title with a newline
    // stays on one line.
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  }
  // Without a width Pango neither wraps nor cuts, which is what the measuring calls rely on when
  // they pass -1. Zero still counts as a limit.
  if (width >= 0) pango_layout_set_width(layout, int(width * PANGO_SCALE));
  pango_layout_set_text(layout, text.c_str(), int(text.size()));
  return layout;
}

// The height comes from the font's metrics and not from a text, so it is the same for every string
// in one style.
double line_height(cairo_t* cr, const TextStyle& style) {
  PangoLayout* layout = styled_layout(cr, "", style, -1);
  PangoFontMetrics* metrics = pango_context_get_metrics(pango_layout_get_context(layout),
                                                        pango_layout_get_font_description(layout), nullptr);
  const double h = double(pango_font_metrics_get_ascent(metrics) + pango_font_metrics_get_descent(metrics)) / PANGO_SCALE;
  pango_font_metrics_unref(metrics);
  g_object_unref(layout);
  return std::ceil(h);
}

double text_width(cairo_t* cr, const std::string& text, const TextStyle& style) {
  PangoLayout* layout = styled_layout(cr, text, style, -1);
  PangoRectangle logical{};
  pango_layout_get_extents(layout, nullptr, &logical);
  g_object_unref(layout);
  // Rounded up so that text drawn into its own measured width is not cut: 41.2 gives 42.
  return std::ceil(double(logical.width) / PANGO_SCALE);
}

double wrapped_height(cairo_t* cr, const std::string& text, const TextStyle& style, double width) {
  // Pango gives an empty layout the height of one line, so no text has to be answered here.
  if (text.empty()) return 0;
  TextStyle wrap = style;
  wrap.wrapping = true;
  // A negative width would mean no limit and give the height of unwrapped text, hence the floor of
  // 1.
  PangoLayout* layout = styled_layout(cr, text, wrap, std::max(width, 1.0));
  PangoRectangle logical{};
  pango_layout_get_extents(layout, nullptr, &logical);
  g_object_unref(layout);
  return std::ceil(double(logical.height) / PANGO_SCALE);
}

void draw_text(cairo_t* cr, const std::string& text, const TextStyle& style, double x, double y, double width,
               double height) {
  TextStyle line = style;
  line.wrapping = false;
  const double lh = line_height(cr, line);
  // Centres the font's line height, not the glyphs, so neighbouring texts of one style line up
  // whatever letters they hold. With y 13, height 18 and a line height of 16 the top is 13 + 9 - 8
  // = 14.
  const double top = panels::round_half_away(y + height / 2 - lh / 2);
  PangoLayout* layout = styled_layout(cr, text, line, width);
  cairo_save(cr);
  cairo_set_source_rgba(cr, style.colour.red, style.colour.green, style.colour.blue, style.colour.alpha);
  cairo_move_to(cr, x, top);
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
  g_object_unref(layout);
}

namespace {
// The panels' symbol names and the icon-theme names that stand for them.
const std::map<std::string, const char*>& symbol_icons() {
  // Built at the first lookup and kept. Several names may share an icon; a name missing here makes
  // panel_symbol return null.
  static const std::map<std::string, const char*> table{
      {"tray", "mail-inbox-symbolic"},
      {"tray.fill", "mail-inbox-symbolic"},
      {"arrow.right.circle", "go-next-symbolic"},
      {"calendar", "x-office-calendar-symbolic"},
      {"magnifyingglass", "system-search-symbolic"},
      {"plus", "list-add-symbolic"},
      {"plus.circle", "list-add-symbolic"},
      {"sparkles", "starred-symbolic"},
      {"globe", "web-browser-symbolic"},
      {"folder", "folder-symbolic"},
      {"doc.text", "text-x-generic-symbolic"},
      {"checkmark", "object-select-symbolic"},
      {"checkmark.circle.fill", "object-select-symbolic"},
      {"xmark", "window-close-symbolic"},
      {"chevron.down", "pan-down-symbolic"},
      {"chevron.right", "pan-end-symbolic"},
      {"return", "keyboard-enter-symbolic"},
      {"list.bullet", "view-list-symbolic"},
      {"square.stack", "view-paged-symbolic"},
      {"square.and.pencil", "document-edit-symbolic"},
      {"chevron.up.chevron.down", "pan-down-symbolic"},
      // The page's Quick Search rows: recent files and its commands.
      {"clock", "document-open-recent-symbolic"},
      {"rectangle.split.3x1", "view-grid-symbolic"},
      {"paintbrush", "applications-graphics-symbolic"},
      {"sun.max", "weather-clear-symbolic"},
      {"gearshape", "emblem-system-symbolic"},
      {"keyboard", "input-keyboard-symbolic"},
  };
  return table;
}
}  // namespace

GdkPixbuf* panel_symbol(const std::string& name, panels::Colour colour, double point_size) {
  auto it = symbol_icons().find(name);
  if (it == symbol_icons().end()) return nullptr;
  GtkIconTheme* theme = gtk_icon_theme_get_default();
  if (!theme) return nullptr;
  // The size is rounded up and forced, so the theme scales its icon instead of returning the
  // nearest size it has.
  GtkIconInfo* info = gtk_icon_theme_lookup_icon(theme, it->second, int(std::ceil(point_size)),
                                                 GTK_ICON_LOOKUP_FORCE_SIZE);
  if (!info) return nullptr;
  const GdkRGBA fg{colour.red, colour.green, colour.blue, colour.alpha};
  // The tint is part of the returned pixels, so another colour needs another call. A failed load
  // gives null, like an unknown name or an icon the theme lacks.
  GdkPixbuf* image = gtk_icon_info_load_symbolic(info, &fg, nullptr, nullptr, nullptr, nullptr, nullptr);
  g_object_unref(info);
  return image;
}

void draw_symbol_centred(cairo_t* cr, GdkPixbuf* image, double centre_x, double centre_y) {
  if (!image) return;
  const double w = gdk_pixbuf_get_width(image), h = gdk_pixbuf_get_height(image);
  // The corner is put on whole coordinates to keep the image sharp: 16 points wide around 34
  // starts at 26. The image stays behind as the context's source, so set a colour before drawing
  // anything else.
  gdk_cairo_set_source_pixbuf(cr, image, panels::round_half_away(centre_x - w / 2),
                              panels::round_half_away(centre_y - h / 2));
  cairo_paint(cr);
}

// Cairo joins the four corner arcs with straight lines, starting at the top right. The new
// sub-path keeps a line from being drawn from an earlier current point. The radius should be at
// most half the shorter side.
void rounded_rect_path(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

cairo_surface_t* rounded_mask(int radius) {
  // Two corners and one point between them: radius 6 gives a side of 13. The caller destroys the
  // surface.
  const int side = 2 * std::max(radius, 0) + 1;
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, side, side);
  cairo_t* cr = cairo_create(mask);
  rounded_rect_path(cr, 0, 0, side, side, radius);
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_flush(mask);
  return mask;
}

// Paints the context's current source through the mask, so the caller sets the colour first. For
// radius 6 and width 100 the columns are 6, 88 and 6 wide; the corners keep scale 1 and the middle
// column is stretched 88 times.
void draw_rounded_mask(cairo_t* cr, cairo_surface_t* mask, int radius, double width, double height) {
  const double r = radius;
  // Nine tiles: the corners as they are, the edges and the middle
  // stretched from the mask's one-point middle row and column.
  const double src[3][2] = {{0, r}, {r, 1}, {r + 1, r}};
  const double dst_x[3][2] = {{0, r}, {r, std::max(width - 2 * r, 0.0)}, {width - r, r}};
  const double dst_y[3][2] = {{0, r}, {r, std::max(height - 2 * r, 0.0)}, {height - r, r}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const double dw = dst_x[i][1], dh = dst_y[j][1];
      // An empty tile would give a scale of zero, which puts the context in an error state. With
      // radius 0 this also skips the corners and edges, whose source size is zero, and leaves only
      // the middle tile.
      if (dw <= 0 || dh <= 0) continue;
      cairo_save(cr);
      cairo_rectangle(cr, dst_x[i][0], dst_y[j][0], dw, dh);
      // The whole mask is placed for each tile, shifted so that the wanted part lies at the
      // origin; the clip hides the rest of it.
      cairo_clip(cr);
      cairo_translate(cr, dst_x[i][0], dst_y[j][0]);
      cairo_scale(cr, dw / src[i][1], dh / src[j][1]);
      cairo_mask_surface(cr, mask, -src[i][0], -src[j][0]);
      cairo_restore(cr);
    }
}

}  // namespace velmar::platform
