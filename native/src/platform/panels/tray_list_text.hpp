#pragma once
// The tray list's text styles and their measuring with Pango.
#include "panels/tray_list.hpp"
#include "platform/panels/panel_drawing.hpp"

namespace velmar::platform {

TextStyle section_title_style(double alpha);
TextStyle section_count_style();
TextStyle chip_label_style(panels::Colour colour);
TextStyle context_style(double alpha);
TextStyle message_style();

// Measures on a scratch surface, so lists can be built before they draw.
panels::TrayTextMeasure& tray_text_measure();

}  // namespace velmar::platform
