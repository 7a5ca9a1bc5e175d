// path_exists_v2, file_sizes_v1, find_gone_paths_v1, check_files_modified_since.
#include <fcntl.h>
#include <sys/stat.h>

#include "fs/authorize.hpp"
#include "fs/file_commands.hpp"
#include "fs/path_syntax.hpp"
#include "fs/pool_task.hpp"
#include "fs/revision.hpp"
#include "support/os_error.hpp"
#include "support/utf8.hpp"

namespace velmar {

namespace {

using catalogue::Answer;
using catalogue::CommandArgs;
using catalogue::CommandContext;
using catalogue::CommandId;
using JsonResult = Result<Json, NativeError>;

constexpr std::size_t kPathListLimit = 100000;

boost::asio::awaitable<Answer> path_exists(CommandContext& ctx, CommandArgs args) {
  const auto path = args.text("path");
  co_return co_await answer_from_pool(ctx, "Path existence task", [&]() -> JsonResult {
    // Outside the grants the answer must not depend on what is there.
    VELMAR_TRY(bool inside, lies_in_grant(ctx.states(), path, kDocumentRoles));
    if (!inside) return fail(NativeError::access_denied(lossy_utf8(normalized_path(path))));
    auto resolved = authorize_existing_or_create_for_roles(ctx.states(), path, kDocumentRoles);
    if (!resolved) {
      if (resolved.error().code == NativeError::Code::NotFound) return Json(false);
      return fail(std::move(resolved).error());
    }
    // A dangling link leads nowhere: it is not an entry the page can use.
    struct stat st{};
    return Json(::fstatat(resolved->dir.get(), resolved->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                !S_ISLNK(st.st_mode));
  });
}

boost::asio::awaitable<Answer> file_sizes(CommandContext& ctx, CommandArgs args) {
  const auto paths = args.texts("paths");
  co_return co_await answer_from_pool(ctx, "File size task", [&]() -> JsonResult {
    if (paths.size() > kPathListLimit)
      return fail(NativeError::limit_reached("sizes are limited to " + std::to_string(kPathListLimit) + " files"));
    Json sizes = Json::array();
    for (const auto& p : paths) {
      // A path that cannot be sized is null; it never fails the call.
      auto resolved = authorize_existing_for_roles(ctx.states(), p, kDocumentRoles);
      struct stat st{};
      if (resolved && ::fstatat(resolved->dir.get(), resolved->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISREG(st.st_mode))
        sizes.push_back(static_cast<std::uint64_t>(st.st_size));
      else
        sizes.push_back(nullptr);
    }
    return sizes;
  });
}

// The paths of the list whose entries are known to be gone (see
// known_gone), in the order given: what the page may drop from its saved
// lists. A path that is there, unreadable or outside the grants is left out.
boost::asio::awaitable<Answer> find_gone_paths(CommandContext& ctx, CommandArgs args) {
  const auto paths = args.texts("paths");
  co_return co_await answer_from_pool(ctx, "Gone paths task", [&]() -> JsonResult {
    if (paths.size() > kPathListLimit)
      return fail(NativeError::limit_reached("checks are limited to " + std::to_string(kPathListLimit) + " paths"));
    Json gone = Json::array();
    for (const auto& p : paths)
      if (known_gone(ctx.states(), p, kDocumentRoles)) gone.push_back(p);
    return gone;
  });
}

// Errors of this older command are plain text: every failure here is a
// NativeError whose text form is the message to send, including the task
// crash ("Modified-files task failed: ...").
Result<bool, NativeError> modified_since(const StateRegistry& states, const std::vector<std::string>& paths,
                                         std::int64_t since) {
  if (since < 0) return fail(NativeError::invalid("Backup timestamp cannot be negative"));
  if (paths.size() > kPathListLimit)
    return fail(NativeError::invalid("Modified-file checks are limited to " + std::to_string(kPathListLimit) + " files"));
  for (const auto& p : paths) {
    VELMAR_TRY(auto resolved, authorize_existing_or_create_for_roles(states, p, kDocumentRoles));
    auto file = open_regular_file_nofollow_at(resolved.dir.get(), resolved.name, resolved.path);
    if (!file) {
      if (file.error().code == NativeError::Code::NotFound) continue;
      return fail(std::move(file).error());
    }
    struct stat st{};
    if (::fstat(file->get(), &st) != 0)
      return fail(NativeError::invalid("Inspect modified file " + resolved.path.string() + ": " + os_error_text(errno)));
    // Strictly later, to the nanosecond.
    if (st.st_mtim.tv_sec > since || (st.st_mtim.tv_sec == since && st.st_mtim.tv_nsec > 0)) return true;
  }
  return false;
}

boost::asio::awaitable<Answer> check_modified_since(CommandContext& ctx, CommandArgs args) {
  const auto paths = args.texts("filePaths");
  const auto since = args.integer("sinceTimestamp");
  auto r = co_await run_pool_task(
      ctx, "Modified-files task",
      [&]() -> Result<bool, NativeError> {
        return modified_since(ctx.states(), paths, since);
      });
  if (!r) co_return catalogue::answer_error_text(legacy_error(r.error()));
  co_return Answer(Json(*r));
}

}  // namespace

void register_file_status_handlers(catalogue::HandlerTable& table) {
  table.task(CommandId::path_exists_v2, path_exists);
  table.task(CommandId::file_sizes_v1, file_sizes);
  table.task(CommandId::find_gone_paths_v1, find_gone_paths);
  table.task(CommandId::check_files_modified_since, check_modified_since);
}

}  // namespace velmar
