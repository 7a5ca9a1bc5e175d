#include "cloud_account/identity_request.hpp"

#include "cloud_account/strict_reply.hpp"

namespace velmar::cloud::auth_identity {

Result<IdentityRequest, std::string> IdentityRequest::parse(const Json& request) {
  if (!request.is_object() || !request.contains("operation") || !request["operation"].is_string())
    return fail(std::string("\"operation\" must be a string"));
  const std::string& name = request["operation"].get_ref<const std::string&>();
  IdentityRequest out;
  const char* field = nullptr;
  if (name == "list") {
    out.operation = Operation::List;
  } else if (name == "link") {
    out.operation = Operation::Link;
  } else if (name == "status") {
    out.operation = Operation::Status;
  } else if (name == "unlink") {
    out.operation = Operation::Unlink;
    field = "identityId";
  } else if (name == "cancel") {
    out.operation = Operation::Cancel;
    field = "attemptId";
  } else {
    return fail("unknown operation \"" + name + "\"");
  }
  const bool keys = field ? has_exactly(request, {"operation", field}) : has_exactly(request, {"operation"});
  if (!keys) return fail("the operation \"" + name + "\" takes " + (field ? "\"" + std::string(field) + "\"" : "nothing") + " besides \"operation\"");
  if (field) {
    const Json& value = request[field];
    if (!value.is_string()) return fail("\"" + std::string(field) + "\" must be a string");
    (out.operation == Operation::Unlink ? out.identity_id : out.attempt_id) = value.get<std::string>();
  }
  return out;
}

}  // namespace velmar::cloud::auth_identity
