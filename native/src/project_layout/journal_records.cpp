/*
 * Writes folder identities and metadata as JSON and reads them back, stopping at the first fault
 * with a message for the caller. A reader runs exact_keys before it touches a field, and that
 * order matters: the helpers for required fields look keys up with `at`, which throws when the key
 * is absent. The optional helpers test for presence themselves and then hand over to the required
 * ones.
 */
#include "project_layout/journal_records.hpp"

#include "support/strict_json.hpp"

namespace velmar::project_layout {

namespace record {

Result<Ok, std::string> exact_keys(const Json& value, std::initializer_list<Key> keys, const char* what) {
  if (!value.is_object()) return fail(std::string(what) + " is not a JSON object");
  // Unknown keys are looked for before missing ones, so an object with both faults is reported for
  // its unknown key.
  for (const auto& [name, _] : value.items()) {
    bool known = false;
    for (const auto& k : keys) known = known || name == k.name;
    if (!known) return fail("unknown key `" + name + "` in " + what);
  }
  for (const auto& k : keys)
    if (k.required && !value.contains(k.name)) return fail("missing key `" + std::string(k.name) + "` in " + what);
  return Ok{};
}

// The key must already be known to exist; only the value's type is checked here.
Result<std::string, std::string> string_field(const Json& object, const char* key) {
  const Json& v = object.at(key);
  if (!v.is_string()) return fail("`" + std::string(key) + "` is not a string");
  return v.get<std::string>();
}

Result<std::optional<std::string>, std::string> optional_string_field(const Json& object, const char* key) {
  // The presence test has to come first, since `at` throws on an absent key. A value of another
  // type, such as 5, is still a fault and not taken as none.
  if (!object.contains(key) || object.at(key).is_null()) return std::optional<std::string>();
  VELMAR_TRY(std::string v, string_field(object, key));
  return std::optional(std::move(v));
}

// `max` is the largest value the caller's field can hold. As with string_field, the key must be
// present.
Result<std::uint64_t, std::string> unsigned_field(const Json& object, const char* key, std::uint64_t max) {
  auto v = json_unsigned(object.at(key), max);
  if (!v) return fail("`" + std::string(key) + "` is not an unsigned integer of its width");
  return *v;
}

Result<std::optional<std::uint64_t>, std::string> optional_unsigned_field(const Json& object, const char* key) {
  if (!object.contains(key) || object.at(key).is_null()) return std::optional<std::uint64_t>();
  VELMAR_TRY(std::uint64_t v, unsigned_field(object, key, UINT64_MAX));
  return std::optional(v);
}

}  // namespace record

Json to_json(const DirectoryEntryIdentity& identity) {
  // A missing number is written as null and not left out; the reader turns null back into none, so
  // the record survives a round trip unchanged.
  return {{"device", identity.device ? Json(*identity.device) : Json(nullptr)},
          {"inode", identity.inode ? Json(*identity.inode) : Json(nullptr)}};
}

Json to_json(const JournalDirectoryMetadata& m) {
  return {{"path", m.path},
          {"entryToken", m.entry_token},
          {"identity", to_json(m.identity)},
          {"modifiedSeconds", m.modified_seconds},
          {"modifiedNanoseconds", m.modified_nanoseconds}};
}

Result<DirectoryEntryIdentity, std::string> identity_from_json(const Json& value) {
  // Neither key is required, so `{}` reads as an identity without numbers. Such a record parses,
  // but verify_directory_entry_identity does not accept it as proof.
  VELMAR_TRY_VOID(record::exact_keys(value, {{"device", false}, {"inode", false}}, "a directory identity"));
  VELMAR_TRY(auto device, record::optional_unsigned_field(value, "device"));
  VELMAR_TRY(auto inode, record::optional_unsigned_field(value, "inode"));
  return DirectoryEntryIdentity{device, inode};
}

Result<JournalDirectoryMetadata, std::string> directory_metadata_from_json(const Json& value) {
  VELMAR_TRY_VOID(record::exact_keys(value,
                                     {{"path", true},
                                      {"entryToken", true},
                                      {"identity", true},
                                      {"modifiedSeconds", true},
                                      {"modifiedNanoseconds", true}},
                                     "directory metadata"));
  JournalDirectoryMetadata m;
  VELMAR_TRY(m.path, record::string_field(value, "path"));
  VELMAR_TRY(m.entry_token, record::string_field(value, "entryToken"));
  // The key is required, yet its two numbers may be null. A null in place of the whole object is
  // refused, because exact_keys wants an object.
  VELMAR_TRY(m.identity, identity_from_json(value.at("identity")));
  VELMAR_TRY(m.modified_seconds, record::unsigned_field(value, "modifiedSeconds", UINT64_MAX));
  // Read against the 32-bit limit so that the cast below loses nothing: 4294967295 fits,
  // 4294967296 is refused.
  VELMAR_TRY(auto nanos, record::unsigned_field(value, "modifiedNanoseconds", UINT32_MAX));
  m.modified_nanoseconds = static_cast<std::uint32_t>(nanos);
  return m;
}

}  // namespace velmar::project_layout
