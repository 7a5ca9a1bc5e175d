/*
 * Turns the bytes of a snapshot into typed values, and those into a member table, in two steps.
 * decode bounds the size, parses strictly and reads a fixed set of keys, judging form alone;
 * validate then judges the values against the time passed in. The small readers beneath decode
 * share one empty error, so a fault of form gives the same Invalid wherever it lies. Each text
 * table serves both writing and reading, so the two directions cannot drift apart.
 */
#include "trust/account_directory.hpp"

#include <array>
#include <initializer_list>
#include <utility>

#include "support/strict_json.hpp"
#include "trust/member_name.hpp"
#include "trust/uuid_forms.hpp"

namespace velmar::trust {

namespace {

// The position in the table becomes the enumerator's value: "admin" sits at index 1 of kRoles and
// so reads as MemberRole::admin.
template <class E, std::size_t N>
std::optional<E> from_text(std::string_view text, const std::array<std::string_view, N>& texts) {
  for (std::size_t i = 0; i < N; ++i)
    if (text == texts[i]) return static_cast<E>(i);
  return std::nullopt;
}

// The order of these tables must follow the enumerators' values. Swapping two texts would still
// compile but exchange their meanings.
constexpr std::array<std::string_view, 2> kEnvironments = {"staging", "production"};
constexpr std::array<std::string_view, 3> kRoles = {"owner", "admin", "member"};
constexpr std::array<std::string_view, 3> kStates = {"active", "invited", "removed"};

// Every failure of the form is the same one answer.
struct Malformed {};

template <class T>
using Read = Result<T, Malformed>;

// The object's members, once each, exactly the given keys in any order (the
// strict reader has already refused a key given twice).
Read<Ok> exact_keys(const Json& object, std::initializer_list<std::string_view> keys) {
  // Equal counts with every expected key present leave no room for an unknown one. Success also
  // means the callers' at() lookups find their keys.
  if (!object.is_object() || object.size() != keys.size()) return fail(Malformed{});
  for (std::string_view key : keys)
    if (!object.contains(key)) return fail(Malformed{});
  return Ok{};
}

Read<std::uint64_t> read_unsigned(const Json& value, std::uint64_t max) {
  auto v = json_unsigned(value, max);
  if (!v) return fail(Malformed{});
  return *v;
}

// The view points into the JSON value, so it holds only while the parsed document lives;
// read_member copies the name out for that reason.
Read<std::string_view> read_string(const Json& value) {
  if (!value.is_string()) return fail(Malformed{});
  return std::string_view(value.get_ref<const std::string&>());
}

Read<Uuid> read_uuid(const Json& value) {
  VELMAR_TRY(auto text, read_string(value));
  auto id = parse_uuid_text(text, UrnPrefix::lower_case);
  if (!id) return fail(Malformed{});
  return *id;
}

template <class E>
Read<E> read_enum(const Json& value, std::optional<E> (*reader)(std::string_view)) {
  VELMAR_TRY(auto text, read_string(value));
  auto v = reader(text);
  if (!v) return fail(Malformed{});
  return *v;
}

Read<AccountMember> read_member(const Json& object) {
  VELMAR_TRY_VOID(exact_keys(object, {"user", "name", "role", "state"}));
  AccountMember member;
  VELMAR_TRY(member.user, read_uuid(object.at("user")));
  VELMAR_TRY(auto name, read_string(object.at("name")));
  member.name = std::string(name);
  VELMAR_TRY(member.role, read_enum(object.at("role"), role_from_text));
  VELMAR_TRY(member.state, read_enum(object.at("state"), state_from_text));
  return member;
}

Read<AccountDirectorySnapshot> read_snapshot(const Json& object) {
  VELMAR_TRY_VOID(
      exact_keys(object, {"version", "environment", "account_id", "revision", "issued_at", "expires_at", "members"}));
  constexpr std::uint64_t any = UINT64_MAX;
  AccountDirectorySnapshot snapshot;
  // Bounded because of the narrowing cast below: without it 257 would wrap to 1, the version
  // validate accepts.
  VELMAR_TRY(auto version, read_unsigned(object.at("version"), 255));
  snapshot.version = static_cast<std::uint8_t>(version);
  VELMAR_TRY(snapshot.environment, read_enum(object.at("environment"), environment_from_text));
  VELMAR_TRY(snapshot.account_id, read_uuid(object.at("account_id")));
  VELMAR_TRY(snapshot.revision, read_unsigned(object.at("revision"), any));
  VELMAR_TRY(snapshot.issued_at, read_unsigned(object.at("issued_at"), any));
  VELMAR_TRY(snapshot.expires_at, read_unsigned(object.at("expires_at"), any));
  const Json& members = object.at("members");
  if (!members.is_array()) return fail(Malformed{});
  // One malformed member fails the whole snapshot. An empty array passes here and is refused later
  // by validate.
  for (const Json& entry : members) {
    VELMAR_TRY(auto member, read_member(entry));
    snapshot.members.push_back(std::move(member));
  }
  return snapshot;
}

}  // namespace

// The modulo keeps the index inside the table, so a value outside the enumeration yields one of
// the known texts instead of reading past the end.
std::string_view environment_text(Environment environment) {
  return kEnvironments[static_cast<std::size_t>(environment) % kEnvironments.size()];
}
std::optional<Environment> environment_from_text(std::string_view text) {
  return from_text<Environment>(text, kEnvironments);
}
std::string_view role_text(MemberRole role) { return kRoles[static_cast<std::size_t>(role) % kRoles.size()]; }
std::optional<MemberRole> role_from_text(std::string_view text) { return from_text<MemberRole>(text, kRoles); }
std::string_view state_text(MemberState state) { return kStates[static_cast<std::size_t>(state) % kStates.size()]; }
std::optional<MemberState> state_from_text(std::string_view text) { return from_text<MemberState>(text, kStates); }

namespace directory {

Result<AccountDirectorySnapshot, DirectoryError> decode(std::string_view bytes) {
  if (bytes.size() > kMaxSnapshotBytes) return fail(DirectoryError::Limit);
  auto parsed = parse_strict_json(bytes);
  if (!parsed) return fail(DirectoryError::Invalid);
  auto snapshot = read_snapshot(*parsed);
  if (!snapshot) return fail(DirectoryError::Invalid);
  return std::move(*snapshot);
}

Result<MemberTable, DirectoryError> validate(const AccountDirectorySnapshot& snapshot, std::uint64_t now) {
  // The two time comparisons come before the subtraction and prove issued_at < expires_at, so it
  // cannot wrap. With issued_at 1,000,000 and expires_at 1,120,000 the window is exactly the
  // 120,000 allowed; now may be 1,000,000 up to 1,119,999, and 1,120,000 is already Stale.
  if (snapshot.version != 1 || !is_uuid_v4(snapshot.account_id) || snapshot.revision == 0 ||
      snapshot.issued_at > now || now >= snapshot.expires_at ||
      snapshot.expires_at - snapshot.issued_at > kMaxSnapshotWindowMs)
    return fail(DirectoryError::Stale);
  if (snapshot.members.empty() || snapshot.members.size() > kMaxSnapshotMembers) return fail(DirectoryError::Limit);
  MemberTable table;
  std::size_t owners = 0;
  for (const AccountMember& member : snapshot.members) {
    if (!is_uuid_v4(member.user) || !valid_member_name(member.name)) return fail(DirectoryError::Invalid);
    // An invited or removed owner is refused at once, so the owner counted here is an active one.
    if (member.role == MemberRole::owner) {
      if (member.state != MemberState::active) return fail(DirectoryError::Invalid);
      ++owners;
    }
    // emplace does not overwrite, so a user id listed twice fails here even when both entries are
    // identical.
    if (!table.emplace(member.user, member).second) return fail(DirectoryError::Invalid);
  }
  if (owners != 1) return fail(DirectoryError::Invalid);
  return table;
}

}  // namespace directory

}  // namespace velmar::trust
