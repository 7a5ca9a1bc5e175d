// read_directory_v2, create_directory_v2, rename_entry_v2, move_entry_v2.
#include <sys/stat.h>

#include <cerrno>

#include "fs/authorize.hpp"
#include "fs/directory_listing.hpp"
#include "fs/file_commands.hpp"
#include "fs/fs_step.hpp"
#include "fs/path_syntax.hpp"
#include "fs/pool_task.hpp"
#include "fs/rename_entry.hpp"
#include "support/json_text.hpp"

namespace velmar {

namespace fs = std::filesystem;

namespace {

using catalogue::Answer;
using catalogue::CommandArgs;
using catalogue::CommandContext;
using catalogue::CommandId;
using JsonResult = Result<Json, NativeError>;

// Both arguments are read into locals first because the pool lambda captures by reference: they
// live in the coroutine frame while the co_await is pending.
boost::asio::awaitable<Answer> read_directory(CommandContext& ctx, CommandArgs args) {
  const auto path = args.text("path");
  const auto hidden = args.boolean("includeHidden");
  co_return co_await answer_from_pool(
      ctx, "Directory task", [&]() -> JsonResult {
        VELMAR_TRY(auto resolved, authorize_existing_for_roles(ctx.states(), path, kDocumentRoles));
        // Both forms come from the same authorization and the same walk, so they hold the same
        // entries; only the shape of the answer depends on the caller.
        if (ctx.takes_packed_listings()) {
          VELMAR_TRY(auto text, read_directory_tree_packed(resolved, hidden));
          return packed_listing(std::move(text));
        }
        VELMAR_TRY(auto nodes, read_directory_tree(resolved, hidden));
        return to_json(std::move(nodes));
      });
}

boost::asio::awaitable<Answer> create_directory(CommandContext& ctx, CommandArgs args) {
  const auto path = args.text("path");
  co_return co_await answer_from_pool(ctx, "Create directory task", [&]() -> JsonResult {
    VELMAR_TRY(auto resolved, authorize_create_for_roles(ctx.states(), path, kDocumentRoles));
    // The name is created relative to the descriptor held since authorization, so a parent folder
    // swapped in the meantime cannot redirect it. mkdirat fails with EEXIST when the name is
    // taken, even by a link, and the process umask narrows 0777.
    if (int err = fs_step("Create directory", [&] {
          return sys_errno([&] { return ::mkdirat(resolved.dir.get(), resolved.name.c_str(), 0777); });
        }))
      return fail(NativeError::io_errno("Create directory", resolved.path, err));
    return Json(nullptr);
  });
}

// Both ends are authorized before rename_entry touches anything, and the source must already
// exist. The token is only passed through; an absent one reaches rename_entry as nullopt.
Result<RenameReceipt, NativeError> rename_authorized(const StateRegistry& states, const fs::path& source,
                                                     const fs::path& target, const std::optional<std::string>& token) {
  VELMAR_TRY(auto resolved_source, authorize_existing_for_roles(states, source, kDocumentRoles));
  struct stat st{};
  // Only success or failure matters here; `st` is not read afterwards. stat follows links, so a
  // dangling link counts as missing, and any other failure also takes the create route, where
  // authorization has the last word.
  if (::stat(target.c_str(), &st) != 0) {
    VELMAR_TRY(auto resolved_target, authorize_create_for_roles(states, target, kDocumentRoles));
    return rename_entry(resolved_source, resolved_target, token);
  }
  // An existing target must itself be allowed; it is then named as the
  // caller named it, in its canonical folder, so a change of letter case
  // stays one.
  VELMAR_TRY_VOID(authorize_existing_for_roles(states, target, kDocumentRoles));
  static constexpr NameInFolderTexts kRenameTarget{"Rename target has no parent directory", "Resolve rename directory",
                                                   "Rename target has no file name"};
  // For example, on a folder that ignores case, renaming /w/notes.md to /w/Notes.md finds the
  // target existing; keeping the caller's spelling leaves rename_entry a new name to apply.
  VELMAR_TRY(auto resolved_target, authorize_name_in_folder_for_roles(states, target, kDocumentRoles, kRenameTarget));
  return rename_entry(resolved_source, resolved_target, token);
}

// The explicit length 3 keeps the NUL in the searched set; without it the literal would end after
// the backslash. "..." and ".md" pass, while "a/b" and ".." do not, since they would lead out of
// the source's folder.
bool is_one_component(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

boost::asio::awaitable<Answer> rename_in_place(CommandContext& ctx, CommandArgs args) {
  const auto path = args.text("path");
  const auto new_name = args.text("newName");
  const auto token = args.opt_text("expectedEntryToken");
  co_return co_await answer_from_pool(
      ctx, "Rename task",
      [&]() -> JsonResult {
        // Checked before the join below, because path's operator/ drops the left side when the
        // right one is absolute: "/w" / "/etc/x" is "/etc/x".
        if (!is_one_component(new_name))
          return fail(NativeError::invalid("Rename target must be one valid path component"));
        // The parent by components: "/w/folder/" names folder, whose parent is /w.
        const fs::path source(path);
        if (!has_parent(source)) return fail(NativeError::invalid("Rename source has no parent directory"));
        // With path "/w/a.md" and newName "b.md" the target is "/w/b.md", so the entry stays in
        // its folder.
        VELMAR_TRY(auto receipt, rename_authorized(ctx.states(), source, parent_of(source) / new_name, token));
        return to_json(receipt);
      });
}

boost::asio::awaitable<Answer> move_entry(CommandContext& ctx, CommandArgs args) {
  const auto path = args.text("path");
  const auto destination = args.text("destinationPath");
  const auto token = args.opt_text("expectedEntryToken");
  co_return co_await answer_from_pool(
      ctx, "Move task",
      [&]() -> JsonResult {
        // The destination is the complete new path, not the folder to move into: nothing here
        // appends the source's name, so moving /w/a.md into /w/sub takes "/w/sub/a.md".
        VELMAR_TRY(auto receipt, rename_authorized(ctx.states(), path, destination, token));
        return to_json(receipt);
      });
}

}  // namespace

void register_entry_handlers(catalogue::HandlerTable& table) {
  table.task(CommandId::read_directory_v2, read_directory);
  table.task(CommandId::create_directory_v2, create_directory);
  table.task(CommandId::rename_entry_v2, rename_in_place);
  table.task(CommandId::move_entry_v2, move_entry);
}

}  // namespace velmar
