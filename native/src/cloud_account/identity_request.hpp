#pragma once
// The identity command's argument: an object tagged by "operation", each
// operation refusing every key it does not name.
#include <optional>
#include <string>

#include "support/json.hpp"
#include "support/result.hpp"

namespace velmar::cloud::auth_identity {

struct IdentityRequest {
  enum class Operation { List, Link, Unlink, Status, Cancel };
  Operation operation = Operation::List;
  std::string identity_id;  // unlink
  std::string attempt_id;   // cancel

  // Why the argument does not parse, worded for the command layer's error.
  static Result<IdentityRequest, std::string> parse(const Json& request);
};

}  // namespace velmar::cloud::auth_identity
