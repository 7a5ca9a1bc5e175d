/*
 * Defines the tray list's text styles and measures strings with those same styles, so a change to
 * a font size or spacing reaches the measured widths too.
 */
#include "platform/panels/tray_list_text.hpp"

namespace velmar::platform {

TextStyle section_title_style(double alpha) {
  TextStyle s = text_attributes({1, 1, 1, alpha}, 10, PANGO_WEIGHT_SEMIBOLD);
  s.letter_spacing = 0.9;
  return s;
}
TextStyle section_count_style() { return text_attributes({1, 1, 1, 0.26}, 10, PANGO_WEIGHT_MEDIUM); }
TextStyle chip_label_style(panels::Colour colour) { return text_attributes(colour, 11, PANGO_WEIGHT_MEDIUM); }
TextStyle context_style(double alpha) { return text_attributes({1, 1, 1, alpha}, 11, PANGO_WEIGHT_NORMAL); }
TextStyle message_style() { return text_attributes({1, 1, 1, 0.32}, 12.5, PANGO_WEIGHT_NORMAL); }

namespace {
// The 1 by 1 surface exists just to give Pango a cairo context; nothing is drawn on it.
class PangoMeasure : public panels::TrayTextMeasure {
 public:
  PangoMeasure()
      : surface_(cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1)), cr_(cairo_create(surface_)) {}
  ~PangoMeasure() override {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }
  // Colour does not affect width, so any alpha will do, but the style's letter spacing does count.
  double section_title_width(const std::string& t) override { return text_width(cr_, t, section_title_style(1)); }
  double chip_label_width(const std::string& t) override { return text_width(cr_, t, chip_label_style({1, 1, 1, 1})); }
  double title_height(const std::string& t, double width) override {
    return wrapped_height(cr_, t, tray_title_attributes(1), width);
  }

 private:
  cairo_surface_t* surface_;
  cairo_t* cr_;
};
}  // namespace

panels::TrayTextMeasure& tray_text_measure() {
  // Built on the first call and kept until the program exits, so the returned reference stays
  // valid.
  static PangoMeasure measure;
  return measure;
}

}  // namespace velmar::platform
