/*
 * Reads the page's JSON request into an AccountRequest and checks its values. A table gives each
 * operation its name and members; read finds the row, refuses keys outside it, then reads the
 * row's members through read_member, where the first fault ends the reading with a message.
 * Whether values are acceptable is left to valid, which callers must run before company or
 * request, because those two hide an absent or unreadable id behind a default Uuid.
 */
#include "company_account/account_request.hpp"

#include <vector>

#include "company/company_name.hpp"
#include "company/uuid_forms.hpp"
#include "support/uuid_text.hpp"

namespace velmar::company_account {

namespace {

// A member's identity is more than its key: company_id and company_opt both read "companyId" but
// only the second may be absent, and create, invite and change all read "input" as different
// records.
enum class Member { company_id, company_opt, request_id, id, card, old_card, new_card, recipient, create, invite, change };

struct Shape {
  std::string_view name;
  Operation operation;
  std::vector<Member> members;
};

std::string_view key_of(Member m) {
  switch (m) {
    case Member::company_id:
    case Member::company_opt: return "companyId";
    case Member::request_id: return "requestId";
    case Member::id: return "id";
    case Member::card: return "card";
    case Member::old_card: return "oldCard";
    case Member::new_card: return "newCard";
    case Member::recipient: return "recipient";
    case Member::create:
    case Member::invite:
    case Member::change: return "input";
  }
  return "";
}

// Built once and kept for the whole run, so read can hold a pointer to a row. An operation without
// a row here is refused as an unknown variant. The order of a row's members decides which missing
// or ill-typed one is reported first.
const std::vector<Shape>& shapes() {
  using M = Member;
  using O = Operation;
  static const std::vector<Shape> table = {
      {"list", O::list, {}},
      {"select", O::select, {M::company_id}},
      {"create", O::create, {M::create}},
      {"invitations", O::invitations, {M::company_opt}},
      {"invite", O::invite, {M::company_id, M::invite}},
      {"accept_invitation", O::accept_invitation, {M::company_id, M::id}},
      {"decline_invitation", O::decline_invitation, {M::company_id, M::id}},
      {"revoke_invitation", O::revoke_invitation, {M::company_id, M::id}},
      {"remove_member", O::remove_member, {M::company_id, M::change}},
      {"transfer_ownership", O::transfer_ownership, {M::company_id, M::change}},
      {"device_status", O::device_status, {M::company_id}},
      {"load_device", O::load_device, {M::company_id, M::request_id}},
      {"prepare_device", O::prepare_device, {M::company_id, M::request_id}},
      {"verify_device", O::verify_device, {M::company_id, M::request_id, M::card}},
      {"cancel_device", O::cancel_device, {M::request_id}},
      {"document_status", O::document_status, {M::company_id}},
      {"prepare_document", O::prepare_document, {M::company_id, M::request_id}},
      {"load_document", O::load_document, {M::company_id, M::request_id}},
      {"verify_document", O::verify_document, {M::company_id, M::request_id, M::card}},
      {"revoke_document_device", O::revoke_document_device, {M::company_id, M::request_id, M::card}},
      {"replace_document_device", O::replace_document_device, {M::company_id, M::request_id, M::old_card, M::new_card}},
      {"approve_document_recovery", O::approve_document_recovery, {M::company_id, M::request_id, M::recipient}},
      {"cancel_document", O::cancel_document, {M::request_id}},
  };
  return table;
}

// Strict: a number or null is refused, not converted, and the message names both the kind found
// and the key.
Result<std::string, std::string> text_of(const nlohmann::json& value, std::string_view key) {
  if (!value.is_string())
    return fail("invalid type: " + std::string(company::kind_name(company::field_value(value).kind)) +
                ", expected a string for `" + std::string(key) + "`");
  return value.get<std::string>();
}

// Fills the optional only on success; a failed reading passes its message on and leaves the target
// empty.
template <class T>
Result<Ok, std::string> put(std::optional<T>& into, Result<T, std::string> read) {
  if (!read) return fail(std::move(read).error());
  into = std::move(read).value();
  return Ok{};
}

// The member, not the key, selects the reader, which is how the one key "input" yields three
// record types.
Result<Ok, std::string> read_member(AccountRequest& out, Member m, const nlohmann::json& value) {
  const auto key = key_of(m);
  switch (m) {
    case Member::company_id:
    case Member::company_opt: return put(out.company_id, text_of(value, key));
    case Member::request_id: return put(out.request_id, text_of(value, key));
    case Member::id: return put(out.id, text_of(value, key));
    case Member::card: return put(out.card, text_of(value, key));
    case Member::old_card: return put(out.old_card, text_of(value, key));
    case Member::new_card: return put(out.new_card, text_of(value, key));
    case Member::recipient: return put(out.recipient, text_of(value, key));
    case Member::create: return put(out.create, company::read_record<company::CreateCompany>(value));
    case Member::invite: return put(out.invite, company::read_record<company::InviteMember>(value));
    case Member::change: return put(out.change, company::read_record<company::ChangeMember>(value));
  }
  return Ok{};
}

// Accepts 1 to 1024 bytes, as size counts bytes and not characters. An absent card gives false, so
// valid tests for presence first.
bool card_length(const std::optional<std::string>& card) {
  return card && !card->empty() && card->size() <= kMaxCardChars;
}

// A revision the page can hold exactly: its numbers stop at 2^53 - 1.
constexpr std::uint64_t kMaxRevision = 9'007'199'254'740'991ULL;

}  // namespace

Result<AccountRequest, std::string> AccountRequest::read(const nlohmann::json& value) {
  if (!value.is_object())
    return fail("invalid type: " + std::string(company::kind_name(company::field_value(value).kind)) +
                ", expected internally tagged enum Request");
  const auto tag = value.find("operation");
  if (tag == value.end()) return fail(std::string("missing field `operation`"));
  if (!tag->is_string()) return fail(std::string("invalid type for `operation`, expected a string"));
  const auto name = tag->get<std::string>();
  const Shape* shape = nullptr;
  for (const auto& s : shapes())
    if (s.name == name) shape = &s;
  // Names are matched exactly, so "List" is refused where "list" is found.
  if (!shape) return fail("unknown variant `" + name + "`");

  AccountRequest out;
  out.operation = shape->operation;
  for (auto it = value.begin(); it != value.end(); ++it) {
    if (it.key() == "operation") continue;
    bool known = false;
    // Unknown keys are looked for before missing ones. With operation "list" and a "companyId",
    // the row has no members, so the answer is unknown field `companyId`, whatever its value.
    for (const auto m : shape->members) known = known || key_of(m) == it.key();
    if (!known) return fail("unknown field `" + it.key() + "`");
  }
  for (const auto m : shape->members) {
    const auto key = std::string(key_of(m));
    const auto found = value.find(key);
    if (found == value.end()) {
      // Only the optional company may be left out. A null for a required companyId goes on to
      // text_of and is refused as the wrong type.
      if (m == Member::company_opt) continue;
      return fail("missing field `" + key + "`");
    }
    // An absent optional company may also be sent as null.
    if (m == Member::company_opt && found->is_null()) continue;
    VELMAR_TRY_VOID(read_member(out, m, *found));
  }
  return out;
}

// Checks just the members that are present; that the right ones are present is read's work. A
// "list" request has none and passes.
bool AccountRequest::valid() const {
  if (company_id && !is_lower_uuid_v4(*company_id)) return false;
  if (request_id && !is_lower_uuid_v4(*request_id)) return false;
  if (id && !is_lower_uuid_v4(*id)) return false;
  if (card && !card_length(card)) return false;
  if (old_card && !card_length(old_card)) return false;
  if (new_card && !card_length(new_card)) return false;
  if (recipient && (recipient->size() != kRecipientChars || !recipient->starts_with("age1"))) return false;
  // This request_id belongs to the create record inside "input" and is separate from the request's
  // own requestId.
  if (create && (!is_lower_uuid_v4(create->request_id) || !company::valid_name(create->name) ||
                 !company::valid_name(create->member_name)))
    return false;
  if (invite && !company::InviteMember::valid(*invite)) return false;
  // Revision 0 is refused, 1 and 9007199254740991 pass, and 9007199254740992 is refused.
  if (change && (!is_lower_uuid_v4(change->target_user) || change->revision < 1 || change->revision > kMaxRevision))
    return false;
  return true;
}

// An absent id and an unreadable one both give the default Uuid, so the result cannot tell a
// caller which it was. Test company_id itself where absence matters, as the invitations operation
// does by passing it on.
trust::Uuid AccountRequest::company() const {
  return company_id ? company::parse_uuid_text(*company_id).value_or(trust::Uuid{}) : trust::Uuid{};
}
// Follows the same rule as company: meaningful only for operations whose row includes the request
// id.
trust::Uuid AccountRequest::request() const {
  return request_id ? company::parse_uuid_text(*request_id).value_or(trust::Uuid{}) : trust::Uuid{};
}

}  // namespace velmar::company_account
