// read_text_file_with_revision, read_text_file_revision, write_text_file_with_revision,
// patch_text_file_with_revision, create_text_file_exclusive.
#include "fs/atomic_write.hpp"
#include "fs/authorize.hpp"
#include "fs/file_commands.hpp"
#include "fs/path_locks.hpp"
#include "fs/pool_task.hpp"
#include "fs/revision.hpp"
#include "fs/text_patch.hpp"

namespace velmar {

namespace {

using catalogue::Answer;
using catalogue::CommandArgs;
using catalogue::CommandContext;
using catalogue::CommandId;
using JsonResult = Result<Json, NativeError>;

Result<TextSnapshot, NativeError> read_granted_text(CommandContext& ctx, const std::string& path) {
  VELMAR_TRY(auto resolved, authorize_existing_for_roles(ctx.states(), path, kDocumentRoles));
  VELMAR_TRY(PathLock lock, lock_path(resolved.path, "File read lock is poisoned"));
  return read_text_snapshot(resolved.at());
}

boost::asio::awaitable<Answer> read_text(CommandContext& ctx, CommandArgs args) {
  const auto path = args.text("path");
  co_return co_await answer_from_pool(ctx, "Read text task", [&]() -> JsonResult {
    VELMAR_TRY(TextSnapshot snapshot, read_granted_text(ctx, path));
    return to_json(std::move(snapshot));
  });
}

// The revision a read would give, without the text: the page checks whether
// a watcher report was its own save's echo without taking a long text back.
// The read itself is the same, so a file the read refuses is refused alike.
boost::asio::awaitable<Answer> read_revision(CommandContext& ctx, CommandArgs args) {
  const auto path = args.text("path");
  co_return co_await answer_from_pool(ctx, "Read text task", [&]() -> JsonResult {
    VELMAR_TRY(TextSnapshot snapshot, read_granted_text(ctx, path));
    return Json{{"revision", std::move(snapshot.revision)}};
  });
}

boost::asio::awaitable<Answer> write_text(CommandContext& ctx, CommandArgs args) {
  auto precondition = parse_write_precondition(args.json("precondition"));
  if (!precondition)
    co_return catalogue::answer_error_text("invalid args `precondition` for command `write_text_file_with_revision`: " +
                                           precondition.error());
  const auto path = args.text("path");
  // Read where it lies (the arguments live as long as the command): a copy
  // of a long text costs as much as writing it.
  const std::string& contents = args.json("contents").get_ref<const std::string&>();
  const auto pre = *precondition;
  co_return co_await answer_from_pool(
      ctx, "Write text task",
      [&]() -> JsonResult {
        VELMAR_TRY(auto resolved, authorize_existing_or_create_for_roles(ctx.states(), path, kDocumentRoles));
        VELMAR_TRY(WriteReceipt receipt, atomic_write_text(resolved, contents, pre));
        return to_json(receipt);
      });
}

// The file's text while its bytes still have `revision`; else the conflict
// a whole save answers: no file, another text, or bytes that are not text.
Result<std::string, NativeError> text_at_revision(const GrantedPath& file, const std::string& revision) {
  auto current = read_text_snapshot(file.at());
  if (current && current->revision == revision) return std::move(current->text);
  if (current) return fail(NativeError::revision_conflict(display_path(file.path), std::move(current->revision)));
  const auto code = current.error().code;
  if (code == NativeError::Code::NotFound) return fail(NativeError::revision_conflict(display_path(file.path), std::nullopt));
  if (code == NativeError::Code::InvalidArgument) {
    VELMAR_TRY(auto now, file_revision_if_exists(file.at()));
    if (now != revision) return fail(NativeError::revision_conflict(display_path(file.path), std::move(now)));
  }
  return fail(std::move(current).error());
}

// The save of a long text that sends only its changed stretch: the file's
// bytes must still have the revision the page last wrote, and its whole new
// text is written as any save is, under the same lock.
boost::asio::awaitable<Answer> patch_text(CommandContext& ctx, CommandArgs args) {
  const auto path = args.text("path");
  const auto revision = args.text("revision");
  TextPatch patch{args.unsigned_int("baseLength"), args.unsigned_int("from"), args.unsigned_int("to"), args.text("insert")};
  co_return co_await answer_from_pool(
      ctx, "Write text task",
      [&]() -> JsonResult {
        VELMAR_TRY(auto resolved, authorize_existing_or_create_for_roles(ctx.states(), path, kDocumentRoles));
        // Refused as a whole save is, before the ciphertext is read.
        VELMAR_TRY_VOID(refuse_locked(resolved.path));
        VELMAR_TRY(PathLock lock, lock_path(resolved.path, "File write lock is poisoned"));
        std::string text;
        {
          VELMAR_TRY(std::string base, text_at_revision(resolved, revision));
          VELMAR_TRY(std::string patched, apply_text_patch(base, patch));
          text = std::move(patched);
        }
        VELMAR_TRY(WriteReceipt receipt, write_text_entry(resolved, text, WritePrecondition::match(revision),
                                                          TextKind::Plain, &lock));
        return to_json(receipt);
      });
}

boost::asio::awaitable<Answer> create_text(CommandContext& ctx, CommandArgs args) {
  const auto path = args.text("path");
  const std::string& contents = args.json("contents").get_ref<const std::string&>();
  co_return co_await answer_from_pool(
      ctx, "Create text task", [&]() -> JsonResult {
        VELMAR_TRY(auto resolved, authorize_create_for_roles(ctx.states(), path, kCreateRoles));
        VELMAR_TRY(WriteReceipt receipt, atomic_write_text(resolved, contents, WritePrecondition::absent()));
        return to_json(receipt);
      });
}

}  // namespace

void register_text_file_handlers(catalogue::HandlerTable& table) {
  table.task(CommandId::read_text_file_with_revision, read_text);
  table.task(CommandId::read_text_file_revision, read_revision);
  table.task(CommandId::write_text_file_with_revision, write_text);
  table.task(CommandId::patch_text_file_with_revision, patch_text);
  table.task(CommandId::create_text_file_exclusive, create_text);
}

}  // namespace velmar
