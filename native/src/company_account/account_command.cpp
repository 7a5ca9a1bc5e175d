/*
 * Turns one JSON request into one JSON answer. The handler at the end parses and checks the
 * request, settles cancels at once, takes the account's running slot and awaits signed_in, which
 * obtains a token lease, resets what will be replaced and builds the Session the three operation
 * routines share. Those routines await the client, DeviceSetup or DocumentSetup, and a failure
 * travels back as the NativeError of a Reply until answer_of turns it into the command's answer.
 * Directories fetched for a company pass through selected_json, which keeps them on the account;
 * document operations later depend on that kept selection.
 */
#include "company_account/account_command.hpp"

#include "support/coroutine_frames.hpp"

#include "cloud_account/bound_session.hpp"
#include "company/account_error.hpp"
#include "company/uuid_forms.hpp"
#include "company_account/account_request.hpp"
#include "company_account/company_account.hpp"
#include "device_verification_ui/sheet_host.hpp"

namespace velmar::company_account {

namespace {

namespace asio = boost::asio;
using catalogue::Answer;
using catalogue::CommandArgs;
using catalogue::CommandContext;
using catalogue::CommandId;
using company_device::DeviceSetup;
using company_device::DocumentSetup;
using company_directory::VerifiedCompanyDirectory;
using Reply = Result<Json, NativeError>;

// What every signed-in operation runs under.
struct Session {
  // Not owned: both point at state the handler holds in its own frame while it awaits the
  // operation.
  CompanyAccount* account = nullptr;
  cloud::CloudState* cloud = nullptr;
  Client client;
  cloud::token::LeaseHandle lease;
  company_directory::LoadCredential load;
  // Read once, when the session is built. Later checks compare against this number and not the
  // account's current one, so a result stays tied to the state its operation began under.
  std::uint64_t generation = 0;
  // May be null. Only verify_device and the document operations other than document_status need
  // it, and they refuse without it.
  std::shared_ptr<device_verification_ui::SheetHost> sheet;
};

// The user comes from the lease's verified binding, never from the request, so the page cannot
// name another user.
Result<std::string, NativeError> user_text(const cloud::TokenLease& lease) {
  auto binding = lease.verified_binding();
  if (!binding) return fail(std::move(binding).error());
  return (*binding)->userId;
}

// Reads the snapshot, the expiry and the user before building anything; if one of them fails, its
// error is returned and no partial answer exists.
Reply directory_json(const VerifiedCompanyDirectory& directory, const cloud::TokenLease& lease) {
  VELMAR_TRY(auto snapshot, directory.snapshot());
  VELMAR_TRY(auto expires_at, directory.expires_at());
  VELMAR_TRY(auto user, user_text(lease));
  Json members = Json::array();
  for (const auto& member : snapshot->members) {
    Json entry = Json::object();
    entry["id"] = company::uuid_text(member.user);
    entry["name"] = member.name;
    entry["role"] = std::string(trust::role_text(member.role));
    members.push_back(std::move(entry));
  }
  Json out = Json::object();
  out["companyId"] = company::uuid_text(snapshot->account_id);
  out["userId"] = user;
  out["revision"] = snapshot->revision;
  out["expiresAt"] = expires_at;
  out["members"] = std::move(members);
  return out;
}

// Keeps the directory as the selected company's, then answers it.
Reply selected_json(Session& s, Result<VerifiedCompanyDirectory, NativeError> fetched) {
  if (!fetched) return fail(std::move(fetched).error());
  // The answer is built first because keep takes the directory by move. It also means a directory
  // whose snapshot or expiry cannot be read is refused without being kept.
  VELMAR_TRY(Json answer, directory_json(*fetched, *s.lease));
  VELMAR_TRY_VOID(s.account->keep(s.generation, std::move(fetched).value()));
  return answer;
}

// Answers the user's companies along with the kept selection, if that still holds. Trouble with
// the listing or the lease's user fails the whole request, while trouble with the kept directory
// just leaves "selected" null.
asio::awaitable<Reply> list(Session& s) {
  auto listing = s.client->list_companies(s.lease, s.load);
  auto companies = co_await std::move(listing);
  if (!companies) co_return fail(std::move(companies).error());
  auto user = user_text(*s.lease);
  if (!user) co_return fail(std::move(user).error());
  Json rows = Json::array();
  for (const auto& summary : *companies) rows.push_back(company::write_record(summary));
  Json selected = nullptr;
  // The kept selection only while it is still the user's, in the same role.
  if (auto held = s.account->selected(); held && held->matches_lease(*s.lease)) {
    auto snapshot = held->snapshot();
    const auto user_id = company::parse_uuid_text(*user);
    for (const auto& summary : *companies) {
      // Both sides must agree: the fresh listing has to contain the kept company, and the kept
      // member entry for this user has to carry the role the listing now gives. If the listing
      // says one role and the kept directory another, "selected" stays null and the page has to
      // select the company again.
      if (!snapshot || !user_id || summary.id != (*snapshot)->account_id) continue;
      for (const auto& member : (*snapshot)->members)
        if (member.user == *user_id && member.role == summary.role) {
          // A failure here is dropped on purpose of the loop's result: the rows are still good, so
          // the list is answered without a selection.
          if (auto shown = directory_json(*held, *s.lease)) selected = std::move(shown).value();
        }
    }
  }
  Json out = Json::object();
  out["userId"] = *user;
  out["companies"] = std::move(rows);
  out["selected"] = std::move(selected);
  co_return out;
}

// Runs the operations that go to the company client. The dereferenced members (create, invite, id,
// change) are present because AccountRequest::read demands them for these operations; a new case
// may only dereference what its row in the shapes table requires.
asio::awaitable<Reply> company_operation(Session& s, const AccountRequest& r) {
  const std::string company = r.company_id.value_or("");
  switch (r.operation) {
    case Operation::list:
      co_return co_await list(s);
    case Operation::select: {
      // Named: the fetch keeps a reference to the id and runs only once awaited.
      const trust::Uuid wanted = r.company();
      auto fetching = s.client->fetch(wanted, s.lease, s.load);
      auto fetched = co_await std::move(fetching);
      co_return selected_json(s, std::move(fetched));
    }
    case Operation::create: {
      auto creating = s.client->create_company(*r.create, s.lease, s.load);
      auto created = co_await std::move(creating);
      if (!created) co_return fail(std::move(created).error());
      // The create reply supplies only the id used here, so the directory is fetched separately.
      // The id is a part of created, which lives in this frame until the fetch has finished. If
      // the fetch fails, the company has been created all the same and the request answers the
      // fetch's error.
      auto fetching = s.client->fetch(created->id, s.lease, s.load);
      auto fetched = co_await std::move(fetching);
      co_return selected_json(s, std::move(fetched));
    }
    case Operation::invitations: {
      // Passes the optional itself and not the company text above, so a request without a company
      // stays one without a company.
      std::optional<std::string> of = r.company_id;
      auto listing = s.client->invitations(std::move(of), s.lease, s.load);
      auto listed = co_await std::move(listing);
      if (!listed) co_return fail(std::move(listed).error());
      Json rows = Json::array();
      for (const auto& invitation : *listed) rows.push_back(company::write_record(invitation));
      co_return rows;
    }
    case Operation::invite: {
      auto inviting = s.client->invite(company, *r.invite, s.lease, s.load);
      auto invited = co_await std::move(inviting);
      if (!invited) co_return fail(std::move(invited).error());
      co_return company::write_record(*invited);
    }
    case Operation::accept_invitation: {
      auto accepting = s.client->accept_invitation(company, *r.id, s.lease, s.load);
      auto accepted = co_await std::move(accepting);
      co_return selected_json(s, std::move(accepted));
    }
    case Operation::decline_invitation:
    case Operation::revoke_invitation: {
      // Both calls take the same arguments and differ only in which decision is sent, so one path
      // awaits and answers for the two.
      auto deciding = r.operation == Operation::decline_invitation
                          ? s.client->decline_invitation(company, *r.id, s.lease, s.load)
                          : s.client->revoke_invitation(company, *r.id, s.lease, s.load);
      auto decided = co_await std::move(deciding);
      if (!decided) co_return fail(std::move(decided).error());
      Json out = Json::object();
      out["id"] = decided->id;
      co_return out;
    }
    case Operation::remove_member:
    case Operation::transfer_ownership: {
      // The flag picks the change: true for transfer_ownership, false for remove_member. Either
      // way the reply is a directory, which replaces the kept one.
      auto changing =
          s.client->change_member(company, *r.change, r.operation == Operation::transfer_ownership, s.lease, s.load);
      auto changed = co_await std::move(changing);
      co_return selected_json(s, std::move(changed));
    }
    default:
      break;
  }
  co_return fail(company::sign_in_again());
}

// Captures the account pointer and the generation by value, not the Session, so the check can be
// copied into device setup without referring to this frame's Session. The account itself must
// outlive every copy.
company_device::CallerCheck caller_check(const Session& s) {
  return [account = s.account, generation = s.generation] { return account->still(generation); };
}

asio::awaitable<Reply> device_operation(Session& s, const AccountRequest& r) {
  const auto& devices = s.account->devices();
  auto check = caller_check(s);
  switch (r.operation) {
    case Operation::device_status: {
      auto status = devices->status(r.company(), check);
      if (!status) co_return fail(std::move(status).error());
      co_return company_device::device_json(*status);
    }
    case Operation::load_device:
    case Operation::prepare_device: {
      // One call serves both operations; the flag is true for load_device and false for
      // prepare_device.
      auto preparing = DeviceSetup::prepare(devices, r.request(), r.company(), r.operation == Operation::load_device,
                                            s.client, s.lease, s.load, check, s.account->parts().chat_trust);
      auto prepared = co_await std::move(preparing);
      if (!prepared) co_return fail(std::move(prepared).error());
      co_return company_device::device_json(*prepared);
    }
    case Operation::verify_device: {
      // Verification needs the sheet, so its absence is refused before any device work starts.
      if (!s.sheet) co_return fail(company::sign_in_again());
      auto verifying = DeviceSetup::verify(devices, r.request(), r.company(), *r.card, s.sheet, s.load, check);
      auto verified = co_await std::move(verifying);
      if (!verified) co_return fail(std::move(verified).error());
      co_return verified->to_json();
    }
    default:
      break;
  }
  co_return fail(company::sign_in_again());
}

// The document environment of this build's cloud service.
constexpr std::uint8_t kDocumentEnvironment = 1;

// Needs the company to be the account's selected one already, since nothing is fetched here: a
// select, create or accept_invitation has to come first. Next comes a receipt from device setup,
// then either a plain status read or an action run through DocumentSetup.
asio::awaitable<Reply> document_operation(Session& s, const AccountRequest& r) {
  const auto& devices = s.account->devices();
  auto directory = s.account->selected(r.company());
  if (!directory) co_return fail(company::sign_in_again());
  auto receipt = devices->document_receipt(r.company(), kDocumentEnvironment, *s.lease);
  if (!receipt) {
    // No set-up device to act for: nothing is prepared yet.
    if (r.operation != Operation::document_status) co_return fail(std::move(receipt).error());
    auto user = user_text(*s.lease);
    if (!user) co_return fail(std::move(user).error());
    const auto user_id = company::parse_uuid_text(*user);
    if (!user_id) co_return fail(company::sign_in_again());
    company_device::DocumentDisplay shown;
    shown.company = r.company();
    shown.user = *user_id;
    shown.state = "unprepared";
    co_return shown.to_json();
  }
  // The receipt stands while the account still selects this company and
  // device setup still vouches for it.
  auto check_receipt = [account = s.account, devices, held = *receipt, company = r.company(),
                        generation = s.generation]() -> Result<Ok, NativeError> {
    VELMAR_TRY_VOID(account->still(generation));
    if (!account->selected(company)) return fail(company::sign_in_again());
    return devices->check_document_receipt(held);
  };
  company_device::DocumentContext context{*directory, s.lease, s.load, std::move(check_receipt),
                                          s.account->parts().document_trust, receipt->scope};
  const auto& documents = s.account->documents();
  // Status is handled before the action switch and the sheet check, so it can be answered without
  // a sheet.
  if (r.operation == Operation::document_status) {
    auto status = documents->status(context);
    if (!status) co_return fail(std::move(status).error());
    co_return status->to_json();
  }
  company_device::DocumentAction action;
  // Each case copies its card or recipient text out of the request; read has made those members
  // present for the operation. A new document operation needs a case here as well as a place in
  // the is_document range.
  switch (r.operation) {
    case Operation::prepare_document: action = company_device::PrepareDocument{}; break;
    case Operation::load_document: action = company_device::LoadDocument{}; break;
    case Operation::verify_document: action = company_device::VerifyDocument{*r.card}; break;
    case Operation::revoke_document_device: action = company_device::RevokeDocument{*r.card}; break;
    case Operation::replace_document_device:
      action = company_device::ReplaceDocument{*r.old_card, *r.new_card};
      break;
    case Operation::approve_document_recovery: action = company_device::ApproveRecovery{*r.recipient}; break;
    default: co_return fail(company::sign_in_again());
  }
  if (!s.sheet) co_return fail(company::sign_in_again());
  // The action and context are moved in, so neither may be used after this line.
  auto executing = DocumentSetup::execute(documents, r.request(), std::move(action), std::move(context), s.sheet);
  auto done = co_await std::move(executing);
  if (!done) co_return fail(std::move(done).error());
  co_return done->to_json();
}

// These two tests rely on the order of the Operation enumerators. cancel_device and
// cancel_document sit just past the ends of their ranges, as the handler settles them earlier. An
// enumerator inserted inside a range is routed with it, and one added outside goes to
// company_operation.
bool is_device(Operation op) { return op >= Operation::device_status && op <= Operation::verify_device; }
bool is_document(Operation op) { return op >= Operation::document_status && op <= Operation::approve_document_recovery; }

// Resets what the operation is about to replace.
void reset_before(CompanyAccount& account, Operation op) {
  // Replacing the selection clears the account, devices and documents. Changing members clears
  // devices and documents but leaves the selection until the new directory is kept. Preparing or
  // loading a device clears documents alone. None of this is restored if the operation then fails.
  switch (op) {
    case Operation::select:
    case Operation::create:
    case Operation::accept_invitation:
      account.invalidate();
      account.devices()->invalidate();
      account.documents()->invalidate();
      break;
    case Operation::remove_member:
    case Operation::transfer_ownership:
      account.devices()->invalidate();
      account.documents()->invalidate();
      break;
    case Operation::prepare_device:
    case Operation::load_device:
      account.documents()->invalidate();
      break;
    default:
      break;
  }
}

// The references must stay valid across every await; the handler guarantees this by awaiting the
// call from the frame that owns them.
asio::awaitable<Reply> signed_in(CompanyAccount& account, cloud::CloudState& cloud, const AccountRequest& r,
                                 std::shared_ptr<device_verification_ui::SheetHost> sheet) {
  auto permit = cloud.tokens().permit();
  if (!permit) co_return fail(std::move(permit).error());
  auto leasing = cloud::access_token(std::nullopt, cloud, *permit);
  auto lease = co_await std::move(leasing);
  if (!lease) co_return fail(std::move(lease).error());
  auto client = account.client();
  if (!client) co_return fail(std::move(client).error());
  // Comes after the lease and client are obtained, so a failed sign-in leaves the present
  // selection untouched. It also comes before the generation is read below, so the session carries
  // the number that stands after the reset.
  reset_before(account, r.operation);
  Session s{&account, &cloud, std::move(client).value(), std::move(lease).value(), {}, account.generation(),
            std::move(sheet)};
  // Set after s exists because it copies the lease handle from it. The loader then holds its own
  // handle, but the cloud state only by pointer.
  s.load = [state = &cloud, held = s.lease] { return cloud::load_bound_session(*state, held); };
  if (is_device(r.operation)) co_return co_await device_operation(s, r);
  if (is_document(r.operation)) co_return co_await document_operation(s, r);
  co_return co_await company_operation(s, r);
}

Answer answer_of(Reply reply) {
  if (!reply) return answer_error(reply.error());
  return Answer(std::move(reply).value());
}

}  // namespace

void register_company_account_handlers(catalogue::HandlerTable& table) {
  table.task(CommandId::company_account_request, [](CommandContext& ctx, CommandArgs args) -> asio::awaitable<Answer> {
    // The order matters: shape, calling window, values, then state. Nothing is looked up or
    // changed for a request that fails one of the first three.
    auto request = AccountRequest::read(args.json("request"));
    if (!request) {
      co_return catalogue::answer_error_text("invalid args `request` for command `company_account_request`: " +
                                             request.error());
    }
    if (args.calling_window() != "main")
      co_return answer_error(NativeError::invalid("Account controls belong to the main app."));
    if (!request->valid()) co_return answer_error(company::sign_in_again());
    auto account = ctx.states().try_get<CompanyAccount>();
    auto cloud = ctx.states().try_get<cloud::CloudState>();
    if (!account || !cloud)
      co_return answer_error(NativeError::unsupported("Company accounts are not available in this build"));
    // Cancels reach the running operation, so they never wait for the slot.
    if (request->operation == Operation::cancel_device) {
      account->devices()->cancel(request->request());
      co_return Answer(Json(nullptr));
    }
    if (request->operation == Operation::cancel_document) {
      account->documents()->cancel(request->request());
      co_return Answer(Json(nullptr));
    }
    // The slot is held by this local until the coroutine ends, so it covers the whole awaited
    // operation and is given back on every return path. Keep it named; a discarded result would
    // free the slot at once.
    auto running = account->begin();
    if (!running) co_return answer_error(running.error());
    auto sheet = ctx.states().try_get<device_verification_ui::SheetHost>();
    auto body = signed_in(*account, *cloud, *request, std::move(sheet));
    co_return answer_of(co_await std::move(body));
  });
}

}  // namespace velmar::company_account
