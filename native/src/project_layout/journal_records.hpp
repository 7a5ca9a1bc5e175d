#pragma once
// The folder records the layout journals share: a folder's identity (device
// and inode) and its captured metadata, with their strict JSON forms.
#include <cstdint>
#include <optional>
#include <string>

#include "support/json.hpp"
#include "support/result.hpp"

namespace velmar::project_layout {

struct DirectoryEntryIdentity {
  std::optional<std::uint64_t> device;
  std::optional<std::uint64_t> inode;
  bool operator==(const DirectoryEntryIdentity&) const = default;
};

struct JournalDirectoryMetadata {
  std::string path;  // display form
  std::string entry_token;
  DirectoryEntryIdentity identity;
  std::uint64_t modified_seconds = 0;
  std::uint32_t modified_nanoseconds = 0;
  bool operator==(const JournalDirectoryMetadata&) const = default;
};

Json to_json(const DirectoryEntryIdentity& identity);
Json to_json(const JournalDirectoryMetadata& metadata);
// Exactly the record's keys; the fault names the key concerned.
Result<DirectoryEntryIdentity, std::string> identity_from_json(const Json& value);
Result<JournalDirectoryMetadata, std::string> directory_metadata_from_json(const Json& value);

// Helpers for strict record readers.
namespace record {
struct Key {
  const char* name;
  bool required;
};
// An object whose keys are all listed and hold every required one.
Result<Ok, std::string> exact_keys(const Json& value, std::initializer_list<Key> keys, const char* what);
Result<std::string, std::string> string_field(const Json& object, const char* key);
// Absent or null → none.
Result<std::optional<std::string>, std::string> optional_string_field(const Json& object, const char* key);
Result<std::uint64_t, std::string> unsigned_field(const Json& object, const char* key, std::uint64_t max);
Result<std::optional<std::uint64_t>, std::string> optional_unsigned_field(const Json& object, const char* key);
}  // namespace record

}  // namespace velmar::project_layout
