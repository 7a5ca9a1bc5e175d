#pragma once
// The account screen's one company request: its operation and that
// operation's members, read strictly (no unknown or missing member, each of
// its one type), then checked (`valid`) before anything is done with it.
#include <optional>
#include <string>
#include <string_view>

#include "company/company_records.hpp"
#include "support/json.hpp"
#include "support/result.hpp"
#include "trust/account_directory.hpp"

namespace velmar::company_account {

enum class Operation {
  list, select, create, invitations, invite, accept_invitation, decline_invitation, revoke_invitation,
  remove_member, transfer_ownership, device_status, load_device, prepare_device, verify_device, cancel_device,
  document_status, prepare_document, load_document, verify_document, revoke_document_device,
  replace_document_device, approve_document_recovery, cancel_document,
};

// The longest card text the screen sends, and the recipient's length.
inline constexpr std::size_t kMaxCardChars = 1024;
inline constexpr std::size_t kRecipientChars = 62;

struct AccountRequest {
  Operation operation = Operation::list;
  // The members as sent; which are present depends on the operation.
  std::optional<std::string> company_id;  // companyId
  std::optional<std::string> request_id;  // requestId
  std::optional<std::string> id;          // an invitation's id
  std::optional<std::string> card, old_card, new_card, recipient;
  std::optional<company::CreateCompany> create;
  std::optional<company::InviteMember> invite;
  std::optional<company::ChangeMember> change;

  // The reading message when `value` is no such request.
  static Result<AccountRequest, std::string> read(const nlohmann::json& value);
  // Ids lower-case UUID v4, cards of their lengths, the recipient an age1 text
  // of its length, names valid, a change's revision from 1 to 2^53 - 1.
  bool valid() const;

  trust::Uuid company() const;
  trust::Uuid request() const;
};

}  // namespace velmar::company_account
