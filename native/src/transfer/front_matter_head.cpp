#include "transfer/front_matter_head.hpp"

namespace velmar::transfer {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The length of the line end at `at` ("\n" or "\r\n"), or 0.
std::size_t line_end_at(std::string_view text, std::size_t at) {
  if (text.substr(at, 1) == "\n") return 1;
  if (text.substr(at, 2) == "\r\n") return 2;
  return 0;
}

// Whether a `---` line starting at `at` ends there: at a line end or at the end of the text.
std::optional<std::size_t> fence_end(std::string_view text, std::size_t at) {
  if (text.substr(at, 3) != "---") return std::nullopt;
  const std::size_t after = at + 3;
  if (after == text.size()) return after;
  if (const std::size_t end = line_end_at(text, after)) return after + end;
  return std::nullopt;
}

}  // namespace

std::optional<std::string_view> front_matter_head(std::string_view text) {
  std::size_t start = text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
  if (text.substr(start, 3) != "---") return std::nullopt;
  const std::size_t opening = line_end_at(text, start + 3);
  if (opening == 0) return std::nullopt;
  start += 3 + opening;
  if (auto empty = fence_end(text, start)) return text.substr(0, *empty);
  for (std::size_t at = text.find('\n', start); at != std::string_view::npos; at = text.find('\n', at + 1))
    if (auto end = fence_end(text, at + 1)) return text.substr(0, *end);
  return text;
}

}  // namespace velmar::transfer
