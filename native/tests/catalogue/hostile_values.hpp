#pragma once
// Arguments of every JSON shape, for tests that send each declared key of a
// command every value it does not expect.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "catalogue/command_entry.hpp"

namespace velmar::test {

inline std::vector<nlohmann::json> hostile_values() {
  return {nullptr,
          true,
          5,
          -5,
          1.5,
          "text",
          nlohmann::json::array({1, "x"}),
          nlohmann::json{{"kind", 5}},
          18446744073709551615ull,
          1e308};
}

// A value that fits the argument, so that a payload can reach the key under
// test.
inline nlohmann::json fitting_value(const catalogue::ArgEntry& arg) {
  using catalogue::ArgType;
  switch (arg.type) {
    case ArgType::Bool: return true;
    case ArgType::U16: case ArgType::U32: case ArgType::U64: case ArgType::Integer: return 1;
    case ArgType::Uuid: return "00000000-0000-4000-8000-000000000000";
    case ArgType::TextList: return nlohmann::json::array({"x"});
    case ArgType::List: return nlohmann::json::array();
    case ArgType::Record: return nlohmann::json::object();
    case ArgType::Any: return nullptr;
    case ArgType::Enum: return std::string(arg.values.front());
    case ArgType::Text: break;
  }
  return "x";
}

// Whether the value's JSON kind is the one the type asks for; a value of
// another kind must always be refused.
inline bool same_kind(catalogue::ArgType type, const nlohmann::json& v) {
  using catalogue::ArgType;
  switch (type) {
    case ArgType::Text: case ArgType::Enum: case ArgType::Uuid: return v.is_string();
    case ArgType::Bool: return v.is_boolean();
    case ArgType::U16: case ArgType::U32: case ArgType::U64: case ArgType::Integer:
      return v.is_number_integer();
    case ArgType::TextList: case ArgType::List: return v.is_array();
    case ArgType::Record: return v.is_object();
    case ArgType::Any: return true;
  }
  return true;
}

// A payload with fitting values for every declared key and `value` at `key`.
inline nlohmann::json payload_with(const catalogue::CommandEntry& entry, std::string_view key,
                                   const nlohmann::json& value) {
  nlohmann::json payload = nlohmann::json::object();
  for (const auto& arg : entry.args) payload[std::string(arg.key)] = fitting_value(arg);
  payload[std::string(key)] = value;
  return payload;
}

}  // namespace velmar::test
