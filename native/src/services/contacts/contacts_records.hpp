#pragma once
// A contact as the page sees it, and a contact to create. Both travel as
// JSON objects with the keys in the order below.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/json.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::services {

struct ContactSummary {
  std::string id;
  std::string name;
  std::string organization;
  std::string email;
  std::string phone;
};

struct NewContact {
  std::string given_name;
  std::string family_name;
  std::string organization;
  std::string email;
  std::string phone;
};

inline constexpr std::size_t kMaxContactQuery = 256;
inline constexpr std::size_t kMaxContactField = 512;
inline constexpr int kContactSearchLimit = 50;

Result<std::vector<ContactSummary>, std::string> parse_contact_list(std::string_view text);
Result<ContactSummary, std::string> parse_contact(std::string_view text);
Json to_json(const ContactSummary& contact);

// The `contact` argument: all five keys, each a string; the reader's
// message otherwise.
Result<NewContact, std::string> new_contact_from(const nlohmann::json& value);
// The compact fields object for the bridge (untrimmed: the bridge trims).
std::string fields_json(const NewContact& contact);

// Each field at most 512 bytes without NUL, and a name or a company.
Result<Ok, NativeError> validate_new_contact(const NewContact& contact);

}  // namespace velmar::services
