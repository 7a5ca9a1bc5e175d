/*
 * Reads JSON one value at a time from a text, without building a tree of it. One byte position
 * runs through all the methods: each skips whitespace where a value or mark may start, and on
 * success leaves the position just past what it read. A failure does not rewind it, so a cursor
 * that has failed is only good for its message. A container is read by open, then more before each
 * entry, key before each member's value, and finish once the outermost value is done.
 */
#include "transfer/json_cursor.hpp"

#include <vector>

#include "support/json.hpp"
#include "support/utf8.hpp"

namespace velmar::transfer {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

Result<JsonCursor, std::string> JsonCursor::open_text(std::string_view text) {
  // Not even a byte-order mark: ours never write one.
  if (!is_valid_utf8(text)) return fail(std::string("the text is not UTF-8"));
  return JsonCursor(text);
}

// Positions count bytes from 1, not characters: in "[1 2]" the missing comma is reported at byte
// 4, where the 2 stands.
std::string JsonCursor::fault(std::string_view what) const {
  return "syntax error at byte " + std::to_string(pos_ + 1) + ": " + std::string(what);
}

// Moves past whitespace but not past the character it returns, so calling it twice is harmless.
char JsonCursor::peek() {
  while (pos_ < text_.size() && is_space(text_[pos_])) ++pos_;
  return pos_ < text_.size() ? text_[pos_] : '\0';
}

Result<Ok, std::string> JsonCursor::finish() {
  // A NUL byte in the text peeks like the end, so the position has to tell the two apart.
  if (peek() != '\0' || pos_ < text_.size()) return fail(fault("unexpected text after the value"));
  return Ok{};
}

// Skips no whitespace, so callers peek first. What follows the word is not looked at: in "nullx"
// the x is left for the next more or finish to refuse.
Result<Ok, std::string> JsonCursor::literal(std::string_view word) {
  if (text_.substr(pos_, word.size()) != word) return fail(fault("invalid literal"));
  pos_ += word.size();
  return Ok{};
}

Result<Ok, std::string> JsonCursor::null() {
  peek();
  return literal("null");
}

Result<unsigned, std::string> JsonCursor::hex4() {
  unsigned v = 0;
  // The position moves only past accepted digits, so a fault points at the bad one. "00e9" gives
  // 14 * 16 + 9 = 233.
  for (int i = 0; i < 4; ++i, ++pos_) {
    if (pos_ >= text_.size()) return fail(fault("unfinished escape"));
    const char c = text_[pos_];
    v <<= 4;
    if (is_digit(c)) v |= static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f') v |= static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') v |= static_cast<unsigned>(c - 'A' + 10);
    else return fail(fault("invalid \\u escape"));
  }
  return v;
}

Result<std::string, std::string> JsonCursor::string() {
  if (peek() != '"') return fail(fault("expected a string"));
  ++pos_;
  std::string out;
  for (;;) {
    // Plain runs are copied whole. The unsigned comparison matters: where char is signed, the
    // bytes of a multi-byte character would be negative and pass for control characters.
    const std::size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] != '"' && text_[pos_] != '\\' &&
           static_cast<unsigned char>(text_[pos_]) >= 0x20)
      ++pos_;
    out.append(text_.substr(start, pos_ - start));
    if (pos_ >= text_.size()) return fail(fault("unfinished string"));
    const char c = text_[pos_++];
    if (c == '"') return out;
    if (c != '\\') return fail(fault("control character in a string"));
    if (pos_ >= text_.size()) return fail(fault("unfinished escape"));
    switch (text_[pos_++]) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '/': out += '/'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        VELMAR_TRY(unsigned cp, hex4());
        if (cp >= 0xDC00 && cp <= 0xDFFF) return fail(fault("lone low surrogate"));
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          if (text_.substr(pos_, 2) != "\\u") return fail(fault("lone high surrogate"));
          pos_ += 2;
          VELMAR_TRY(unsigned low, hex4());
          if (low < 0xDC00 || low > 0xDFFF) return fail(fault("invalid surrogate pair"));
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        append_utf8(out, cp);
        break;
      }
      default: return fail(fault("invalid escape"));
    }
  }
}

