/*
 * Answers two page commands: where a document's resource folder is, and what to do with dropped
 * paths. Both do their file work in a pool task and turn a failure into an error answer. A drop is
 * checked as a whole first (path count, action word, document rights), then walked path by path,
 * where a bad path is only counted and the rest go on. Accepted paths become grants in the
 * registry, and accepted files are also opened to the local-file scope so that the page can show
 * them.
 */
#include "fs/resource_drop.hpp"

#include <sys/stat.h>

#include <set>

#include "fs/authorize.hpp"
#include "fs/local_file_scope.hpp"
#include "fs/pickers.hpp"
#include "fs/pool_task.hpp"
#include "fs/resource_folder.hpp"
#include "support/utf8.hpp"

namespace velmar {

namespace {

namespace fs = std::filesystem;
using catalogue::Answer;

constexpr std::size_t kMaxDropPaths = 64;
constexpr std::size_t kMaxEntryBytes = 16384;

// Matches the exact lower-case words; "Copy" or an empty word gives nullopt, which the caller
// reports as an unknown action.
std::optional<ResourceDropAction> action_from_word(const std::string& word) {
  if (word == "connect") return ResourceDropAction::Connect;
  if (word == "copy") return ResourceDropAction::Copy;
  if (word == "move") return ResourceDropAction::Move;
  return std::nullopt;
}

// The authorised document whose resource folder may be created.
Result<GrantedPath, NativeError> authorize_drop_document(StateRegistry& states, const std::optional<std::string>& text) {
  if (!text) return fail(NativeError::invalid("Choose a saved document first"));
  VELMAR_TRY(auto document, authorize_existing_for_roles(states, fs::path(*text), kDocumentRoles));
  VELMAR_TRY(auto dir, resource_files::folder(document.path));
  // Importing may have to create the folder, so the right to create it is checked here, before any
  // file is copied or removed. Only the outcome matters; the document is what gets returned.
  VELMAR_TRY_VOID(authorize_create_for_roles(states, dir, kDocumentRoles));
  return document;
}

Result<Json, NativeError> inspect_resource_folder(StateRegistry& states, const std::string& text) {
  VELMAR_TRY(auto document, authorize_existing_for_roles(states, fs::path(text), kDocumentRoles));
  VELMAR_TRY(auto dir, resource_files::folder(document.path));
  if (auto creatable = authorize_create_for_roles(states, dir, kDocumentRoles); !creatable) {
    // A folder outside the granted area is answered with null, just like a folder that is missing
    // or unmarked. Other failures stay errors.
    if (creatable.error().code == NativeError::Code::AccessDenied) return Json(nullptr);
    return fail(std::move(creatable).error());
  }
  VELMAR_TRY(auto managed, resource_files::managed_folder(document));
  if (!managed) return Json(nullptr);
  return Json(lossy_utf8(managed->native()));
}

}  // namespace

Json to_json(const ResourceDropReceipt& receipt) {
  Json selections = Json::array();
  for (const auto& s : receipt.selections) selections.push_back(to_json(s));
  return Json{{"selections", std::move(selections)},
              {"rejectedCount", receipt.rejected_count},
              {"rejectedReason", receipt.rejected_reason ? Json(*receipt.rejected_reason) : Json(nullptr)}};
}

ResourceDropReceipt accept_resource_paths(GrantRegistry& registry, const FileAccessScope& scope,
                                          const std::vector<std::string>& paths, ResourceDropAction action,
                                          const GrantedPath* document) {
  ResourceDropReceipt receipt;
  std::set<std::string> seen;
  for (const auto& entry : paths) {
    // Duplicates are found by exact text and skipped without counting as rejected: "/a/x", "/a/x",
    // "/a/y" gives two candidates and no rejection. "/a//x" would count as a separate path.
    if (!seen.insert(entry).second) continue;
    const fs::path path(entry);
    struct stat st{};
    // Only what the user dropped or picked: a page cannot name other files
    // to be granted, copied or (with move) deleted.
    if (entry.size() > kMaxEntryBytes || !entry.starts_with('/') || ::stat(path.c_str(), &st) != 0 ||
        !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) || !scope.allows(path)) {
      ++receipt.rejected_count;
      continue;
    }
    fs::path granted = path;
    // Folders are never copied or moved: for those actions too they are granted where they lie,
    // like a connect.
    if (action != ResourceDropAction::Connect && !S_ISDIR(st.st_mode) && document) {
      auto imported = resource_files::import_file(path, *document, action == ResourceDropAction::Move);
      if (!imported) {
        ++receipt.rejected_count;
        // Keeps the first import error only. Paths refused by the checks above or by the registry
        // raise the count but leave no reason, so a count above zero can come with a null reason.
        if (!receipt.rejected_reason) receipt.rejected_reason = imported.error().text();
        continue;
      }
      // The grant goes to the imported copy, whose name may differ from the dropped one, not to
      // the original path.
      granted = *imported;
    }
    auto selection = registry.grant_trusted_selection(GrantRole::LocalResource, granted);
    if (!selection) {
      ++receipt.rejected_count;
      continue;
    }
    receipt.selections.push_back(std::move(*selection));
  }
  return receipt;
}

boost::asio::awaitable<Answer> managed_resource_folder(catalogue::CommandContext& ctx, catalogue::CommandArgs args) {
  StateRegistry& states = ctx.states();
  const std::string document = args.text("documentPath");
  auto result = co_await run_pool_task(ctx, "Inspect resource folder",
                                       [&]() { return inspect_resource_folder(states, document); });
  if (!result) co_return answer_error(result.error());
  co_return std::move(result).value();
}

boost::asio::awaitable<Answer> accept_resource_drop(catalogue::CommandContext& ctx, catalogue::CommandArgs args) {
  const std::vector<std::string> paths = args.texts("paths");
  if (paths.empty() || paths.size() > kMaxDropPaths)
    co_return answer_error(NativeError::invalid("A resource drop must contain between 1 and 64 paths"));
  StateRegistry& states = ctx.states();
  const std::optional<std::string> document_text = args.opt_text("documentPath");
  // A request without an action connects, which needs no document; copy and move fail as a whole
  // when none is given.
  const std::string word = args.opt_text("action").value_or("connect");
  auto scope = file_access_scope(states);
  // The lambda borrows locals of this coroutine by reference; they stay alive because the
  // coroutine frame is suspended at the co_await until the task's result is in.
  auto result = co_await run_pool_task(ctx, "Resource-drop grant task", [&]() -> Result<Json, NativeError> {
    auto action = action_from_word(word);
    if (!action) return fail(NativeError::invalid("Unknown resource drop action"));
    std::optional<GrantedPath> document;
    if (*action != ResourceDropAction::Connect) {
      VELMAR_TRY(document, authorize_drop_document(states, document_text));
    }
    auto registry = states.try_get<GrantRegistry>();
    if (!registry) return fail(NativeError::invalid("Native grant registry is unavailable"));
    auto receipt = accept_resource_paths(*registry, *scope, paths, *action, document ? &*document : nullptr);
    // The page shows an accepted file through the local-file protocol.
    auto shown = local_file_scope(states);
    // Folders are granted but not added to the local-file scope here.
    for (const auto& selection : receipt.selections)
      if (selection.kind == GrantKind::File) shown->allow(selection.path);
    return to_json(receipt);
  });
  if (!result) co_return answer_error(result.error());
  co_return std::move(result).value();
}

}  // namespace velmar
