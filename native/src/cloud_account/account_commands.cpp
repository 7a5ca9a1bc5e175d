/*
 * Connects the cloud account commands to the shared CloudState and turns their results into
 * answers. Handlers look the state up per call and answer "not available" when it is absent.
 * Status and cancel both finish in account_status_answer, which hands still_signed_in to the
 * account controller as its check. Start alone runs as a plain main-thread function and answers
 * with an error on either path.
 */
#include "cloud_account/account_commands.hpp"

#include "support/coroutine_frames.hpp"

#include "cloud/auth_protocol.hpp"
#include "cloud/auth_provider.hpp"
#include "cloud/auth_verifier.hpp"
#include "cloud_account/bound_session.hpp"
#include "cloud_account/cloud_state.hpp"
#include "cloud_account/cloud_status.hpp"
#include "cloud_account/proxy.hpp"
#include "cloud_account/session_client.hpp"
#include "cloud_account/session_commands.hpp"
#include "cloud_account/sign_out.hpp"
#include "support/uuid_text.hpp"

namespace velmar::cloud {

namespace {

using catalogue::Answer;
using catalogue::CommandArgs;
using catalogue::CommandContext;
using catalogue::CommandId;

// Null when no CloudState is registered. Handlers keep the returned pointer in their coroutine
// frame, because the functions they await take the state by reference and need it alive across
// suspensions.
std::shared_ptr<CloudState> state_of(CommandContext& ctx) { return ctx.states().try_get<CloudState>(); }

Answer not_built() { return answer_error(NativeError::unsupported("The cloud account is not available in this build")); }

constexpr const char* kMainOnly = "Account controls belong to the main app.";

// What a signed-in state is held to: a lease, the account's session list
// through it (the list itself is not kept), the stored credential still
// bound to that lease, and the permit still valid.
boost::asio::awaitable<Result<Ok, NativeError>> still_signed_in(CloudState& cloud, const AuthPermit& permit) {
  // The session list and the stored credential below are both checked against this one lease, so
  // they speak for the same sign-in.
  auto lease = co_await access_token(std::nullopt, cloud, permit);
  if (!lease) co_return fail(std::move(lease).error());
  auto client = auth_sessions::SessionClient::configured(cloud);
  if (!client) co_return fail(std::move(client).error());
  if (auto list = co_await (*client)->list(cloud, *lease); !list) co_return fail(std::move(list).error());
  auto bound = co_await auth_provider::cancellable<cloud_session::NativeSessionCredential>(
      (*lease)->lifetime(), load_bound_session(cloud, *lease));
  if (!bound) co_return fail(std::move(bound).error());
  // Checked last because every await above may suspend, and the permit can lose its validity
  // meanwhile. Its result becomes the result of the whole check.
  co_return permit.check();
}

// The account screen's answer. While the account protocol is not
// configured (always, in this build) neither the controller, the token
// manager nor the stored credential is consulted.
boost::asio::awaitable<Answer> account_status_answer(CloudState& cloud) {
  if (!auth_sessions::SessionClient::configured(cloud))
    co_return Answer(auth_ui::AccountSnapshot::of(auth_ui::AccountSnapshot::Kind::Unavailable).to_json());
  // Captures `cloud` by reference, which holds because this frame awaits checked_status to its end
  // and the calling handler owns the state.
  const auth_ui::SignedInCheck check = [&cloud](const AuthPermit& permit) { return still_signed_in(cloud, permit); };
  auto snapshot = co_await cloud.account().checked_status(cloud.tokens(), check);
  co_return Answer(snapshot.to_json());
}

// Needs a T that converts to Json. The value is moved into the answer, while an error goes through
// answer_error.
template <class T>
Answer answer_of(Result<T, NativeError> r) {
  if (!r) return answer_error(r.error());
  return Answer(Json(std::move(r).value()));
}

}  // namespace

// Handlers added with `task` are coroutines and may wait; the one added with `main_thread` returns
// its answer directly. Where a command is limited to the main window, that test comes first, so
// other windows get the same refusal whether or not the state exists.
void register_cloud_account_handlers(catalogue::HandlerTable& table) {
  table.task(CommandId::cloud_status, [](CommandContext& ctx, CommandArgs) -> boost::asio::awaitable<Answer> {
    auto cloud = state_of(ctx);
    if (!cloud) co_return not_built();
    co_return answer_of(co_await cloud_status(*cloud));
  });
  table.task(CommandId::cloud_request, [](CommandContext& ctx, CommandArgs args) -> boost::asio::awaitable<Answer> {
    auto cloud = state_of(ctx);
    if (!cloud) co_return not_built();
    RouteParams params;
    // The first value that is not a string ends the command before anything is sent: {"id": 7} is
    // refused with "id is not a string". Numbers are not converted to text.
    for (const auto& [name, value] : args.json("params").items()) {
      if (!value.is_string())
        co_return catalogue::answer_error_text("invalid args `params` for command `cloud_request`: " + name +
                                               " is not a string");
      params.emplace(name, value.get<std::string>());
    }
    std::optional<nlohmann::json> body;
    // A missing body and an explicit JSON null both leave `body` empty, so cloud_request can't
    // tell them apart.
    if (args.has("body") && !args.json("body").is_null()) body = args.json("body");
    co_return answer_of(co_await cloud_request(*cloud, args.text("route"), args.text("method"), std::move(params),
                                               std::move(body)));
  });
  table.task(CommandId::cloud_account_status, [](CommandContext& ctx, CommandArgs args) -> boost::asio::awaitable<Answer> {
    if (args.calling_window() != "main") co_return answer_error(NativeError::invalid(kMainOnly));
    auto cloud = state_of(ctx);
    if (!cloud) co_return not_built();
    co_return co_await account_status_answer(*cloud);
  });
  table.task(CommandId::cloud_account_cancel, [](CommandContext& ctx, CommandArgs args) -> boost::asio::awaitable<Answer> {
    if (args.calling_window() != "main") co_return answer_error(NativeError::invalid(kMainOnly));
    const std::string attempt = args.text("attemptId");
    // A malformed id is refused before the state is looked up, so cancel only ever receives a
    // lower-case version 4 UUID.
    if (!is_lower_uuid_v4(attempt)) co_return answer_error(NativeError::invalid("Invalid account attempt."));
    auto cloud = state_of(ctx);
    if (!cloud) co_return not_built();
    cloud->account().cancel(attempt);
    // Read after the cancel, so the reply is a fresh account status and not a plain
    // acknowledgement.
    co_return co_await account_status_answer(*cloud);
  });
  table.task(CommandId::cloud_sign_out, [](CommandContext& ctx, CommandArgs) -> boost::asio::awaitable<Answer> {
    auto cloud = state_of(ctx);
    if (!cloud) co_return not_built();
    auto done = co_await cloud_sign_out(*cloud);
    if (!done) co_return answer_error(done.error());
    // Success carries no data; JSON null tells the caller that sign-out finished without an error.
    co_return Answer(Json(nullptr));
  });
  table.main_thread(CommandId::cloud_account_start, [](CommandContext&, const CommandArgs& args) -> Answer {
    if (args.calling_window() != "main") return answer_error(NativeError::invalid(kMainOnly));
    // An attempt starts only over a configured account protocol; this build
    // has none, so nothing is created, stored or sent.
    auto ready = ensure_auth_protocol_ready();
    // Both outcomes are errors: a protocol that is not ready reports its own reason, and a ready
    // one still answers "unavailable".
    return answer_error(ready ? auth_verifier::unavailable() : ready.error());
  });
  register_account_session_handlers(table);
}

}  // namespace velmar::cloud
