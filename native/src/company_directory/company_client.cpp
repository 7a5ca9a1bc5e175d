/*
 * Turns company calls into HTTP exchanges made under one token lease, and turns the replies into
 * checked records or verified directories. Apart from fetch, the calls check their arguments,
 * build a route and body and pass them to json, which checks the lease and credential, sends, and
 * checks both again before giving up the reply bytes. The caller then parses those bytes and
 * compares them with what it asked for; one mismatch refuses the whole reply. A bad address, a
 * failed transport or a storable reply gives the unavailable error, while an ended lease, refused
 * arguments or an unfitting reply mostly give the sign-in-again error. No call keeps its result in
 * the client.
 */
#include "company_directory/company_client.hpp"

#include "support/header_value.hpp"

#include <algorithm>
#include <limits>
#include <set>
#include <utility>

#include "cloud/auth_lifetime.hpp"
#include "cloud/auth_verifier.hpp"
#include "company/account_error.hpp"
#include "company/company_name.hpp"
#include "company/uuid_forms.hpp"
#include "company_directory/company_wire.hpp"
#include "cloud/auth_provider.hpp"
#include "support/uuid_text.hpp"

namespace velmar::company_directory {
namespace {

namespace asio = boost::asio;
using cloud::WipedText;
using cloud_session::NativeSessionCredential;
using company::sign_in_again;

NativeError unavailable() { return cloud::auth_verifier::unavailable(); }

// A lease without a lifetime counts as ended, so callers need no separate null check.
bool ended(const cloud::TokenLease& lease) { return !lease.lifetime() || lease.lifetime()->invalidated(); }

// Joins the parts without escaping, so callers first check that a textual id is a lowercase v4
// UUID or render it with uuid_text. The result has no leading slash because it is resolved against
// the base address; rest brings its own, as in "/directory".
std::string companies_route(std::string_view company, std::string_view rest) {
  return "v1/chat/companies/" + std::string(company) + std::string(rest);
}

// A reply record read strictly from its object or array form.
template <class T>
std::optional<T> read_reply(const WipedText& reply) {
  // Bad JSON and a record that does not fit both end as nullopt; the callers answer either with
  // the same error.
  auto parsed = company::parse_company_json(reply.view());
  if (!parsed) return std::nullopt;
  auto record = company::read_record<T>(*parsed);
  if (!record) return std::nullopt;
  return std::move(record).value();
}

// The list form of read_reply: one result for the whole array, with no partial list on failure. An
// empty list is still a value, so callers must test the optional and not the size.
template <class T>
std::optional<std::vector<T>> read_reply_list(const WipedText& reply) {
  auto parsed = company::parse_company_json(reply.view());
  if (!parsed) return std::nullopt;
  auto records = company::read_records<T>(*parsed);
  if (!records) return std::nullopt;
  return std::move(records).value();
}

// Compares b with the room left above a, since adding first could wrap around to a small number.
// For example 7 and 2 give 9, while the maximum less one and 2 give the maximum.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

}  // namespace

CompanyDirectoryClient::CompanyDirectoryClient(std::string base, cloud::auth_wire::NativeHttp executor,
                                               DirectoryRules rules)
    : base_(std::move(base)), executor_(executor), rules_(std::move(rules)) {}

Result<CompanyDirectoryClient, NativeError> CompanyDirectoryClient::configured() { return fail(unavailable()); }

// Fails unless the lease has a verified binding with a secret and both header values can be sent.
// The bearer token is judged with its "Bearer " prefix, exactly as request sends it.
Result<Ok, NativeError> CompanyDirectoryClient::sendable_credentials(const cloud::TokenLease& lease) {
  auto binding = lease.verified_binding();
  if (!binding || !(*binding)->bindingSecret) return fail(sign_in_again());
  WipedText bearer("Bearer " + std::string(lease.bearer_token()));
  if (!sendable_header_value(bearer.view()) ||
      !sendable_header_value((*binding)->bindingSecret->view()))
    return fail(sign_in_again());
  return Ok{};
}

// The address is resolved before the credentials are looked at, so a bad route gives the
// unavailable error even when the lease is unusable too.
Result<HttpRequest, NativeError> CompanyDirectoryClient::request(const cloud::TokenLease& lease,
                                                                 std::string_view route,
                                                                 const std::optional<Json>& body,
                                                                 std::uint64_t limit) const {
  auto url = cloud::auth_wire::resolve_route(base_, route);
  if (!url) return fail(unavailable());
  VELMAR_TRY_VOID(sendable_credentials(lease));
  // Dereferences the binding and its secret without a test: sendable_credentials has just proved
  // both present, so this line must stay after it.
  const std::string_view secret = (*lease.verified_binding())->bindingSecret->view();
  WipedText bearer("Bearer " + std::string(lease.bearer_token()));
  HttpRequest out;
  // The presence of a body alone picks the method; a route that needs POST must therefore pass a
  // body.
  out.method = body ? "POST" : "GET";
  out.url = std::move(*url);
  out.headers = {{"Authorization", bearer.plain_copy()},
                 {"Velmar-Session-Binding", std::string(secret)},
                 {"Accept", "application/json"},
                 {"Cache-Control", "no-store"}};
  if (body) {
    out.headers.push_back({"Content-Type", "application/json"});
    out.body = body->dump();
  }
  // The same limit goes to the transport here and to read_json in exchange, so callers pass one
  // value to both.
  out.response_body_limit = limit;
  return out;
}

asio::awaitable<Result<WipedText, NativeError>> CompanyDirectoryClient::exchange(HttpRequest request,
                                                                                std::uint64_t limit) const {
  auto answer = co_await executor_.execute(std::move(request));
  // The transport's own error is dropped; callers see just the unavailable error.
  if (!answer) co_return fail(unavailable());
  cloud::auth_wire::WireResponse response = std::move(answer).value();
  // A reply a cache could keep is dropped whatever it says.
  if (!forbids_storing(response.headers)) co_return fail(unavailable());
  auto body = cloud::auth_wire::read_json(std::move(response), limit);
  // Only a failure classed as ClientError asks the user to sign in again. Other read failures
  // count as the service being unavailable.
  if (!body) {
    co_return fail(body.error() == cloud::auth_wire::ReadFailure::ClientError ? sign_in_again() : unavailable());
  }
  co_return std::move(body).value();
}

// Loads the stored credential anew on each call and compares it with the lease's binding. Both
// parameters are references used across a suspension, so the calling coroutine must hold the lease
// and the loader until this finishes.
asio::awaitable<Result<Ok, NativeError>> CompanyDirectoryClient::still_standing(const cloud::TokenLease& lease,
                                                                                const LoadCredential& load) const {
  auto credential = co_await cloud::auth_provider::cancellable<NativeSessionCredential>(lease.lifetime(), load());
  if (!credential) co_return fail(std::move(credential).error());
  // Tested after the load, not before, because the lease may end or expire while the load is
  // waiting.
  if (ended(lease) || lease.is_expired_at(rules_.clock->wall())) co_return fail(sign_in_again());
  auto binding = lease.verified_binding();
  if (!binding || !(*binding)->matches(*credential)) co_return fail(sign_in_again());
  co_return Ok{};
}

// Runs the exchange in a fixed order: lease check, credential check, building, permit, sending,
// credential check again. The reply is returned unparsed, and its meaning is left to the caller.
asio::awaitable<Result<WipedText, NativeError>> CompanyDirectoryClient::json(std::string route,
                                                                            std::optional<Json> body,
                                                                            std::uint64_t limit, Lease lease,
                                                                            LoadCredential load) const {
  if (ended(*lease) || !lease->verified_binding()) co_return fail(sign_in_again());
  if (auto standing = co_await still_standing(*lease, load); !standing) co_return fail(std::move(standing).error());
  auto built = request(*lease, route, body, limit);
  if (!built) co_return fail(std::move(built).error());
  // The last look at the lifetime before sending, since loading the credential may have taken a
  // while.
  if (auto permit = cloud::AuthPermit(lease->lifetime()).check(); !permit) co_return fail(std::move(permit).error());
  auto reply = co_await cloud::auth_provider::cancellable<WipedText>(lease->lifetime(), exchange(std::move(built).value(), limit));
  if (!reply) co_return fail(std::move(reply).error());
  // A reply that arrives after the lease or credential has changed is dropped. An error here does
  // not mean the request had no effect: a POST may already have been carried out.
  if (auto standing = co_await still_standing(*lease, load); !standing) co_return fail(std::move(standing).error());
  co_return std::move(reply).value();
}

asio::awaitable<Result<VerifiedCompanyDirectory, NativeError>> CompanyDirectoryClient::fetch(
    const trust::Uuid& company, Lease lease, LoadCredential load) const {
  // Copied into the coroutine because the parameter is a reference and the value is needed after
  // suspensions. The copy is made when the coroutine first runs, so the caller's object must live
  // until then.
  const trust::Uuid wanted = company;
  if (ended(*lease)) co_return fail(sign_in_again());
  auto remaining = lease->remaining_lifetime_at(rules_.clock->wall());
  if (!remaining) co_return fail(std::move(remaining).error());
  // Fixes the deadline before any waiting, on the monotonic clock, so that neither a slow exchange
  // nor a change of wall time extends it. With 90 s left at monotonic 1000 s the deadline is 1090
  // s, even if the reply takes 10 s.
  const auto first_deadline = rules_.clock->monotonic() +
                              std::chrono::duration_cast<VerifiedCompanyDirectory::Deadline::duration>(*remaining);
  if (!lease->verified_binding()) co_return fail(sign_in_again());
  if (auto standing = co_await still_standing(*lease, load); !standing) co_return fail(std::move(standing).error());
  if (auto permit = cloud::AuthPermit(lease->lifetime()).check(); !permit) co_return fail(std::move(permit).error());
  // A directory call judges its header values before its address.
  if (auto sendable = sendable_credentials(*lease); !sendable) co_return fail(std::move(sendable).error());
  // request repeats the header check, but after resolving the address. With both at fault, this
  // call therefore gives the sign-in-again error where json would give the unavailable one.
  auto built = request(*lease, companies_route(company::uuid_text(wanted), "/directory"), std::nullopt,
                       kDirectoryLimit);
  if (!built) co_return fail(std::move(built).error());
  auto reply = co_await cloud::auth_provider::cancellable<WipedText>(lease->lifetime(),
                                                        exchange(std::move(built).value(), kDirectoryLimit));
  if (!reply) co_return fail(std::move(reply).error());
  auto snapshot = trust::directory::decode(reply->view());
  if (!snapshot) co_return fail(sign_in_again());
  // The same second check as in json, made before the decoded snapshot is verified for the wanted
  // company.
  if (auto standing = co_await still_standing(*lease, load); !standing) co_return fail(std::move(standing).error());
  auto verified = verify_snapshot(std::move(*snapshot), wanted, lease, rules_);
  if (!verified) co_return fail(std::move(verified).error());
  VerifiedCompanyDirectory bounded = verified->bounded_by(first_deadline);
  // Reads the bounded directory once before returning it, so one that is already unusable comes
  // back as an error instead of a value.
  if (auto usable = bounded.snapshot(); !usable) co_return fail(std::move(usable).error());
  co_return bounded;
}

// Decoding comes first, so an unreadable reply is reported before a company id that does not
// parse. The id comes from the caller, not from the reply, and is what the snapshot is verified
// against.
Result<VerifiedCompanyDirectory, NativeError> CompanyDirectoryClient::verified(const WipedText& reply,
                                                                               std::string_view company,
                                                                               Lease lease) const {
  auto snapshot = trust::directory::decode(reply.view());
  if (!snapshot) return fail(sign_in_again());
  VELMAR_TRY(company::CompanySelection selection, company::CompanySelection::parse(company));
  return verify_snapshot(std::move(*snapshot), selection.id(), std::move(lease), rules_);
}

// Accepts the returned directory only if it shows the change. Quoting revision 7, a removal needs
// a reply at revision 8 or later and a transfer one at 9 or later; a higher number is allowed, as
// other changes may have landed in between.
asio::awaitable<Result<VerifiedCompanyDirectory, NativeError>> CompanyDirectoryClient::change_member(
    std::string company, company::ChangeMember change, bool transfer, Lease lease, LoadCredential load) const {
  // Revision 0 is refused along with values above the limit. The ids must be in lowercase form
  // because they go into the request as given and the target is later compared as text with
  // uuid_text.
  if (!is_lower_uuid_v4(company) || !is_lower_uuid_v4(change.target_user) || change.revision < 1 ||
      change.revision > kMaxRevision) {
    co_return fail(sign_in_again());
  }
  const std::string route = companies_route(company, transfer ? "/ownership/transfer" : "/members/remove");
  // The revision travels as a decimal string, so 7 is sent as "7".
  Json body{{"targetUser", change.target_user}, {"revision", std::to_string(change.revision)}};
  auto reply = co_await json(route, std::move(body), kDirectoryLimit, lease, load);
  if (!reply) co_return fail(std::move(reply).error());
  auto snapshot = trust::directory::decode(reply->view());
  if (!snapshot) co_return fail(sign_in_again());
  auto binding = lease->verified_binding();
  if (!binding) co_return fail(sign_in_again());
  // Removing is one change of the directory, handing over two (the new
  // owner and the old one's new role).
  if (snapshot->revision < saturating_add(change.revision, transfer ? 2 : 1)) co_return fail(sign_in_again());
  // Without a role this asks whether the user is listed at all; with one, the role must match too.
  const auto listed = [&](std::string_view user, std::optional<trust::MemberRole> role) {
    return std::any_of(snapshot->members.begin(), snapshot->members.end(), [&](const AccountMember& m) {
      return company::uuid_text(m.user) == user && (!role || m.role == *role);
    });
  };
  // A transfer must show the target as owner and the signed-in user as admin, so both halves are
  // proved. A removal must leave the target unlisted in any role.
  const bool applied = transfer ? listed(change.target_user, trust::MemberRole::owner) &&
                                      listed((*binding)->userId, trust::MemberRole::admin)
                                : !listed(change.target_user, std::nullopt);
  if (!applied) co_return fail(sign_in_again());
  auto selection = company::CompanySelection::parse(company);
  if (!selection) co_return fail(std::move(selection).error());
  co_return verify_snapshot(std::move(*snapshot), selection->id(), lease, rules_);
}

asio::awaitable<Result<std::vector<company::CompanySummary>, NativeError>> CompanyDirectoryClient::list_companies(
    Lease lease, LoadCredential load) const {
  auto reply = co_await json("v1/chat/companies", std::nullopt, kListLimit, lease, load);
  if (!reply) co_return fail(std::move(reply).error());
  auto companies = read_reply_list<company::CompanySummary>(*reply);
  // Up to 8 companies are accepted, and an empty list is a valid answer.
  if (!companies || companies->size() > 8) co_return fail(sign_in_again());
  std::set<trust::Uuid> seen;
  for (const auto& summary : *companies) {
    // The insert does the duplicate test: its second value is false for an id already seen. One
    // bad or repeated entry refuses the whole list rather than being skipped.
    if (!trust::is_uuid_v4(summary.id) || !company::valid_name(summary.name) || !seen.insert(summary.id).second) {
      co_return fail(sign_in_again());
    }
  }
  co_return std::move(*companies);
}

asio::awaitable<Result<company::CompanyReceipt, NativeError>> CompanyDirectoryClient::create_company(
    company::CreateCompany create, Lease lease, LoadCredential load) const {
  // Checked before sending, so bad input costs no exchange. The request id doubles as the new
  // company's id, which lets the receipt be matched to this call.
  if (!is_lower_uuid_v4(create.request_id) || !company::valid_name(create.name) ||
      !company::valid_name(create.member_name)) {
    co_return fail(sign_in_again());
  }
  Json body{{"accountId", create.request_id}, {"name", create.name}, {"ownerName", create.member_name}};
  auto reply = co_await json("v1/chat/companies", std::move(body), kReceiptLimit, lease, load);
  if (!reply) co_return fail(std::move(reply).error());
  auto receipt = read_reply<company::CompanyReceipt>(*reply);
  // The new company takes the id its creator chose, under the name asked for.
  if (!receipt || company::uuid_text(receipt->id) != create.request_id || receipt->name != create.name) {
    co_return fail(sign_in_again());
  }
  co_return std::move(*receipt);
}

asio::awaitable<Result<std::vector<company::CompanyInvitation>, NativeError>> CompanyDirectoryClient::invitations(
    std::optional<std::string> company, Lease lease, LoadCredential load) const {
  if (company && !is_lower_uuid_v4(*company)) co_return fail(sign_in_again());
  const std::string route = company ? companies_route(*company, "/invitations") : "v1/chat/invitations";
  // Taken before the exchange, so the invitations are judged against the time of asking, not the
  // time the reply arrived. A clock failure ends the call with nothing sent.
  auto now = now_ms(*rules_.clock);
  if (!now) co_return fail(std::move(now).error());
  auto reply = co_await json(route, std::nullopt, kInvitationsLimit, lease, load);
  if (!reply) co_return fail(std::move(reply).error());
  auto listed = read_reply_list<company::CompanyInvitation>(*reply);
  if (!listed || listed->size() > 100) co_return fail(sign_in_again());
  auto binding = lease->verified_binding();
  // Keyed by company and invitation id together: the same invitation id under two companies is
  // accepted, the same pair twice is not.
  std::set<std::pair<trust::Uuid, trust::Uuid>> seen;
  for (const auto& invitation : *listed) {
    if (!company::CompanyInvitation::valid(invitation, *now)) co_return fail(sign_in_again());
    // With a company given, entries must belong to it; without one, they must target the signed-in
    // user. A missing binding then fails each entry, though an empty list still passes.
    const bool addressed = company ? company::uuid_text(invitation.company_id) == *company
                                   : binding && company::uuid_text(invitation.target_user) == (*binding)->userId;
    if (!addressed || !seen.insert({invitation.company_id, invitation.id}).second) co_return fail(sign_in_again());
  }
  co_return std::move(*listed);
}

asio::awaitable<Result<company::CompanyInvitation, NativeError>> CompanyDirectoryClient::invite(
    std::string company, company::InviteMember invite, Lease lease, LoadCredential load) const {
  if (!is_lower_uuid_v4(company) || !company::InviteMember::valid(invite)) co_return fail(sign_in_again());
  auto now = now_ms(*rules_.clock);
  if (!now) co_return fail(std::move(now).error());
  Json body{{"id", invite.id},
            {"targetUser", invite.target_user},
            {"targetName", invite.target_name},
            {"role", trust::role_text(invite.role)}};
  auto reply = co_await json(companies_route(company, "/invitations"), std::move(body), kInviteLimit, lease, load);
  if (!reply) co_return fail(std::move(reply).error());
  auto sent = read_reply<company::CompanyInvitation>(*reply);
  // The reply must repeat the company, id, target, name and role that were sent. A valid
  // invitation that differs in one of them is refused, for example one with another role.
  if (!sent || !company::CompanyInvitation::valid(*sent, *now) || company::uuid_text(sent->company_id) != company ||
      company::uuid_text(sent->id) != invite.id || company::uuid_text(sent->target_user) != invite.target_user ||
      sent->target_name != invite.target_name || sent->role != invite.role) {
    co_return fail(sign_in_again());
  }
  co_return std::move(*sent);
}

asio::awaitable<Result<VerifiedCompanyDirectory, NativeError>> CompanyDirectoryClient::accept_invitation(
    std::string company, std::string invitation, Lease lease, LoadCredential load) const {
  if (!is_lower_uuid_v4(company) || !is_lower_uuid_v4(invitation)) co_return fail(sign_in_again());
  Json body{{"id", invitation}};
  auto reply = co_await json(companies_route(company, "/invitations/accept"), std::move(body), kDirectoryLimit,
                             lease, load);
  if (!reply) co_return fail(std::move(reply).error());
  // The reply is the company's directory rather than a receipt, hence the larger limit above and
  // the verification here.
  co_return verified(*reply, company, lease);
}

// Shared by declining and revoking, which differ just in the last part of the route. The action is
// a view used inside a coroutine, so it must outlive the call; both callers pass string literals.
asio::awaitable<Result<company::Receipt, NativeError>> CompanyDirectoryClient::decide(std::string_view action,
                                                                                      std::string company,
                                                                                      std::string invitation,
                                                                                      Lease lease,
                                                                                      LoadCredential load) const {
  if (!is_lower_uuid_v4(company) || !is_lower_uuid_v4(invitation)) co_return fail(sign_in_again());
  Json body{{"id", invitation}};
  auto reply = co_await json(companies_route(company, "/invitations/" + std::string(action)), std::move(body),
                             kReceiptLimit, lease, load);
  if (!reply) co_return fail(std::move(reply).error());
  auto receipt = read_reply<company::Receipt>(*reply);
  // The receipt must name the invitation that was decided, so a reply about another one is
  // refused.
  if (!receipt || receipt->id != invitation) co_return fail(sign_in_again());
  co_return std::move(*receipt);
}

asio::awaitable<Result<company::Receipt, NativeError>> CompanyDirectoryClient::decline_invitation(
    std::string company, std::string invitation, Lease lease, LoadCredential load) const {
  co_return co_await decide("decline", std::move(company), std::move(invitation), std::move(lease), std::move(load));
}

asio::awaitable<Result<company::Receipt, NativeError>> CompanyDirectoryClient::revoke_invitation(
    std::string company, std::string invitation, Lease lease, LoadCredential load) const {
  co_return co_await decide("revoke", std::move(company), std::move(invitation), std::move(lease), std::move(load));
}

}  // namespace velmar::company_directory
