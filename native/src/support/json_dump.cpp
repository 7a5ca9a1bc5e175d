/*
 * Writes JSON values as text with malformed UTF-8 replaced, either whole or, through an output
 * adapter that throws when full, up to a byte limit.
 */
#include "support/json_dump.hpp"

namespace velmar {

std::string lossy_dump(const nlohmann::ordered_json& value, int indent) {
  return value.dump(indent, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string lossy_dump(const nlohmann::json& value, int indent) {
  return value.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace {

struct LimitReached {};

// The serializer's output, refusing to grow `out` to `limit` bytes. The
// serializer has no way to stop early but an exception.
class OutputBelow final : public nlohmann::detail::output_adapter_protocol<char> {
 public:
  OutputBelow(std::string& out, std::size_t limit) : out_(out), limit_(limit) {}
  void write_character(char c) override { write_characters(&c, 1); }
  void write_characters(const char* s, std::size_t n) override {
    // Throws before appending, so `out` stays shorter than `limit` and the subtraction cannot
    // wrap. With a limit of 10 and 7 bytes held, 2 more fit and 3 are refused.
    if (n >= limit_ - out_.size()) throw LimitReached{};
    out_.append(s, n);
  }

 private:
  std::string& out_;
  std::size_t limit_;
};

}  // namespace

bool append_lossy_dump_below(std::string& out, const nlohmann::json& value, std::size_t limit) {
  // Establishes what the adapter relies on: its subtraction would wrap if `out` began longer than
  // `limit`.
  if (out.size() >= limit) return false;
  nlohmann::detail::serializer<nlohmann::json> serializer(std::make_shared<OutputBelow>(out, limit), ' ',
                                                          nlohmann::json::error_handler_t::replace);
  try {
    serializer.dump(value, false, false, 0);
  } catch (const LimitReached&) {
    return false;
  }
  return true;
}

}  // namespace velmar
