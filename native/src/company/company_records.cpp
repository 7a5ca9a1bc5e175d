/*
 * Turns checked fields into typed company records, and invitations and summaries back into JSON. A
 * reply passes `parse_company_json`, then `read_record` matches it to the record's shape and hands
 * the fields to `from_fields`. That step settles types only; names, id versions, roles and expiry
 * are judged by the separate `valid` functions, which the caller has to call.
 */
#include "company/company_records.hpp"

#include <limits>

#include "company/account_error.hpp"
#include "company/company_name.hpp"
#include "support/json_bounded.hpp"
#include "support/strict_json.hpp"
#include "support/uuid_text.hpp"

namespace velmar::company {

namespace {

// Ten minutes.
constexpr std::uint64_t kMaxInvitationLeadMs = 600'000;

// The position of a key in these lists is the index `from_fields` uses, so reordering or inserting
// a key means changing the numbers there as well.
constexpr std::string_view kInviteKeys[] = {"id", "targetUser", "targetName", "role"};
constexpr std::string_view kCreateKeys[] = {"requestId", "name", "memberName"};
constexpr std::string_view kChangeKeys[] = {"targetUser", "revision"};
constexpr std::string_view kInvitationKeys[] = {"id",         "companyId", "companyName", "targetUser",
                                                "targetName", "role",      "expiresAt"};
constexpr std::string_view kSummaryKeys[] = {"id", "name", "role"};
constexpr std::string_view kReceiptKeys[] = {"id"};
constexpr std::string_view kCompanyReceiptKeys[] = {"id", "name"};

// Stops at the largest value instead of wrapping. For a = max - 5 and b = 10, a exceeds max - 10
// and the result is max; a wrapped sum of 4 would make every later expiry look too far away.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

}  // namespace

const RecordShape InviteMember::shape{"InviteMember", kInviteKeys};
const RecordShape CreateCompany::shape{"CreateCompany", kCreateKeys};
const RecordShape ChangeMember::shape{"ChangeMember", kChangeKeys};
const RecordShape CompanyInvitation::shape{"CompanyInvitation", kInvitationKeys};
const RecordShape CompanySummary::shape{"CompanySummary", kSummaryKeys};
const RecordShape Receipt::shape{"Receipt", kReceiptKeys};
// Messages call this shape `Receipt` as well; a length error differs from the other one only in
// expecting 2 elements instead of 1.
const RecordShape CompanyReceipt::shape{"Receipt", kCompanyReceiptKeys};

// Ids stay text here, so a malformed one is read without complaint and refused by `valid`. The
// first field of the wrong type ends the reading.
Result<InviteMember, std::string> InviteMember::from_fields(const RecordFields& f) {
  InviteMember out;
  VELMAR_TRY(out.id, f.text(0));
  VELMAR_TRY(out.target_user, f.text(1));
  VELMAR_TRY(out.target_name, f.text(2));
  VELMAR_TRY(out.role, f.role(3));
  return out;
}

bool InviteMember::valid(const InviteMember& invite) {
  return is_lower_uuid_v4(invite.id) && is_lower_uuid_v4(invite.target_user) && valid_name(invite.target_name) &&
         invite.role != MemberRole::owner;
}

// Checks that all three are strings and nothing more; an empty name gets through.
Result<CreateCompany, std::string> CreateCompany::from_fields(const RecordFields& f) {
  CreateCompany out;
  VELMAR_TRY(out.request_id, f.text(0));
  VELMAR_TRY(out.name, f.text(1));
  VELMAR_TRY(out.member_name, f.text(2));
  return out;
}

// The revision must be an unsigned integer; a number in quotes or a negative one is refused.
Result<ChangeMember, std::string> ChangeMember::from_fields(const RecordFields& f) {
  ChangeMember out;
  VELMAR_TRY(out.target_user, f.text(0));
  VELMAR_TRY(out.revision, f.unsigned64(1));
  return out;
}

// Unlike InviteMember, ids are parsed into Uuid values here, so text that is no UUID already fails
// at this point.
Result<CompanyInvitation, std::string> CompanyInvitation::from_fields(const RecordFields& f) {
  CompanyInvitation out;
  VELMAR_TRY(out.id, f.uuid(0));
  VELMAR_TRY(out.company_id, f.uuid(1));
  VELMAR_TRY(out.company_name, f.text(2));
  VELMAR_TRY(out.target_user, f.uuid(3));
  VELMAR_TRY(out.target_name, f.text(4));
  VELMAR_TRY(out.role, f.role(5));
  VELMAR_TRY(out.expires_at, f.unsigned64(6));
  return out;
}

// Parsing leaves the UUID version open, so each id is written back as text and tested for version
// 4. With `now` at 1,000,000, expiries from 1,000,001 to 1,600,000 pass; one equal to `now` has
// expired.
bool CompanyInvitation::valid(const CompanyInvitation& invitation, std::uint64_t now) {
  return is_lower_uuid_v4(uuid_text(invitation.id)) && is_lower_uuid_v4(uuid_text(invitation.company_id)) &&
         is_lower_uuid_v4(uuid_text(invitation.target_user)) && valid_name(invitation.company_name) &&
         valid_name(invitation.target_name) && invitation.role != MemberRole::owner && invitation.expires_at > now &&
         invitation.expires_at <= saturating_add(now, kMaxInvitationLeadMs);
}

// Any of the three roles is accepted, owner included, since this describes an existing membership
// and not an offer.
Result<CompanySummary, std::string> CompanySummary::from_fields(const RecordFields& f) {
  CompanySummary out;
  VELMAR_TRY(out.id, f.uuid(0));
  VELMAR_TRY(out.name, f.text(1));
  VELMAR_TRY(out.role, f.role(2));
  return out;
}

// The id is kept as the text received, with no check of its form.
Result<Receipt, std::string> Receipt::from_fields(const RecordFields& f) {
  Receipt out;
  VELMAR_TRY(out.id, f.text(0));
  return out;
}

Result<CompanyReceipt, std::string> CompanyReceipt::from_fields(const RecordFields& f) {
  CompanyReceipt out;
  VELMAR_TRY(out.id, f.uuid(0));
  VELMAR_TRY(out.name, f.text(1));
  return out;
}

// The form is checked before parsing, which is what allows the result to be dereferenced without a
// test. Upper-case ids and other versions end in the sign-in error.
Result<CompanySelection, NativeError> CompanySelection::parse(std::string_view text) {
  if (!is_lower_uuid_v4(text)) return fail(sign_in_again());
  return CompanySelection(*parse_uuid_text(text));
}

// Uses the same keys as kInvitationKeys; a key changed in just one of the two places would make
// the written object unreadable as this record.
Json write_record(const CompanyInvitation& invitation) {
  return Json{{"id", uuid_text(invitation.id)},
              {"companyId", uuid_text(invitation.company_id)},
              {"companyName", invitation.company_name},
              {"targetUser", uuid_text(invitation.target_user)},
              {"targetName", invitation.target_name},
              {"role", trust::role_text(invitation.role)},
              {"expiresAt", invitation.expires_at}};
}

Json write_record(const CompanySummary& summary) {
  return Json{{"id", uuid_text(summary.id)}, {"name", summary.name}, {"role", trust::role_text(summary.role)}};
}

Result<Json, std::string> parse_company_json(std::string_view bytes) {
  // Size comes first, so the depth scan never runs over more than 65,536 bytes; a reply of exactly
  // that size is allowed.
  if (bytes.size() > kMaxCompanyJsonBytes)
    return fail("the reply is longer than " + std::to_string(kMaxCompanyJsonBytes) + " bytes");
  // Two levels are enough for an array of flat records such as `[{"id":…}]`; an object or array
  // inside a record would be a third.
  if (json_depth_exceeded_at(bytes, kMaxCompanyJsonDepth) != kJsonDepthWithin)
    return fail("the reply is nested more than " + std::to_string(kMaxCompanyJsonDepth) + " levels deep");
  return parse_strict_json(bytes);
}

}  // namespace velmar::company
