#pragma once
// The desktop's check that the person at the keyboard owns the account. It
// blocks until they answer, so it is only ever called on the blocking pool.
#include <string_view>

namespace velmar::locked {

enum class OwnerVerdict { Approved, Refused, Unavailable };

class OwnerCheck {
 public:
  virtual ~OwnerCheck() = default;
  // `reason` is shown in the prompt; empty means the default reason.
  virtual OwnerVerdict evaluate(std::string_view reason) = 0;
};

}  // namespace velmar::locked
