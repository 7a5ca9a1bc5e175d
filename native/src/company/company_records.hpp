#pragma once
// The records of the company routes: the inputs the company-account command
// reads from its request, the replies of the service, and their checks.
// Reading is strict (record_fields.hpp); a check answers false and its caller
// turns that into the sign-in-again error.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "company/record_fields.hpp"
#include "company/uuid_forms.hpp"
#include "support/json.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"
#include "trust/account_directory.hpp"

namespace velmar::company {

using trust::MemberRole;

// An invitation to send.
struct InviteMember {
  std::string id;
  std::string target_user;
  std::string target_name;
  MemberRole role = MemberRole::member;

  static const RecordShape shape;
  static Result<InviteMember, std::string> from_fields(const RecordFields& fields);
  // Both ids canonical UUID v4 texts, the name valid, the role not owner.
  static bool valid(const InviteMember& invite);
};

// A company to create, under the id its creator chose.
struct CreateCompany {
  std::string request_id;
  std::string name;
  std::string member_name;

  static const RecordShape shape;
  static Result<CreateCompany, std::string> from_fields(const RecordFields& fields);
};

// A member to remove, or the new owner, at the directory revision last seen.
struct ChangeMember {
  std::string target_user;
  std::uint64_t revision = 0;

  static const RecordShape shape;
  static Result<ChangeMember, std::string> from_fields(const RecordFields& fields);
};

// An invitation as the service returns it.
struct CompanyInvitation {
  Uuid id{};
  Uuid company_id{};
  std::string company_name;
  Uuid target_user{};
  std::string target_name;
  MemberRole role = MemberRole::member;
  std::uint64_t expires_at = 0;  // Unix milliseconds

  static const RecordShape shape;
  static Result<CompanyInvitation, std::string> from_fields(const RecordFields& fields);
  // Version 4 ids, valid names, not owner, and expiring after `now` but no
  // more than ten minutes after it.
  static bool valid(const CompanyInvitation& invitation, std::uint64_t now);
};

// One company of the list reply, with the signed-in user's role in it.
struct CompanySummary {
  Uuid id{};
  std::string name;
  MemberRole role = MemberRole::member;

  static const RecordShape shape;
  static Result<CompanySummary, std::string> from_fields(const RecordFields& fields);
};

// The reply of an invitation decision.
struct Receipt {
  std::string id;

  static const RecordShape shape;
  static Result<Receipt, std::string> from_fields(const RecordFields& fields);
};

// The reply of a company creation.
struct CompanyReceipt {
  Uuid id{};
  std::string name;

  static const RecordShape shape;
  static Result<CompanyReceipt, std::string> from_fields(const RecordFields& fields);
};

// A company id the user picked; made only from its canonical text.
class CompanySelection {
 public:
  static Result<CompanySelection, NativeError> parse(std::string_view text);
  const Uuid& id() const { return id_; }

 private:
  explicit CompanySelection(const Uuid& id) : id_(id) {}
  Uuid id_;
};

// One record, from the command's request (nlohmann::json) or a reply read
// with `parse_company_json` (Json).
template <class T, class J>
Result<T, std::string> read_record(const J& value) {
  VELMAR_TRY(RecordFields fields, read_fields(value, T::shape));
  return T::from_fields(fields);
}

// A list reply: an array of records.
template <class T, class J>
Result<std::vector<T>, std::string> read_records(const J& value) {
  if (!value.is_array()) return fail("invalid type: " + std::string(kind_name(field_value(value).kind)) + ", expected a sequence");
  std::vector<T> out;
  for (const auto& element : value) {
    VELMAR_TRY(T record, read_record<T>(element));
    out.push_back(std::move(record));
  }
  return out;
}

// Written as objects, keys in the listed order, ids lower-case hyphenated.
Json write_record(const CompanyInvitation& invitation);
Json write_record(const CompanySummary& summary);

// The largest reply of a company route, and the deepest: a list of records
// in array form.
inline constexpr std::size_t kMaxCompanyJsonBytes = 65'536;
inline constexpr std::size_t kMaxCompanyJsonDepth = 2;

// Reply bytes as JSON, strictly (support/strict_json.hpp), refused past the
// size and depth above before anything is built.
Result<Json, std::string> parse_company_json(std::string_view bytes);

}  // namespace velmar::company
