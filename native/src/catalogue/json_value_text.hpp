#pragma once
// How decoding messages name a JSON value they did not expect: "null",
// "boolean `true`", "integer `5`", "floating point `1.5`", "string \"x\"",
// "sequence" or "map".
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace velmar::catalogue {

std::string json_value_text(const nlohmann::json& value);
std::string json_value_text(const nlohmann::ordered_json& value);
// "invalid type: {value}, expected {expected}".
std::string invalid_type_text(const nlohmann::json& value, std::string_view expected);
std::string invalid_type_text(const nlohmann::ordered_json& value, std::string_view expected);

}  // namespace velmar::catalogue
