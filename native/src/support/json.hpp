#pragma once
// JSON written to the page keeps the key order its producer chose, as the
// records and event payloads fix it; JSON read from the page is the plain
// (sorted) DOM.
#include <nlohmann/json.hpp>

namespace velmar {

using Json = nlohmann::ordered_json;

}  // namespace velmar
