#pragma once
// JSON written to the page keeps the key order its producer chose, as the
// records and event payloads fix it; JSON read from the page is the plain
// (sorted) DOM.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace velmar {

using Json = nlohmann::ordered_json;

// The same value in the other DOM, copied item by item rather than written
// out and parsed again. Into the plain DOM the keys come out sorted.
template <class To, class From>
To convert_json(const From& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::object: {
      To out = To::object();
      for (const auto& [key, item] : value.items()) out[key] = convert_json<To>(item);
      return out;
    }
    case nlohmann::json::value_t::array: {
      To out = To::array();
      for (const auto& item : value) out.push_back(convert_json<To>(item));
      return out;
    }
    case nlohmann::json::value_t::string: return value.template get_ref<const std::string&>();
    case nlohmann::json::value_t::boolean: return value.template get<bool>();
    case nlohmann::json::value_t::number_integer: return value.template get<std::int64_t>();
    case nlohmann::json::value_t::number_unsigned: return value.template get<std::uint64_t>();
    case nlohmann::json::value_t::number_float: return value.template get<double>();
    default: return nullptr;
  }
}

}  // namespace velmar