// Checks the grammar and keeps the number as written; converting it, and any range check, is left
// to the caller.
Result<JsonCursor::Number, std::string> JsonCursor::number() {
  peek();
  const std::size_t start = pos_;
  Number n;
  if (pos_ < text_.size() && text_[pos_] == '-') {
    n.negative = true;
    ++pos_;
  }
  if (pos_ >= text_.size() || !is_digit(text_[pos_])) return fail(fault("invalid number"));
  // A leading zero stands alone: "012" reads as 0 and leaves "12" to be refused by the next more
  // or finish.
  if (text_[pos_] == '0') ++pos_;
  else
    while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
  if (pos_ < text_.size() && text_[pos_] == '.') {
    // The spelling decides, not the value: 1.0 and 1e2 are not integral.
    n.integral = false;
    ++pos_;
    if (pos_ >= text_.size() || !is_digit(text_[pos_])) return fail(fault("invalid number"));
    while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
  }
  if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    n.integral = false;
    ++pos_;
    if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
    if (pos_ >= text_.size() || !is_digit(text_[pos_])) return fail(fault("invalid number"));
    while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
  }
  n.token = text_.substr(start, pos_ - start);
  return n;
}

// A bracket or the end of the text falls through to number and fails there.
Result<Ok, std::string> JsonCursor::scalar() {
  switch (peek()) {
    case '"': {
      VELMAR_TRY(std::string ignored, string());
      (void)ignored;
      return Ok{};
    }
    case 'n': return literal("null");
    case 't': return literal("true");
    case 'f': return literal("false");
    default: {
      VELMAR_TRY(Number ignored, number());
      (void)ignored;
      return Ok{};
    }
  }
}

Result<Ok, std::string> JsonCursor::open(char bracket) {
  if (peek() != bracket) return fail(fault(std::string("expected '") + bracket + "'"));
  ++pos_;
  return Ok{};
}

// The comma is consumed here, so in "[1,]" the second call answers true and the read of the next
// value fails on the bracket.
Result<bool, std::string> JsonCursor::more(char close, bool first) {
  const char c = peek();
  if (c == close) {
    ++pos_;
    return false;
  }
  if (first) return true;
  if (c != ',') return fail(fault(std::string("expected ',' or '") + close + "'"));
  ++pos_;
  return true;
}

Result<std::string, std::string> JsonCursor::key() {
  VELMAR_TRY(std::string name, string());
  if (peek() != ':') return fail(fault("expected ':'"));
  ++pos_;
  return name;
}

// The open containers are kept in vectors rather than by recursion, so deep nesting cannot exhaust
// the call stack.
Result<Ok, std::string> JsonCursor::skip() {
  std::vector<char> closers;  // of the containers still open
  std::vector<bool> firsts;
  for (;;) {
    const char c = peek();
    if (c == '{' || c == '[') {
      ++pos_;
      closers.push_back(c == '{' ? '}' : ']');
      firsts.push_back(true);
    } else {
      VELMAR_TRY_VOID(scalar());
    }
    // Close what ends here; stop at the next member or element to read.
    for (;;) {
      if (closers.empty()) return Ok{};
      VELMAR_TRY(bool another, more(closers.back(), firsts.back()));
      // Cleared before a nested value is read, so that once it closes, this container demands a
      // comma before its next entry.
      firsts.back() = false;
      if (!another) {
        closers.pop_back();
        firsts.pop_back();
        continue;
      }
      if (closers.back() == '}') {
        VELMAR_TRY(std::string ignored, key());
        (void)ignored;
      }
      break;
    }
  }
}

// Describes the next value for a message and consumes it, so a malformed one yields its syntax
// error instead. -3 gives "integer `-3`".
Result<std::string, std::string> JsonCursor::unexpected() {
  switch (peek()) {
    case 'n': VELMAR_TRY_VOID(literal("null")); return std::string("null");
    case 't': VELMAR_TRY_VOID(literal("true")); return std::string("boolean `true`");
    case 'f': VELMAR_TRY_VOID(literal("false")); return std::string("boolean `false`");
    case '"': {
      VELMAR_TRY(std::string text, string());
      return "string " + Json(text).dump();
    }
    case '[': VELMAR_TRY_VOID(skip()); return std::string("a sequence");
    case '{': VELMAR_TRY_VOID(skip()); return std::string("a map");
    default: {
      VELMAR_TRY(Number n, number());
      return (n.integral ? "integer `" : "floating point `") + std::string(n.token) + "`";
    }
  }
}

}  // namespace velmar::transfer
