#pragma once
// The exact-keys rule of the account replies: an object with these keys and
// no other (the strict reader has already refused repeated keys).
#include <initializer_list>
#include <string>
#include <string_view>

#include "support/json.hpp"

namespace velmar::cloud {

inline bool has_exactly(const Json& value, std::initializer_list<std::string_view> keys) {
  if (!value.is_object() || value.size() != keys.size()) return false;
  for (std::string_view key : keys) {
    if (!value.contains(std::string(key))) return false;
  }
  return true;
}

}  // namespace velmar::cloud
