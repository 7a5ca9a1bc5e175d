#pragma once
// A reader that walks JSON text in one pass, so records are decoded straight
// from the bytes without building a tree first. It checks the grammar as it
// goes; values nobody asked for are skipped without recursion, so nesting
// depth costs no stack.
#include <cstdint>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace velmar::transfer {

class JsonCursor {
 public:
  // The text must be UTF-8 (checked by `open_text`).
  static Result<JsonCursor, std::string> open_text(std::string_view text);

  // The next value's first character after white space; '\0' at the end.
  char peek();
  // Nothing but white space is left.
  Result<Ok, std::string> finish();

  Result<std::string, std::string> string();
  Result<Ok, std::string> null();
  // A number token as written, and whether it is plain digits (no sign,
  // fraction or exponent).
  struct Number {
    std::string_view token;
    bool negative = false;
    bool integral = true;
  };
  Result<Number, std::string> number();
  // One whole value of any kind.
  Result<Ok, std::string> skip();
  // Describes the next value for a type error and consumes it ("null",
  // "a map", "string \"x\"", ...).
  Result<std::string, std::string> unexpected();

  // Containers: `open` takes '{' or '['; `more` takes the separator or the
  // closing bracket and says whether another member or element follows; in
  // an object `key` then reads the member's name and its colon.
  Result<Ok, std::string> open(char bracket);
  Result<bool, std::string> more(char close, bool first);
  Result<std::string, std::string> key();

 private:
  explicit JsonCursor(std::string_view text) : text_(text) {}
  std::string fault(std::string_view what) const;
  Result<Ok, std::string> literal(std::string_view word);
  Result<Ok, std::string> scalar();
  Result<unsigned, std::string> hex4();

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace velmar::transfer
