// native-grants.json: its exact bytes, its strict reader and its durable
// writer.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "fs/grant_file.hpp"
#include "fs/grant_registry.hpp"
#include "fs/write_kit.hpp"
#include "support/json_bounded.hpp"

namespace velmar::grants {

namespace fs = std::filesystem;

namespace {

// Reads one record strictly. Presence and type of the four fields are checked first, in the order
// role, path, kind, grantedAt, and only then the words of role and kind, so the first failure in
// that order is the one reported. A second record without a path answers "grants[1]: missing field
// `path`". The path and the time may be any string here; load() checks the path later. Other
// members are ignored.
Result<GrantRecord, std::string> read_record(const Json& value, std::size_t index) {
  std::string where = "grants[" + std::to_string(index) + "]";
  if (!value.is_object()) return fail(where + ": expected an object");
  auto text = [&](const char* key) -> Result<std::string, std::string> {
    auto it = value.find(key);
    if (it == value.end()) return fail(where + ": missing field `" + key + "`");
    if (!it->is_string()) return fail(where + "." + key + ": expected a string");
    return it->get<std::string>();
  };
  VELMAR_TRY(std::string role_word, text("role"));
  VELMAR_TRY(std::string path, text("path"));
  VELMAR_TRY(std::string kind_word, text("kind"));
  VELMAR_TRY(std::string granted_at, text("grantedAt"));
  auto role = grant_role_from_word(role_word);
  if (!role) return fail(where + ".role: unknown variant `" + role_word + "`");
  GrantKind kind;
  if (kind_word == "file") kind = GrantKind::File;
  else if (kind_word == "directory") kind = GrantKind::Directory;
  else return fail(where + ".kind: unknown variant `" + kind_word + "`");
  return GrantRecord{*role, std::move(path), kind, std::move(granted_at)};
}
}  // namespace

// Indented by two spaces. dump throws on a string that is not valid UTF-8, which persist_grants
// turns into an error.
std::string serialize_grants(const std::vector<GrantRecord>& grants) {
  Json list = Json::array();
  for (const auto& g : grants) list.push_back(to_json(g));
  Json top{{"schemaVersion", 1}, {"grants", std::move(list)}};
  return top.dump(2);
}

// All or nothing: either every record is returned with no reason, or none with the reason. The
// checks run from syntax to schema version to repeated members to the records, so a file of
// another version is reported as such and not as a broken version 1.
GrantFileContent parse_grant_file(std::string_view bytes) {
  // Repeated members of a record, or of the top object, make the file
  // invalid; the DOM keeps only one of them, so they are counted while
  // parsing. Members the reader ignores may hold anything and may repeat.
  struct Open {
    bool object;
    std::string key;       // the member it is the value of, if any
    std::string last_key;  // objects: the member being read
    // Names met so far in this object. In a record every name counts, in the top object only the
    // two that are read.
    std::set<std::string> seen;
  };
  std::vector<Open> open;
  bool repeated = false;
  std::string repeated_key;
  auto in_record = [&] {
    // The stack must be exactly the top object, the array under its "grants" and one object in it.
    // An object nested inside a record makes the depth 4, so its members may repeat.
    return open.size() == 3 && open[0].object && !open[1].object && open[1].key == "grants" && open[2].object;
  };
  auto read_member = [&](const std::string& key) {
    if (in_record()) return true;
    return open.size() == 1 && open[0].object && (key == "schemaVersion" || key == "grants");
  };
  auto watch = [&](int, Json::parse_event_t event, Json& parsed) {
    using E = Json::parse_event_t;
    if (event == E::object_start || event == E::array_start) {
      // A value directly in an object takes the member name read just before it; an element of an
      // array, and the top value, take an empty one.
      std::string key = !open.empty() && open.back().object ? open.back().last_key : std::string();
      open.push_back(Open{event == E::object_start, std::move(key), {}, {}});
    } else if ((event == E::object_end || event == E::array_end) && !open.empty()) {
      open.pop_back();
    } else if (event == E::key && !open.empty()) {
      open.back().last_key = parsed.get<std::string>();
      // insert answers false for a name already seen. Only the first repeat is kept, for the
      // message.
      if (read_member(open.back().last_key) && !open.back().seen.insert(open.back().last_key).second && !repeated) {
        repeated = true;
        repeated_key = open.back().last_key;
      }
    }
    return true;
  };
  Json doc;
  try {
    doc = parse_bounded<Json>(bytes, watch, true);
  } catch (const Json::exception& e) {
    return GrantFileContent{{}, std::string("the native grant registry is malformed: ") + e.what()};
  }
  const Json* version = doc.is_object() && doc.contains("schemaVersion") ? &doc["schemaVersion"] : nullptr;
  // Only a whole number from 0 up passes: 1.0 is parsed as a float and is refused, as are "1" in
  // quotes and -1.
  if (!version || !(version->is_number_unsigned() || (version->is_number_integer() && version->get<std::int64_t>() >= 0)))
    return GrantFileContent{{}, std::string("the native grant registry has no valid schema version")};
  if (version->get<std::uint64_t>() != 1)
    return GrantFileContent{{}, "native grant schema " + std::to_string(version->get<std::uint64_t>()) + " is not supported"};
  const std::string invalid = "the native grant registry is invalid: ";
  if (repeated) return GrantFileContent{{}, invalid + "duplicate field `" + repeated_key + "`"};
  auto list = doc.find("grants");
  if (list == doc.end()) return GrantFileContent{{}, invalid + "missing field `grants`"};
  if (!list->is_array()) return GrantFileContent{{}, invalid + "grants: expected an array"};
  std::vector<GrantRecord> records;
  for (std::size_t i = 0; i < list->size(); ++i) {
    auto record = read_record((*list)[i], i);
    // One bad record gives up the whole list, including those already read.
    if (!record) return GrantFileContent{{}, invalid + record.error()};
    records.push_back(std::move(*record));
  }
  return GrantFileContent{std::move(records), std::nullopt};
}

// Replaces the grant file as a whole: a temporary file in the same folder is written, synced and
// only then published under the real name, so that the name should not come to stand for bytes the
// device has not received. A failure before publishing returns an error, and the callers then keep
// their old list in memory.
Result<Ok, NativeError> persist_grants(const fs::path& grant_file, const std::vector<GrantRecord>& grants) {
  fs::path parent = grant_file.parent_path();
  if (parent.empty()) return fail(NativeError::invalid("Native grant registry has no parent directory"));
  std::string bytes;
  try {
    bytes = serialize_grants(grants);
  } catch (const Json::exception& e) {
    return fail(NativeError::invalid(std::string("Serialize native grants: ") + e.what()));
  }
  // The same limit that load() applies: a longer file would be turned away at the next start and
  // leave the registry read-only.
  if (bytes.size() > kGrantFileLimit)
    return fail(NativeError::limit_reached("native grants are limited to " + std::to_string(kGrantFileLimit) +
                                           " serialized bytes"));

  // The file lists what the user granted: private like its folder, which
  // the kit's 0600 temporary file keeps.
  VELMAR_TRY(TempFileGuard temp,
             TempFileGuard::create(parent, "native-grants", "Create native grant temporary file",
                                   TempNames{100, "Could not reserve a native grant temporary file"}));
  VELMAR_TRY_VOID(write_temporary(temp, bytes, "Write native grant temporary file"));
  VELMAR_TRY_VOID(sync_temporary(temp, "Sync native grant temporary file"));
  VELMAR_TRY_VOID(publish_temporary(temp, EntryAt{temp.dir_fd(), grant_file.filename().native(), grant_file},
                                    Publish::Replace, "Publish native grant registry"));
  // The new file is already in place here, so Ok follows however this sync goes, and the caller's
  // memory moves on with the file.
  sync_directory_fd_after_commit(temp.dir_fd(), parent, "Publish native grant registry");
  return Ok{};
}

}  // namespace velmar::grants
