#pragma once
// The JSON text of a value that may hold outside text (the environment,
// file names, process output, desktop replies). Writing never fails: text
// that is not UTF-8 is written with U+FFFD in place of its bad bytes, where
// nlohmann's plain dump() throws. Records that must keep their bytes exact
// (journals, grants) use dump() and refuse such text instead.
#include <nlohmann/json.hpp>
#include <string>

namespace velmar {

std::string lossy_dump(const nlohmann::ordered_json& value, int indent = -1);
std::string lossy_dump(const nlohmann::json& value, int indent = -1);

// Appends the compact lossy text of `value` to `out` while `out` stays
// shorter than `limit` bytes. A text that would reach it is cut off as it
// is written, never built whole: the answer is false and `out` holds a
// truncated text below the limit, for the caller to discard.
bool append_lossy_dump_below(std::string& out, const nlohmann::json& value, std::size_t limit);

}  // namespace velmar
