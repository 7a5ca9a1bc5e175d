#include "panels/tray_layout.hpp"

#include <algorithm>

namespace velmar::panels {

using namespace attachment;

int attachment_alignment(const Rect& disc, const Rect& visible) {
  const double third = visible.width / 3;
  const double centre = disc.centre().x;
  if (visible.x + third > centre) return -1;
  if (centre > visible.x + visible.width - third) return 1;
  return 0;
}

double toolbar_card_width(bool lists_available) {
  const double n = lists_available ? 5 : 4;
  return n * kButtonWidth + (n - 1) * kButtonSpacing + 2 * kRowEnds;
}

double tray_content_height(bool capturing, bool shows_lists, double list_height) {
  return (capturing ? kCaptureHeight : 0) + (shows_lists ? list_height : 0);
}

namespace {
double aligned_x(int align, const Rect& disc, double width) {
  if (align < 0) return disc.x;
  if (align == 0) return disc.centre().x - width / 2;
  return disc.max_x() - width;
}
}  // namespace

AttachmentLayout layout_attachments(const AttachmentInput& in) {
  const Rect& b = in.disc;
  const Rect& v = in.visible;
  AttachmentLayout out;
  out.align = attachment_alignment(b, v);
  const double wanted = std::min(in.content_height, in.max_height);
  const double room_below = b.y - kReserved - (v.y + kGap);
  const double room_above = (v.max_y() - kGap) - b.max_y() - kReserved;
  // A short tray stays below wherever it fits there; a tall one as long as
  // the cap fits, else it takes the side with more room.
  const double need = std::clamp(wanted, 1.0, kSideDecisionCap);
  out.below = room_below >= need || room_below >= room_above;

  const double row_y = out.below ? b.y - kGap - kRowHeight : b.max_y() + kGap;
  const double cw = toolbar_card_width(in.lists_available);
  const double row_x = aligned_x(out.align, b, cw);
  out.toolbar_panel = {round_half_away(row_x - kToolbarMargin), row_y - kToolbarMargin, cw + 2 * kToolbarMargin,
                       kRowHeight + 2 * kToolbarMargin};
  if (wanted <= 0) return out;

  // A crowded display still gets a usable tray, even past its edge.
  const double room = out.below ? room_below : room_above;
  const double height = round_half_away(std::min(std::max(room, kMinTrayHeight), wanted));
  const double w = in.tray_width;
  double x = std::max(aligned_x(out.align, b, w), v.x + kGap);
  // Last, so that on a display narrower than the tray the right margin wins.
  x = round_half_away(std::min(x, v.max_x() - kGap - w));
  const double y = out.below ? row_y - kGap - height : row_y + kRowHeight + kGap;
  out.tray_panel = Rect{x - kTrayMarginSide, y - kTrayMarginBottom, w + 2 * kTrayMarginSide,
                        height + kTrayMarginTop + kTrayMarginBottom};
  return out;
}

Rect tray_card(double panel_width, double panel_height) {
  return {kTrayMarginSide, kTrayMarginBottom, std::max(0.0, panel_width - 2 * kTrayMarginSide),
          std::max(0.0, panel_height - kTrayMarginTop - kTrayMarginBottom)};
}

}  // namespace velmar::panels
