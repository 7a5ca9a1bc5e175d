/*
 * Writes and reads back the JSON record that ties a conversation to its workspace. persist()
 * serializes through reference_text() and replaces the file atomically. stored() finds the file by
 * the owner's key, has parse() check its shape, then checks version, owner and token itself. A
 * missing file is a normal empty result, while a file that breaks a rule is an error, so callers
 * can tell the two apart.
 */
#include "coding/reference_file.hpp"

#include <sys/stat.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <set>
#include <vector>

#include "coding_review/file_bytes.hpp"
#include "fs/atomic_write.hpp"
#include "support/json_bounded.hpp"
#include "support/utf8.hpp"

namespace velmar::coding {

namespace fs = std::filesystem;

namespace {

// parse() requires exactly these keys, so a field added to reference_text() must be added here too
// or stored() will refuse the files that persist() writes.
constexpr std::array<const char*, 7> kKeys{"version", "owner", "token", "projectPath", "projectIdentity", "baseline",
                                           "excludedCount"};

fs::path reference_path(const CodingState& state, const RunOwner& owner) {
  return state.root() / "references" / (key(owner) + ".json");
}

bool is_hex_token(const std::string& token) {
  if (token.size() != 32) return false;
  for (char c : token)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// The reading rules; none on any breach.
std::optional<Reference> parse(const std::string& text) {
  // The parser silently keeps one value of a repeated key, so the callback tracks keys itself with
  // one set for each open object. {"a":1,"b":{"a":2}} passes because the two "a" keys are in
  // different objects, and {"a":1,"a":2} is refused.
  std::vector<std::set<std::string>> open;
  bool repeated = false;
  auto watch = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    using E = nlohmann::json::parse_event_t;
    if (event == E::object_start) open.emplace_back();
    if (event == E::object_end && !open.empty()) open.pop_back();
    if (event == E::key && !open.empty() && !open.back().insert(parsed.get<std::string>()).second) repeated = true;
    return true;
  };
  auto value = parse_bounded(text, watch);
  // The exact size together with the loop below rules out unknown keys as well as missing ones.
  if (value.is_discarded() || repeated || !value.is_object() || value.size() != kKeys.size()) return std::nullopt;
  for (const char* k : kKeys)
    if (!value.contains(k)) return std::nullopt;
  // The limit of 255 keeps the later cast to eight bits from wrapping: 257 would become 1 and pass
  // as the supported version.
  const auto& version = value["version"];
  const auto& excluded = value["excludedCount"];
  // The parser keeps every integer from 0 up as unsigned; below 0 is signed.
  if (!version.is_number_unsigned() || version.get<std::uint64_t>() > 255 || !excluded.is_number_unsigned())
    return std::nullopt;
  auto owner = RunOwner::from_json(value["owner"]);
  if (!owner) return std::nullopt;
  for (const char* k : {"token", "projectPath", "projectIdentity"})
    if (!value[k].is_string()) return std::nullopt;
  if (!value["baseline"].is_object()) return std::nullopt;
  Reference reference;
  reference.version = static_cast<std::uint8_t>(version.get<std::uint64_t>());
  reference.owner = std::move(*owner);
  reference.token = value["token"].get<std::string>();
  reference.project_path = value["projectPath"].get<std::string>();
  reference.project_identity = value["projectIdentity"].get<std::string>();
  // One value that is not a string rejects the whole reference, so a partial baseline is never
  // returned.
  for (const auto& item : value["baseline"].items()) {
    if (!item.value().is_string()) return std::nullopt;
    reference.baseline.emplace(item.key(), item.value().get<std::string>());
  }
  reference.excluded_count = excluded.get<std::uint64_t>();
  return reference;
}

}  // namespace

Result<std::string, NativeError> reference_text(const Reference& reference) {
  const auto owner = reference.owner.to_json();
  // dump() throws on invalid UTF-8, so the project path and owner strings are tested first and
  // give an ordinary error. Each owner value is read as a string, and one of another type would
  // throw here.
  bool utf8 = is_valid_utf8(reference.project_path.native());
  for (const auto& item : owner.items()) utf8 = utf8 && is_valid_utf8(item.value().get<std::string>());
  if (!utf8) return fail(NativeError::invalid("Cannot serialize coding reference"));
  Json baseline = Json::object();
  for (const auto& [path, revision] : reference.baseline) baseline[path] = revision;
  const Json out = {{"version", reference.version},
                    {"owner", owner},
                    {"token", reference.token},
                    {"projectPath", reference.project_path.native()},
                    {"projectIdentity", reference.project_identity},
                    {"baseline", std::move(baseline)},
                    {"excludedCount", reference.excluded_count}};
  return out.dump();
}

// The text is built before the file is touched, so a reference that cannot be serialized leaves
// the earlier file in place. The file name comes from the workspace's owner and the content from
// the reference's owner. Both must belong to the same conversation or stored() will refuse the
// file.
Result<Ok, NativeError> persist(CodingState& state, const Workspace& workspace) {
  VELMAR_TRY_VOID(private_directory(state.root()));
  VELMAR_TRY_VOID(private_directory(state.root() / "references"));
  VELMAR_TRY(std::string text, reference_text(workspace.reference));
  VELMAR_TRY_VOID(atomic_write_text(reference_path(state, workspace.owner), text, std::nullopt));
  return Ok{};
}

Result<std::optional<Reference>, NativeError> stored(CodingState& state, const RunOwner& owner) {
  const fs::path path = reference_path(state, owner);
  struct stat st {};
  // lstat looks at the entry itself, so a symbolic link fails the regular-file test below. Only
  // ENOENT means no reference, and other errors are reported.
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::optional<Reference>();
    return fail(NativeError::io_errno("Inspect coding reference", path, errno));
  }
  if (!S_ISREG(st.st_mode)) return fail(NativeError::invalid("Coding reference is not a regular file"));
  VELMAR_TRY(std::string text, coding_review::bytes(path));
  auto reference = parse(text);
  if (!reference) return fail(NativeError::invalid(kMalformedReference));
  // parse() lets other small version numbers through so that a well-formed file of version 2 is
  // reported as unsupported and not as malformed.
  if (reference->version != 1 || !same_conversation(reference->owner, owner) || !is_hex_token(reference->token))
    return fail(NativeError::invalid(kUnsupportedReference));
  return std::optional<Reference>(std::move(*reference));
}

}  // namespace velmar::coding
