/*
 * Converts contacts between JSON and the two structs, and checks a new contact before it goes to
 * the bridge. Parsing stops at the first fault and passes its message up, so a caller gets either
 * a complete value or an error. Readers and writers spell the keys separately, so a renamed key
 * must be changed in each function that names it.
 */
#include "services/contacts/contacts_records.hpp"

#include "services/bridge_json.hpp"
#include "support/white_space.hpp"

namespace velmar::services {
namespace {

Result<ContactSummary, std::string> summary_of(const nlohmann::json& item) {
  if (!item.is_object()) return fail(std::string("invalid type: expected struct ContactSummary"));
  ContactSummary c;
  // The two arrays run in parallel: the value under keys[i] goes to fields[i]. Both must keep the
  // same order and the length the loop counts to.
  std::string* fields[] = {&c.id, &c.name, &c.organization, &c.email, &c.phone};
  const char* keys[] = {"id", "name", "organization", "email", "phone"};
  for (std::size_t i = 0; i < 5; ++i) {
    VELMAR_TRY(auto value, text_member(item, keys[i], true));
    *fields[i] = std::move(*value);
  }
  return c;
}

}  // namespace

Result<std::vector<ContactSummary>, std::string> parse_contact_list(std::string_view text) {
  VELMAR_TRY(auto doc, parse_bridge_json(text));
  if (!doc.is_array()) return fail(std::string("invalid type: expected a sequence"));
  std::vector<ContactSummary> out;
  for (const auto& item : doc) {
    // One bad item fails the whole list: if the second of three is not an object, none is
    // returned. An empty array gives an empty list.
    VELMAR_TRY(auto contact, summary_of(item));
    out.push_back(std::move(contact));
  }
  return out;
}

Result<ContactSummary, std::string> parse_contact(std::string_view text) {
  VELMAR_TRY(auto doc, parse_bridge_json(text));
  return summary_of(doc);
}

Json to_json(const ContactSummary& c) {
  Json j = Json::object();
  j["id"] = c.id;
  j["name"] = c.name;
  j["organization"] = c.organization;
  j["email"] = c.email;
  j["phone"] = c.phone;
  return j;
}

Result<NewContact, std::string> new_contact_from(const nlohmann::json& value) {
  if (!value.is_object()) return fail(std::string("invalid type: expected struct NewContact"));
  NewContact c;
  std::string* fields[] = {&c.given_name, &c.family_name, &c.organization, &c.email, &c.phone};
  const char* keys[] = {"givenName", "familyName", "organization", "email", "phone"};
  for (std::size_t i = 0; i < 5; ++i) {
    VELMAR_TRY(auto field, text_member(value, keys[i], true));
    *fields[i] = std::move(*field);
  }
  return c;
}

std::string fields_json(const NewContact& c) {
  Json j = Json::object();
  j["givenName"] = c.given_name;
  j["familyName"] = c.family_name;
  j["organization"] = c.organization;
  j["email"] = c.email;
  j["phone"] = c.phone;
  return j.dump();
}

Result<Ok, NativeError> validate_new_contact(const NewContact& c) {
  // These limits come before the name rule, so an overlong email is reported even when all names
  // are blank.
  for (const std::string* field : {&c.given_name, &c.family_name, &c.organization, &c.email, &c.phone})
    if (field->size() > kMaxContactField || field->find('\0') != std::string::npos)
      return fail(NativeError::invalid("Contact field is too long"));
  // Trimming serves this test only; the contact keeps its spaces. A given name of two spaces
  // counts as empty, and an email or phone alone is not enough.
  if (trim_white_space(c.given_name).empty() && trim_white_space(c.family_name).empty() &&
      trim_white_space(c.organization).empty())
    return fail(NativeError::invalid("A contact needs a name or a company"));
  return Ok{};
}

}  // namespace velmar::services
