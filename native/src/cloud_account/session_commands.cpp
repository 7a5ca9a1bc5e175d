/*
 * Answers the account screen's commands about sessions and identities and registers their handlers
 * in the command table. A handler first looks up the cloud state, then makes sure the call comes
 * from the main window, and only then does its work; the identity command also parses its request
 * before the window test. The lists run as coroutine tasks that take a permit, obtain a lease
 * under it and pass that lease to a client. Polling and cancelling are synchronous and answer with
 * the current snapshot of the shared attempt state, and errors become error answers.
 */
#include "cloud_account/session_commands.hpp"

#include "support/coroutine_frames.hpp"

#include "cloud/auth_protocol.hpp"
#include "cloud_account/bound_session.hpp"
#include "cloud_account/identity_request.hpp"
#include "cloud_account/session_client.hpp"
#include "support/uuid_text.hpp"

namespace velmar::cloud {

namespace {

namespace asio = boost::asio;
using catalogue::Answer;
using catalogue::CommandArgs;
using catalogue::CommandContext;
using catalogue::CommandId;
using auth_identity::IdentityRequest;

Answer not_built() { return answer_error(NativeError::unsupported("The cloud account is not available in this build")); }

bool from_main(const CommandArgs& args) { return args.calling_window() == "main"; }
Answer other_window() { return answer_error(NativeError::invalid("Account controls belong to the main app.")); }

// The snapshot the account screen polls; idle while the protocol is not
// configured.
Answer session_action(CloudState& cloud) {
  // A default snapshot serialises to {"phase":"idle"}, so the screen can go on polling without
  // having to handle an error.
  if (!auth_sessions::SessionClient::configured(cloud)) return Answer(auth_action_ui::SessionActionSnapshot{}.to_json());
  return Answer(cloud.session_actions().snapshot().to_json());
}

// Each step needs the one before it: the client shows that the protocol is configured, the permit
// ties the work to the current lifetime, and the lease is obtained under that permit. The first
// failure is returned unchanged. The client's shared pointer stays in this frame and so outlives
// the awaited call.
asio::awaitable<Result<Json, NativeError>> list_sessions(CloudState& cloud) {
  auto client = auth_sessions::SessionClient::configured(cloud);
  if (!client) co_return fail(std::move(client).error());
  auto permit = cloud.tokens().permit();
  if (!permit) co_return fail(std::move(permit).error());
  auto lease = co_await access_token(std::nullopt, cloud, *permit);
  if (!lease) co_return fail(std::move(lease).error());
  auto list = co_await (*client)->list(cloud, std::move(lease).value());
  if (!list) co_return fail(std::move(list).error());
  co_return auth_sessions::sessions_json(*list);
}

asio::awaitable<Result<Json, NativeError>> list_identities(CloudState& cloud) {
  auto permit = cloud.tokens().permit();
  if (!permit) co_return fail(std::move(permit).error());
  auto leased = co_await access_token(std::nullopt, cloud, *permit);
  if (!leased) co_return fail(std::move(leased).error());
  token::LeaseHandle lease = std::move(leased).value();
  auto client = auth_identity::IdentityClient::configured(cloud);
  if (!client) co_return fail(std::move(client).error());
  CloudState* state = &cloud;
  // The loader is handed over uncalled, leaving it to the client when the credential is read. It
  // holds its own reference to the lease but just a pointer to the cloud state, which must
  // therefore outlive the listing.
  auth_identity::LoadSession load = [state, lease] { return load_bound_session(*state, lease); };
  auto list = co_await client->list(lease, std::move(load));
  if (!list) co_return fail(std::move(list).error());
  co_return list->reply();
}

asio::awaitable<Result<Json, NativeError>> identity_request(CloudState& cloud, const IdentityRequest& request) {
  using Op = IdentityRequest::Operation;
  // Tested once for all operations. Without a configured client a status poll still gets the
  // default snapshot, while listing, cancelling, linking and unlinking get the error.
  if (auto ready = auth_identity::IdentityClient::configured(cloud); !ready) {
    if (request.operation == Op::Status) co_return auth_identity_ui::IdentitySnapshot{}.reply();
    co_return fail(std::move(ready).error());
  }
  switch (request.operation) {
    case Op::List:
      co_return co_await list_identities(cloud);
    case Op::Status:
      co_return cloud.identities().snapshot().reply();
    case Op::Cancel:
      // The snapshot is taken after the cancel, so the reply already shows its effect and the page
      // needs no extra poll.
      cloud.identities().cancel(request.attempt_id);
      co_return cloud.identities().snapshot().reply();
    case Op::Link:
    case Op::Unlink:
      break;
  }
  // A change is made only after a re-authentication in the browser, which
  // this build cannot start.
  auto reauthentication = ReauthenticationClient::configured();
  co_return fail(reauthentication ? auth_verifier::unavailable() : std::move(reauthentication).error());
}

// Joins the two result styles: a failure becomes an error answer, a value is moved out and wrapped
// as JSON.
template <class T>
Answer answer_of(Result<T, NativeError> r) {
  if (!r) return answer_error(r.error());
  return Answer(Json(std::move(r).value()));
}

}  // namespace

void register_account_session_handlers(catalogue::HandlerTable& table) {
  // The arguments are taken by value so that they live in the coroutine's frame across its
  // suspensions.
  table.task(CommandId::cloud_account_sessions, [](CommandContext& ctx, CommandArgs args) -> asio::awaitable<Answer> {
    auto cloud = ctx.states().try_get<CloudState>();
    if (!cloud) co_return not_built();
    if (!from_main(args)) co_return other_window();
    co_return answer_of(co_await list_sessions(*cloud));
  });
  table.main_thread(CommandId::cloud_account_revoke_session, [](CommandContext& ctx, const CommandArgs& args) -> Answer {
    auto cloud = ctx.states().try_get<CloudState>();
    if (!cloud) return not_built();
    if (!from_main(args)) return other_window();
    // Serves as a check alone: a protocol that is not configured is reported ahead of anything
    // about re-authentication.
    auto client = auth_sessions::SessionClient::configured(*cloud);
    if (!client) return answer_error(client.error());
    // A revocation runs only after a re-authentication in the browser,
    // which this build cannot start: no attempt is made.
    auto reauthentication = ReauthenticationClient::configured();
    return answer_error(reauthentication ? auth_verifier::unavailable() : reauthentication.error());
  });
  table.main_thread(CommandId::cloud_account_session_action, [](CommandContext& ctx, const CommandArgs& args) -> Answer {
    auto cloud = ctx.states().try_get<CloudState>();
    if (!cloud) return not_built();
    if (!from_main(args)) return other_window();
    return session_action(*cloud);
  });
  table.main_thread(CommandId::cloud_account_cancel_session_action,
                    [](CommandContext& ctx, const CommandArgs& args) -> Answer {
                      auto cloud = ctx.states().try_get<CloudState>();
                      if (!cloud) return not_built();
                      if (!from_main(args)) return other_window();
                      // The id comes from the page, so its form is checked before it reaches the
                      // controller; text that is not a lower-case version 4 UUID is refused and
                      // leaves the pending attempt alone.
                      const std::string attempt = args.text("attemptId");
                      if (!is_lower_uuid_v4(attempt)) return answer_error(NativeError::invalid("Invalid session action."));
                      cloud->session_actions().cancel(attempt);
                      return session_action(*cloud);
                    });
  table.task(CommandId::cloud_account_identity_request,
             [](CommandContext& ctx, CommandArgs args) -> asio::awaitable<Answer> {
               auto cloud = ctx.states().try_get<CloudState>();
               if (!cloud) co_return not_built();
               // Parsing precedes the window test, so a malformed request gets the argument error
               // whichever window sent it. The text carries the parser's own reason after the
               // command's name.
               auto request = IdentityRequest::parse(args.json("request"));
               if (!request) {
                 co_return catalogue::answer_error_text(
                     "invalid args `request` for command `cloud_account_identity_request`: " + request.error());
               }
               if (!from_main(args)) co_return other_window();
               co_return answer_of(co_await identity_request(*cloud, *request));
             });
}

}  // namespace velmar::cloud
