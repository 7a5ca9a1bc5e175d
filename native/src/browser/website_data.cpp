/*
 * Answers the page's commands about website data: measuring the caches, clearing them, clearing
 * everything, and allowing one local media file. Measuring and allowing touch the disk, so they
 * are coroutines that hand their work to the pool; the two clearing commands call the data store
 * directly and do nothing unless the host, the store and a page are present. The measuring walk
 * gathers its total in thread-local state that cache_bytes resets before each run.
 */
#include "browser/website_data.hpp"

#include <ftw.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <set>
#include <system_error>

#include "browser/browser_host.hpp"
#include "fs/authorize.hpp"
#include "fs/local_file_scope.hpp"
#include "fs/pool_task.hpp"
#include "support/utf8.hpp"
#include "support/white_space.hpp"

namespace velmar::browser {

namespace {

using boost::asio::awaitable;
using catalogue::Answer;
using catalogue::CommandArgs;
using catalogue::CommandContext;
using catalogue::CommandId;
using catalogue::answer_error_text;

// At most this many folders are held open by the walk.
constexpr int kWalkOpenFolders = 10;

// Lower case and without the dot, as is_local_media_name compares them.
constexpr std::array<std::string_view, 15> kMediaExtensions{
    "png", "jpg", "jpeg", "gif", "bmp", "svg", "tif", "tiff", "webp", "avif", "heic", "mp4", "m4v", "mov", "webm"};

// nftw hands its callback no pointer of the caller's, so the total lives outside the function.
// Being per thread, measurements on different pool threads do not mix.
thread_local std::uint64_t walk_total = 0;
// Files with more than one name met so far: the engine links each large
// body into its record's folder, and disk holds it once.
thread_local std::set<std::pair<dev_t, ino_t>> walk_linked;

// The engine keeps a few bytes of salt for hashing its keys in each cache
// folder; they outlive every clearing and hold nothing of any site, so an
// emptied cache still reads as empty.
constexpr std::string_view kSalt = "salt";

// The return value must stay 0, since anything else ends the walk. Only files with several links
// enter the set, which keeps it small; the device and inode pair identifies the file behind its
// names.
int add_regular(const char* path, const struct stat* info, int type, struct FTW* at) {
  if (type != FTW_F || !S_ISREG(info->st_mode) || std::string_view(path + at->base) == kSalt) return 0;
  if (info->st_nlink > 1 && !walk_linked.emplace(info->st_dev, info->st_ino).second) return 0;
  walk_total += static_cast<std::uint64_t>(info->st_size);
  return 0;  // unreadable entries add nothing; the walk goes on
}

void emit_notice(CommandContext& ctx, const char* text) {
  ctx.emit("browser://notice", text, catalogue::EventTarget::webview("browser-controls"));
}

// Without a registered store the folder list is empty and the text is "0 KB"; the empty text is
// kept for a measurement that failed.
awaitable<Answer> browser_cache_size(CommandContext& ctx, CommandArgs) {
  auto data = ctx.states().try_get<PageWebsiteData>();
  std::vector<std::filesystem::path> folders;
  // The folders are listed before the pool takes over, so the work there holds its own copy and
  // does not touch the store.
  if (data) folders = data->cache_folders();
  auto measure = [folders = std::move(folders)] { return cache_size_text(cache_bytes(folders)); };
  try {
    auto measured = on_pool(ctx, std::move(measure));
    const std::optional<std::string> text = co_await std::move(measured);
    co_return Answer(Json(text.value_or("")));
  } catch (...) {
    co_return Answer(Json(""));  // a failed measurement reads as no size
  }
}

Answer browser_clear_cache(CommandContext& ctx, const CommandArgs&) {
  auto host = ctx.states().try_get<BrowserHost>();
  auto data = ctx.states().try_get<PageWebsiteData>();
  if (!host || !data || !host->has_page()) return Json();
  data->clear_cache();
  emit_notice(ctx, "Cache cleared");
  return Json();
}

// Answers at once, before the user has decided; the rest happens in the two callbacks, which keep
// their own copies of `host` and `data` as they need them.
Answer browser_clear_data(CommandContext& ctx, const CommandArgs&) {
  auto host = ctx.states().try_get<BrowserHost>();
  auto data = ctx.states().try_get<PageWebsiteData>();
  if (!host || !data || !host->has_page()) return Json();
  data->confirm_clear([&ctx, host, data](bool confirmed) {
    if (!confirmed) return;
    data->clear_all([&ctx, host](std::optional<std::string> failure) {
      if (failure) std::cerr << "Browser: clearing data failed: " << *failure << std::endl;
      // Asked again because the page may have gone while the question was open or the clearing
      // ran.
      if (host->has_page()) (void)host->evaluate_in_page("location.reload()", nullptr);
      emit_notice(ctx, "Browsing data cleared");
    });
  });
  return Json();
}

// `args` is taken by value and the path copied into the work, so neither depends on the caller's
// arguments once the coroutine is suspended.
awaitable<Answer> browser_allow_local_media(CommandContext& ctx, CommandArgs args) {
  auto allow = [&states = ctx.states(), path = args.text("path")]() -> Result<std::string, NativeError> {
    auto allowed = allow_local_media(states, path);
    if (!allowed) return fail(NativeError::invalid(allowed.error()));
    return std::move(*allowed);
  };
  auto allowed = co_await run_pool_task(ctx, "Allow local media", std::move(allow));
  if (!allowed) co_return answer_error_text(allowed.error().text());
  co_return Answer(Json(*allowed));
}

}  // namespace

// One byte shows as "1 KB" and none as "0 KB". Rounding comes before printing because "%.0f" may
// send a half to the even number: 2500000 bytes give "3 MB". For one decimal the value is rounded
// in tenths: 1250000000 bytes are 12.5 tenths, so 13, shown as "1.3 GB".
std::string cache_size_text(std::uint64_t bytes) {
  const double b = static_cast<double>(bytes);
  char out[64];
  if (bytes < 1000000u)
    std::snprintf(out, sizeof out, "%.0f KB", std::ceil(b / 1000.0));
  else if (bytes < 1000000000u)
    std::snprintf(out, sizeof out, "%.0f MB", std::round(b / 1000000.0));
  else
    std::snprintf(out, sizeof out, "%.1f GB", std::round(b / 100000000.0) / 10.0);
  return out;
}

// The set of linked files is cleared once per call, not per folder, so a file linked from two of
// the folders counts once. A folder that cannot be walked adds nothing and the next one still
// runs.
std::uint64_t cache_bytes(const std::vector<std::filesystem::path>& folders) {
  walk_total = 0;
  walk_linked.clear();
  for (const auto& folder : folders) (void)nftw(folder.c_str(), add_regular, kWalkOpenFolders, FTW_PHYS);
  return walk_total;
}

bool is_local_media_name(const std::filesystem::path& name) {
  const std::string file = name.filename().string();
  const auto dot = file.rfind('.');
  // A name with no dot, or whose only dot comes first, such as ".png", has no extension here.
  if (dot == std::string::npos || dot == 0) return false;
  std::string ext = file.substr(dot + 1);
  if (!is_valid_utf8(ext)) return false;
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (auto known : kMediaExtensions)
    if (ext == known) return true;
  return false;
}

// The grant comes first, and the later checks use the path it returned, not the text passed in, so
// the extension that counts is that of the granted file.
Result<std::string, std::string> allow_local_media(StateRegistry& states, std::string_view path) {
  const std::string trimmed(trim_white_space(path));
  auto granted = authorize_existing_for_roles(states, trimmed, kLocalResourceRoles);
  if (!granted) return fail(granted.error().text());
  const std::filesystem::path canonical = granted->path;
  std::error_code ec;
  // With `ec` the file test does not throw; a file that cannot be examined gets the same refusal
  // as a wrong kind.
  if (!is_local_media_name(canonical) || !std::filesystem::is_regular_file(canonical, ec))
    return fail(std::string(kOnlyMedia));
  if (!local_file_scope(states)->allow(canonical))
    return fail(std::string("Could not allow media: the file could not be resolved"));
  std::string text = canonical.string();
  if (!is_valid_utf8(text)) return fail(std::string("Media path is not valid UTF-8"));
  return text;
}

// The two coroutines are registered as tasks; the clearing commands go to the main thread, where
// the store's methods must be called.
void register_website_data_handlers(catalogue::HandlerTable& table) {
  table.task(CommandId::browser_cache_size, browser_cache_size);
  table.main_thread(CommandId::browser_clear_cache, browser_clear_cache);
  table.main_thread(CommandId::browser_clear_data, browser_clear_data);
  table.task(CommandId::browser_allow_local_media, browser_allow_local_media);
}

}  // namespace velmar::browser
