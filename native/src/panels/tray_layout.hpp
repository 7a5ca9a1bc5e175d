#pragma once
// Where a bubble's toolbar and tray go, beside the bubble on its display:
// the alignment by the display third the bubble sits in, the side with
// room, and the panels' frames. All y-up; windows convert at their edge.
#include <optional>

#include "panels/geometry.hpp"

namespace velmar::panels {

namespace attachment {
inline constexpr double kGap = 8;
inline constexpr double kRowHeight = 32;
inline constexpr double kButtonWidth = 26;
inline constexpr double kButtonSpacing = 2;
inline constexpr double kRowEnds = 3;
inline constexpr double kToolbarMargin = 14;
inline constexpr double kTrayMarginSide = 24;
inline constexpr double kTrayMarginTop = 14;
inline constexpr double kTrayMarginBottom = 34;
inline constexpr double kReserved = kGap + kRowHeight + kGap;
inline constexpr double kCaptureHeight = 86;
inline constexpr double kSideDecisionCap = 180;
inline constexpr double kMinTrayHeight = 90;
inline constexpr double kToolbarRadius = 10;
inline constexpr double kTrayRadius = 16;
}  // namespace attachment

// -1 left edges aligned with the bubble, 0 centred, 1 right edges aligned.
int attachment_alignment(const Rect& disc, const Rect& visible);
// Five buttons while a list can be shown, else four.
double toolbar_card_width(bool lists_available);
// Capture area (while capture is open on this display) plus the lists.
double tray_content_height(bool capturing, bool shows_lists, double list_height);

struct AttachmentInput {
  Rect disc;     // the bubble's drawn shape
  Rect visible;  // its display's visible frame; zero without a display
  double tray_width = 0;
  double content_height = 0;  // what the tray's content wants
  double max_height = 0;      // the stored maximum
  bool lists_available = true;
};

struct AttachmentLayout {
  int align = 0;
  bool below = true;
  Rect toolbar_panel;
  // None while the tray wants no height.
  std::optional<Rect> tray_panel;
};

AttachmentLayout layout_attachments(const AttachmentInput& in);

// The tray card inside a tray panel of `panel_size` (y-up panel coordinates).
Rect tray_card(double panel_width, double panel_height);

}  // namespace velmar::panels
