#include "panels/quick_capture.hpp"

#include <algorithm>

namespace velmar::panels {

Rect capture_field_rect(double width, double height) { return {42, height - 38, std::max(0.0, width - 56), 22}; }

Point capture_pencil_centre(double height) { return {26, height - 26}; }

Rect capture_chip_rect(double label_width, double width) {
  const double w = std::min(std::min(label_width + 50, capture::kChipMaxWidth), width - 28);
  return {14, 14, w, 24};
}

std::string capture_placeholder(const std::string& label) {
  std::string text = capture::kPlaceholder;
  text.replace(text.find("%@"), 2, label);
  return text;
}

const std::vector<CaptureHint>& capture_hints() {
  static const std::vector<CaptureHint> hints{{"\u21a9", "Open"}, {"\u2325\u21a9", "Add"}};
  return hints;
}

std::optional<std::vector<PlacedHint>> place_capture_hints(const Rect& chip, double width,
                                                           const std::vector<HintWidths>& widths) {
  double total = 0;
  for (const auto& w : widths) total += w.key + 4 + w.word + 12;
  const double right = width - capture::kHintsRightInset;
  if (chip.max_x() + total > right) return std::nullopt;
  std::vector<PlacedHint> placed(widths.size());
  double x = right;
  for (std::size_t i = widths.size(); i-- > 0;) {
    x -= widths[i].word;
    placed[i].word = {x, chip.y, widths[i].word + 1, chip.height};
    x -= 4 + widths[i].key;
    placed[i].key = {x, chip.y, widths[i].key + 1, chip.height};
    x -= 12;
  }
  return placed;
}

namespace {

// The byte length of a white space or line break character at `s[i]`, 0 for none.
std::size_t capture_space_at(const std::string& s, std::size_t i) {
  static const char* const wide[] = {"\u00a0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004",
                                     "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200a", "\u2028",
                                     "\u2029", "\u202f", "\u205f", "\u3000", "\u0085"};
  const unsigned char c = static_cast<unsigned char>(s[i]);
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  for (const char* w : wide) {
    const std::string_view v(w);
    if (s.compare(i, v.size(), v) == 0) return v.size();
  }
  return 0;
}

std::string capture_trimmed(const std::string& s) {
  std::size_t begin = 0;
  while (begin < s.size())
    if (const std::size_t n = capture_space_at(s, begin)) begin += n;
    else break;
  std::size_t end = s.size();
  // Walk back over whole characters: find the start of the last one.
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    if (capture_space_at(s, start) != end - start) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

}  // namespace

Json capture_request(const std::string& text, bool open, const std::optional<CaptureDestination>& target) {
  std::string name = capture_trimmed(text);
  if (name.empty()) name = capture::kUntitled;
  Json payload{{"name", name}, {"open", open}};
  if (target && target->project_id) payload["projectId"] = *target->project_id;
  if (target && target->group_id) payload["groupId"] = *target->group_id;
  return payload;
}

}  // namespace velmar::panels
