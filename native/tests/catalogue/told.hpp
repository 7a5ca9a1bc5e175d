#pragma once
// What the page is told of one command: the value, or the error, with which
// of them it is, and a text of it for a failed expectation.
#include <string>

#include "catalogue/command_context.hpp"

namespace velmar::test {

struct Told {
  bool ok;
  Json value;
};

inline Told told_of(const catalogue::Answer& answer) {
  return answer.ok() ? Told{true, answer.value()} : Told{false, answer.error()};
}

inline std::string described(const Told& told) { return (told.ok ? "ok " : "error ") + told.value.dump(); }

}  // namespace velmar::test
