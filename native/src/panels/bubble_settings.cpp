/*
 * Turns stored panel settings, which may hold other types than expected, into usable values. Each
 * getter fetches its key from the store on the call and falls back when the value does not fit, so
 * nothing is cached here. The setters write to the same store, which the object only refers to and
 * which must outlive it.
 */
#include "panels/bubble_settings.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace velmar::panels {

bool BubbleSettings::flag(const char* key, bool fallback) const {
  const Json v = store_.get(key);
  if (v.is_boolean()) return v.get<bool>();
  // A stored number counts as a flag the way a number stored for a switch
  // always has: anything but zero is on.
  if (v.is_number()) return v.get<double>() != 0;
  return fallback;
}

double BubbleSettings::size() const {
  const Json v = store_.get(bubble_keys::kSize);
  if (v.is_number()) {
    const double n = v.get<double>();
    // Only an exact table entry passes: a stored 60 reads as 56, not as the nearest size.
    if (std::ranges::find(kBubbleSizes, n) != kBubbleSizes.end()) return n;
  }
  return 56;
}

namespace {
template <std::size_t N>
std::string one_of(const Json& v, const std::array<const char*, N>& table) {
  if (v.is_string()) {
    const auto& s = v.get_ref<const std::string&>();
    for (const char* allowed : table)
      if (s == allowed) return s;
  }
  // The first entry is the default, so the order of the tables matters: reordering kBubbleCorners
  // could change what an absent corner means.
  return table[0];
}
}  // namespace

std::string BubbleSettings::shape() const { return one_of(store_.get(bubble_keys::kShape), kBubbleShapes); }
std::string BubbleSettings::corner() const { return one_of(store_.get(bubble_keys::kCorner), kBubbleCorners); }

std::optional<std::vector<std::string>> BubbleSettings::selected_displays() const {
  const Json v = store_.get(bubble_keys::kDisplays);
  // None and an empty list differ: an array without texts gives an empty list, which
  // target_monitors answers with the main display instead of all of them.
  if (!v.is_array()) return std::nullopt;
  std::vector<std::string> keys;
  for (const auto& k : v)
    if (k.is_string()) keys.push_back(k.get<std::string>());
  return keys;
}

std::map<std::string, std::string> BubbleSettings::centres() const {
  std::map<std::string, std::string> out;
  const Json v = store_.get(bubble_keys::kCenters);
  if (!v.is_object()) return out;
  for (const auto& [key, text] : v.items())
    if (text.is_string()) out[key] = text.get<std::string>();
  return out;
}

std::string BubbleSettings::any_display_centre() const {
  const Json v = store_.get(bubble_keys::kCenter);
  return v.is_string() ? v.get<std::string>() : std::string();
}

void BubbleSettings::set_centres(const std::map<std::string, std::string>& centres) {
  // The whole stored object is replaced, so a display left out of the map loses its centre.
  Json doc = Json::object();
  for (const auto& [k, v] : centres) doc[k] = v;
  store_.set(bubble_keys::kCenters, std::move(doc));
}

namespace {
// A stored size that is not a number greater than zero reads as absent; a
// text that is wholly a number counts as that number.
std::optional<double> positive_number(const Json& v) {
  double n = 0;
  if (v.is_number()) {
    n = v.get<double>();
  } else if (v.is_string()) {
    const auto& text = v.get_ref<const std::string&>();
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // "300" passes, but "300px" leaves end short of the text's end and is refused.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  }
  // The texts inf and nan parse as numbers, so they are stopped here.
  if (n > 0 && std::isfinite(n)) return n;
  return std::nullopt;
}
}  // namespace

double BubbleSettings::tray_width() const {
  const auto v = positive_number(store_.get(bubble_keys::kTrayWidth));
  return v ? std::clamp(*v, kTrayMinWidth, kTrayMaxWidth) : kTrayDefaultWidth;
}

double BubbleSettings::tray_max_height() const {
  const auto v = positive_number(store_.get(bubble_keys::kTrayHeight));
  return v ? std::max(*v, kTrayMinMaxHeight) : kTrayDefaultHeight;
}

void BubbleSettings::toggle_list() {
  if (!lists_available()) return;
  store_.set(bubble_keys::kListOpen, !list_open());
}

void BubbleSettings::resize_tray(double width, double height) {
  // Clamping comes first, and since the bounds are whole numbers rounding cannot leave the range:
  // 640.2 gives 600 and 296.5 gives 297.
  if (width > 0) store_.set(bubble_keys::kTrayWidth, round_half_away(std::clamp(width, kTrayMinWidth, kTrayMaxWidth)));
  if (height > 0) store_.set(bubble_keys::kTrayHeight, round_half_away(std::max(height, kTrayMinMaxHeight)));
}

}  // namespace velmar::panels
