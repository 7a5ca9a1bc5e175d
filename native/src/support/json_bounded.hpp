#pragma once
// Outside JSON (the page's bodies, the automation socket and stdio, agent
// output, files read back, archives from anyone) is refused past a nesting
// depth before it is parsed. Parsing itself keeps its own stack, but copying,
// comparing and printing a parsed value recurse once per level: one request
// nested 50,000 arrays deep overflows the stack of the thread that handles it.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace velmar {

// Deeper than anything this system writes or reads by design.
inline constexpr std::size_t kMaxJsonDepth = 128;

// The byte offset of the first array or object opened past `max_depth`
// levels, or none. Strings are skipped, so brackets inside them do not count;
// malformed text is left to the parser.
std::size_t json_depth_exceeded_at(std::string_view text, std::size_t max_depth = kMaxJsonDepth);
inline constexpr std::size_t kJsonDepthWithin = static_cast<std::size_t>(-1);

// nlohmann's parse, refusing text nested too deeply: a discarded value, or
// the parser's own parse_error when exceptions are allowed.
template <class J = nlohmann::json, class Callback = std::nullptr_t>
J parse_bounded(std::string_view text, Callback callback = nullptr, bool allow_exceptions = false) {
  if (const std::size_t at = json_depth_exceeded_at(text); at != kJsonDepthWithin) {
    if (allow_exceptions)
      throw nlohmann::json::parse_error::create(
          101, at + 1, "JSON nested more than " + std::to_string(kMaxJsonDepth) + " levels deep", nullptr);
    return J(nlohmann::json::value_t::discarded);
  }
  return J::parse(text.begin(), text.end(), std::move(callback), allow_exceptions);
}

}  // namespace velmar
