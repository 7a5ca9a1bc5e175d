/*
 * Turns locked-files commands into calls on the shared LockedFilesCore and their results into JSON
 * answers. Most handlers take their arguments in the coroutine, move them into a body and give it
 * to on_core, which runs it on the blocking pool and may then emit the state event. The auto-lock,
 * lock-now and touch handlers call the core directly. The file commands authorise their paths
 * inside the body, before anything is read, written or converted.
 */
#include "locked/locked_commands.hpp"

#include "fs/authorize.hpp"
#include "fs/pool_answer.hpp"
#include "locked/locked_file_ops.hpp"
#include "locked/locked_messages.hpp"
#include "locked/owner_check.hpp"
#include "support/platform_words.hpp"

namespace velmar::locked {

namespace {

using catalogue::Answer;
using catalogue::CommandArgs;
using catalogue::CommandContext;
using catalogue::CommandId;
using JsonResult = Result<Json, NativeError>;
using Awaitable = boost::asio::awaitable<Answer>;

// The shared pointer keeps the core alive for as long as a handler or its pool task holds it.
Result<std::shared_ptr<LockedFilesCore>, NativeError> core_of(CommandContext& ctx) {
  auto core = ctx.states().try_get<LockedFilesCore>();
  if (!core) return fail(NativeError::unsupported("Locked files are not available in this build"));
  return core;
}

// Passes an error through as it is; a value goes to the to_json overload for its type.
template <class T>
JsonResult as_json(Result<T, NativeError> r) {
  if (!r) return fail(std::move(r).error());
  return to_json(*r);
}
// For calls that succeed without a value, which answer with JSON null.
JsonResult as_null(Result<Ok, NativeError> r) {
  if (!r) return fail(std::move(r).error());
  return Json(nullptr);
}

// A body on the blocking pool over the core; `then_emit` sends the state
// event once the work has ended, whatever its outcome. A task that ends
// without an answer is refused as "<task> task failed: <why>".
template <class Fn>
Awaitable on_core(CommandContext& ctx, std::string task, bool then_emit, Fn fn) {
  // `task` and `fn` are taken by value, so they live in the coroutine frame across the wait below;
  // `ctx` is a reference and must stay valid until the answer is returned.
  auto core = core_of(ctx);
  if (!core) co_return answer_error(core.error());
  std::shared_ptr<LockedFilesCore> c = *core;
  auto body = [c, fn = std::move(fn)]() -> JsonResult { return fn(*c); };
  auto crashed = [task](const std::string& why) { return NativeError::invalid(task + " task failed: " + why); };
  Answer answer = co_await answer_pool_task(ctx, std::move(crashed), std::move(body));
  // Runs after the pool task has ended and before co_return, so the event shows the state the work
  // left behind and is sent before this coroutine hands back its answer.
  if (then_emit) c->emit_state();
  co_return answer;
}

// A PIN, a key or the text of a locked file, moved into a buffer that is
// wiped once the work that holds it ends; the decoded arguments are wiped
// where it lay.
age::WipedBytes take_secret(CommandArgs& args, std::string_view key) {
  // get_ref reads the string in place, where a plain get would make one more copy that nobody
  // wipes. The copy must be made before wipe_text clears the argument.
  age::WipedBytes secret = age::wiped_copy(args.json(key).get_ref<const std::string&>());
  args.wipe_text(key);
  return secret;
}

std::optional<age::WipedBytes> take_optional_secret(CommandArgs& args, std::string_view key) {
  // Absent is kept apart from empty: for change_pin, no current PIN is not the same as an empty
  // guess.
  if (!args.has(key)) return std::nullopt;
  return take_secret(args, key);
}

Awaitable status(CommandContext& ctx, CommandArgs) {
  // No event is asked of on_core here, because the core's status emits one itself when it finds
  // that the session has just expired.
  auto body = [](LockedFilesCore& c) { return as_json(c.status()); };
  co_return co_await on_core(ctx, "Locked files status", false, std::move(body));
}

Awaitable setup(CommandContext& ctx, CommandArgs args) {
  // The capture is evaluated here, before the pool task starts, so the PIN has already left `args`
  // when the work begins.
  auto body = [pin = take_secret(args, "pin")](LockedFilesCore& c) -> JsonResult {
    // The answer carries the new identity's text, the same text that import_recovery_key accepts
    // later.
    VELMAR_TRY(std::string key, c.setup(pin.view()));
    return Json(std::move(key));
  };
  co_return co_await on_core(ctx, "Locked files setup", true, std::move(body));
}

Awaitable unlock_with_pin(CommandContext& ctx, CommandArgs args) {
  // A wrong PIN, a wait or a demand for owner authentication is a normal answer, told apart by
  // `kind`; an error means that the attempt could not be carried through. The state event follows
  // in each case.
  auto body = [pin = take_secret(args, "pin")](LockedFilesCore& c) { return as_json(c.unlock_with_pin(pin.view())); };
  co_return co_await on_core(ctx, "Unlock", true, std::move(body));
}

Awaitable change_pin(CommandContext& ctx, CommandArgs args) {
  auto body = [current = take_optional_secret(args, "current"), pin = take_secret(args, "pin")](LockedFilesCore& c) {
    // Left empty when no current PIN came, which the core accepts only while an owner confirmation
    // is fresh.
    std::optional<std::string_view> given;
    if (current) given = current->view();
    return as_null(c.change_pin(given, pin.view()));
  };
  // Changing the PIN neither opens nor closes the session, so no state event is needed.
  co_return co_await on_core(ctx, "Change PIN", false, std::move(body));
}

Awaitable recovery_key(CommandContext& ctx, CommandArgs) {
  auto body = [](LockedFilesCore& c) -> JsonResult {
    // The core asks for a fresh owner confirmation here, not just for an unlocked session.
    VELMAR_TRY(std::string key, c.recovery_key());
    return Json(std::move(key));
  };
  co_return co_await on_core(ctx, "Recovery key", false, std::move(body));
}

Awaitable import_recovery_key(CommandContext& ctx, CommandArgs args) {
  // `replace` is false unless given, so swapping out a different installed key has to be asked
  // for.
  auto body = [key = take_secret(args, "key"), pin = take_secret(args, "pin"),
               replace = args.opt_boolean("replace").value_or(false)](LockedFilesCore& c) {
    return as_null(c.import_recovery_key(key.view(), pin.view(), replace));
  };
  co_return co_await on_core(ctx, "Import recovery key", true, std::move(body));
}

Awaitable set_auto_lock(CommandContext& ctx, CommandArgs args) {
  auto core = core_of(ctx);
  if (!core) co_return answer_error(core.error());
  std::optional<std::uint32_t> minutes;
  if (auto given = args.opt_unsigned_int("minutes")) minutes = static_cast<std::uint32_t>(*given);
  // Called without the pool, since it changes only the session in memory and does not reach the
  // secret store.
  auto done = (*core)->set_auto_lock(minutes);
  if (!done) co_return answer_error(done.error());
  co_return Json(nullptr);
}

Awaitable lock_now(CommandContext& ctx, CommandArgs) {
  auto core = core_of(ctx);
  if (!core) co_return answer_error(core.error());
  // The result is looked at only after the event has been sent, so listeners are told the state
  // even when locking failed.
  auto done = (*core)->lock_now();
  (*core)->emit_state();
  if (!done) co_return answer_error(done.error());
  co_return Json(nullptr);
}

Awaitable touch(CommandContext& ctx, CommandArgs) {
  auto core = core_of(ctx);
  if (!core) co_return answer_error(core.error());
  auto still = (*core)->touch();
  if (!still) co_return answer_error(still.error());
  // False covers both a session that has just expired and one that was locked already. The core's
  // touch emits nothing itself, so the event is sent from here.
  if (!*still) (*core)->emit_state();
  co_return Json(*still);
}

Awaitable unlock_with_owner_auth(CommandContext& ctx, CommandArgs args) {
  // A missing OwnerCheck is no error yet; the body turns it into Unavailable, which ends in
  // `unsupported`.
  auto check = ctx.states().try_get<OwnerCheck>();
  std::string reason = args.text("reason");
  // A reason the prompt could not carry whole falls back to the default.
  if (reason.find('\0') != std::string::npos) reason.clear();
  auto body = [check, reason = std::move(reason)](LockedFilesCore& c) -> JsonResult {
                               const OwnerVerdict verdict =
                                   check ? check->evaluate(reason) : OwnerVerdict::Unavailable;
                               switch (verdict) {
                                 case OwnerVerdict::Approved: {
                                   // Approval alone is not enough: true is answered only once the
                                   // core has opened the session, and a missing key still ends in
                                   // an error.
                                   VELMAR_TRY_VOID(c.owner_auth_succeeded());
                                   return Json(true);
                                 }
                                 case OwnerVerdict::Refused:
                                   // A refusal is an answer, not an error, and leaves the session
                                   // as it was.
                                   return Json(false);
                                 case OwnerVerdict::Unavailable:
                                   break;
                               }
                               return fail(NativeError::unsupported(messages::kOwnerCheckUnavailable));
                             };
  co_return co_await on_core(ctx, platform_words::kPasswordConfirmation, true, std::move(body));
}

// --- locked files on disk ---------------------------------------------------

Awaitable read_file(CommandContext& ctx, CommandArgs args) {
  // The body holds only a reference to the states, so they must outlive the pool task; on_core
  // waits for that task before this handler returns.
  auto body = [&states = ctx.states(), path = args.text("path")](LockedFilesCore& c) -> JsonResult {
                               // A path that is not granted ends the body here, before read_locked
                               // can touch the file.
                               VELMAR_TRY(GrantedPath p, authorize_existing_for_roles(states, path, kDocumentRoles));
                               VELMAR_TRY(TextSnapshot snapshot, read_locked(c, p));
                               return to_json(std::move(snapshot));
                             };
  co_return co_await on_core(ctx, "Read locked file", false, std::move(body));
}

Awaitable write_file(CommandContext& ctx, CommandArgs args) {
  // Parsed before the pool is used, so a malformed precondition is refused without any file
  // access.
  auto precondition = parse_write_precondition(args.json("precondition"));
  if (!precondition)
    co_return catalogue::answer_error_text("invalid args `precondition` for command `locked_file_write`: " +
                                           precondition.error());
  // Dropping other recipients has to be asked for; an absent flag means Refuse.
  const OtherRecipients others = args.opt_boolean("dropOtherRecipients").value_or(false)
                                     ? OtherRecipients::Drop
                                     : OtherRecipients::Refuse;
  auto body = [&states = ctx.states(), path = args.text("path"), contents = take_secret(args, "contents"),
       pre = *precondition, others](LockedFilesCore& c) -> JsonResult {
        VELMAR_TRY(GrantedPath p, authorize_existing_or_create_for_roles(states, path, kDocumentRoles));
        return as_json(write_locked(c, p, contents.view(), pre, others));
      };
  co_return co_await on_core(ctx, "Write locked file", false, std::move(body));
}

Awaitable create_file(CommandContext& ctx, CommandArgs args) {
  auto body = [&states = ctx.states(), path = args.text("path"),
                              contents = take_secret(args, "contents")](LockedFilesCore& c) -> JsonResult {
                               VELMAR_TRY(GrantedPath p, authorize_create_for_roles(states, path, kDocumentRoles));
                               // The precondition is fixed to absent and not taken from the
                               // caller, because a create must not write over a file that appeared
                               // in the meantime.
                               return as_json(write_locked(c, p, contents.view(), WritePrecondition::absent()));
                             };
  co_return co_await on_core(ctx, "Create locked file", false, std::move(body));
}

// Shared by both directions. The source must exist and the destination is authorised as a new
// file; `conversion` receives the source, the expected revision and the target.
template <class Convert>
Awaitable convert(CommandContext& ctx, CommandArgs args, std::string task, Convert conversion) {
  auto body = [&states = ctx.states(), path = args.text("path"), expected = args.text("expectedRevision"),
       destination = args.text("destination"), conversion](LockedFilesCore& c) -> JsonResult {
        VELMAR_TRY(GrantedPath source, authorize_existing_for_roles(states, path, kDocumentRoles));
        // Both paths are authorised before the conversion runs, so a refused destination leaves
        // the source untouched.
        VELMAR_TRY(GrantedPath target, authorize_create_for_roles(states, destination, kDocumentRoles));
        return as_json(conversion(c, source, expected, target));
      };
  co_return co_await on_core(ctx, std::move(task), false, std::move(body));
}

Awaitable lock_file(CommandContext& ctx, CommandArgs args) {
  co_return co_await convert(ctx, std::move(args), "Lock file", lock_markdown);
}

Awaitable remove_lock(CommandContext& ctx, CommandArgs args) {
  co_return co_await convert(ctx, std::move(args), "Remove lock", unlock_to_markdown);
}

}  // namespace

// The handlers have internal linkage, so this registration is what makes them reachable; a new one
// needs its line here.
void register_locked_files_handlers(catalogue::HandlerTable& table) {
  table.task(CommandId::locked_files_status, status);
  table.task(CommandId::locked_files_setup, setup);
  table.task(CommandId::locked_files_unlock_with_pin, unlock_with_pin);
  table.task(CommandId::locked_files_change_pin, change_pin);
  table.task(CommandId::locked_files_recovery_key, recovery_key);
  table.task(CommandId::locked_files_import_recovery_key, import_recovery_key);
  table.task(CommandId::locked_files_set_auto_lock, set_auto_lock);
  table.task(CommandId::locked_files_lock_now, lock_now);
  table.task(CommandId::locked_files_touch, touch);
  table.task(CommandId::locked_files_unlock_with_owner_auth, unlock_with_owner_auth);
  table.task(CommandId::locked_file_read, read_file);
  table.task(CommandId::locked_file_write, write_file);
  table.task(CommandId::locked_file_create_exclusive, create_file);
  table.task(CommandId::locked_file_lock, lock_file);
  table.task(CommandId::locked_file_remove_lock, remove_lock);
}

}  // namespace velmar::locked
