#include "catalogue/secret_strings.hpp"

#include <string.h>

#include <optional>
#include <string_view>

#include "support/utf8.hpp"

namespace velmar::catalogue {

TakenString::~TakenString() { ::explicit_bzero(value.data(), value.capacity()); }

namespace {

class Scanner {
 public:
  explicit Scanner(std::span<char> text) : text_(text) {}

  std::size_t at() const { return at_; }
  bool done() const { return at_ >= text_.size(); }
  char peek() const { return done() ? '\0' : text_[at_]; }
  void skip_space() {
    while (!done() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++at_;
  }
  bool take(char c) {
    if (peek() != c || done()) return false;
    ++at_;
    return true;
  }

  // A key without escapes, past its closing quote.
  std::optional<std::string> plain_key() {
    if (!take('"')) return std::nullopt;
    const std::size_t start = at_;
    while (!done() && peek() != '"') {
      if (peek() == '\\' || static_cast<unsigned char>(peek()) < 0x20) return std::nullopt;
      ++at_;
    }
    if (!take('"')) return std::nullopt;
    std::string key(text_.data() + start, at_ - start - 1);
    if (!is_valid_utf8(key)) return std::nullopt;
    return key;
  }

  // A string value decoded as JSON reads it (RFC 8259), into storage sized
  // once so that no copy is left behind by its growing.
  std::optional<std::string> string_value() {
    if (!take('"')) return std::nullopt;
    const std::size_t end = closing_quote();
    if (end == std::string_view::npos) return std::nullopt;
    std::string out;
    out.reserve(end - at_);
    const auto failed = [&]() -> std::optional<std::string> {
      ::explicit_bzero(out.data(), out.capacity());
      return std::nullopt;
    };
    while (at_ < end) {
      const char c = text_[at_++];
      if (static_cast<unsigned char>(c) < 0x20) return failed();
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      const char e = text_[at_++];
      switch (e) {
        case '"': case '\\': case '/': out.push_back(e); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          auto unit = hex4(end);
          if (!unit || (*unit >= 0xDC00 && *unit <= 0xDFFF)) return failed();
          std::uint32_t code = *unit;
          if (code >= 0xD800 && code <= 0xDBFF) {
            if (at_ + 1 >= end || text_[at_] != '\\' || text_[at_ + 1] != 'u') return failed();
            at_ += 2;
            auto low = hex4(end);
            if (!low || *low < 0xDC00 || *low > 0xDFFF) return failed();
            code = 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00);
          }
          append_utf8(out, code);
          break;
        }
        default:
          return failed();
      }
    }
    ++at_;  // the closing quote
    if (!is_valid_utf8(out)) return failed();
    return out;
  }

  // Past a value that is not taken: a nested record or list (its strings
  // skipped whole), or a number, true, false or null.
  bool skip_value() {
    int depth = 0;
    while (!done()) {
      const char c = peek();
      if (c == '"') {
        ++at_;
        const std::size_t end = closing_quote();
        if (end == std::string_view::npos) return false;
        at_ = end + 1;
        continue;
      }
      if (depth == 0 && (c == ',' || c == '}')) return true;
      if (c == '{' || c == '[') ++depth;
      if (c == '}' || c == ']') {
        if (--depth < 0) return false;
      }
      ++at_;
    }
    return false;
  }

 private:
  // The position of the quote that closes the string whose text starts here.
  std::size_t closing_quote() const {
    for (std::size_t i = at_; i < text_.size(); ++i) {
      if (text_[i] == '\\') {
        ++i;
        continue;
      }
      if (text_[i] == '"') return i;
    }
    return std::string_view::npos;
  }

  std::optional<std::uint32_t> hex4(std::size_t end) {
    if (end - at_ < 4) return std::nullopt;
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const char h = text_[at_++];
      value <<= 4;
      if (h >= '0' && h <= '9') value |= static_cast<std::uint32_t>(h - '0');
      else if (h >= 'a' && h <= 'f') value |= static_cast<std::uint32_t>(h - 'a' + 10);
      else if (h >= 'A' && h <= 'F') value |= static_cast<std::uint32_t>(h - 'A' + 10);
      else return std::nullopt;
    }
    return value;
  }

  std::span<char> text_;
  std::size_t at_ = 0;
};

}  // namespace

std::vector<TakenString> take_top_level_strings(std::span<char> text) {
  std::vector<TakenString> taken;
  // Where each taken value stood, quotes included: blanked once all are read.
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  Scanner s(text);
  s.skip_space();
  if (!s.take('{')) return taken;
  for (;;) {
    s.skip_space();
    if (s.peek() == '}') break;
    auto key = s.plain_key();
    if (!key) break;
    s.skip_space();
    if (!s.take(':')) break;
    s.skip_space();
    if (s.peek() == '"') {
      const std::size_t start = s.at();
      auto value = s.string_value();
      if (!value) break;
      taken.emplace_back(std::move(*key), std::move(*value));
      spans.emplace_back(start, s.at());
    } else if (!s.skip_value()) {
      break;
    }
    s.skip_space();
    if (!s.take(',')) break;
  }
  // An empty string in place of each, the rest white space: the same object
  // to the parser, with nothing of the value left in the text.
  for (const auto& [start, end] : spans) {
    ::memset(text.data() + start, ' ', end - start);
    text[start] = '"';
    text[start + 1] = '"';
  }
  return taken;
}

void put_back(nlohmann::json& object, std::vector<TakenString>& taken) {
  if (!object.is_object()) return;
  for (TakenString& t : taken) {
    auto slot = object.find(t.key);
    if (slot != object.end()) *slot = std::move(t.value);
  }
}

}  // namespace velmar::catalogue
