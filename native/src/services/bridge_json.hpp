#pragma once
// Reading the service bridge's JSON answers into records: a key given twice
// in one object refuses the whole text, a required key must be there with
// its type, unknown keys are ignored.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace velmar::services {

// The parsed document, or the reader's description of what is wrong.
Result<nlohmann::json, std::string> parse_bridge_json(std::string_view text);

// A string member; a missing key is an error when `required`, and a null
// optional member reads as absent.
Result<std::optional<std::string>, std::string> text_member(const nlohmann::json& object, const char* key,
                                                            bool required);
Result<bool, std::string> bool_member(const nlohmann::json& object, const char* key);

}  // namespace velmar::services
