#include "support/json_text.hpp"

#include <cstdint>
#include <vector>

namespace velmar {

namespace {
// A packed listing is its text beside a binary value of this subtype: no
// value read from JSON text holds a binary one, so nothing else looks alike.
constexpr std::uint64_t kPackedListing = 0x504C;
}  // namespace

Json packed_listing(std::string text) {
  Json value = Json::array();
  auto& items = value.get_ref<Json::array_t&>();
  items.emplace_back(Json::binary({}, kPackedListing));
  items.emplace_back(std::move(text));
  return value;
}

std::string* packed_listing_of(Json& value) {
  if (!value.is_array() || value.size() != 2 || !value[0].is_binary() || !value[1].is_string()) return nullptr;
  const auto& mark = value[0].get_binary();
  if (!mark.has_subtype() || mark.subtype() != kPackedListing) return nullptr;
  return &value[1].get_ref<std::string&>();
}

}  // namespace velmar
