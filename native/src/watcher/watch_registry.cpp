/*
 * Starts, rearms and stops watchers, each an ActiveWatch that owns a thread running watch_loop. A
 * start checks the id and the roots first, then opens the stream, takes the first snapshot and
 * launches the thread while it holds the map's lock. Cancelling and destruction work the other way
 * round: they take the watch out of the map under the lock and join its thread after releasing it.
 * The control block is shared by the map entry, the thread and the stream, and is how the registry
 * reaches a running loop.
 */
#include "watcher/watch_registry.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "support/start_thread.hpp"
#include "support/thread_name.hpp"

namespace velmar::watcher {

namespace {

// Tests bytes, so a letter outside ASCII is refused; 64 characters pass and 65 do not.
bool valid_watch_id(const std::string& id) {
  if (id.empty() || id.size() > 64) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

NativeError bad_watch_id() {
  return NativeError::invalid("Watch ID must contain 1 to 64 ASCII letters, digits, hyphens, or underscores");
}

NativeError poisoned() { return NativeError::invalid("Filesystem watcher registry is poisoned"); }

// Checks one root as sent and returns its canonical path.
Result<std::string, NativeError> accept_root(const std::string& root, const AuthorizeRoot& authorize) {
  struct stat st {};
  // lstat describes the path itself, so a link shows up as a link here and not as its target.
  if (::lstat(root.c_str(), &st) != 0) {
    if (errno == ENOENT) return fail(NativeError::not_found(root));
    return fail(NativeError::io_errno("Inspect filesystem watcher root", root, errno));
  }
  // A link is refused even when its target is granted.
  if (S_ISLNK(st.st_mode)) return fail(NativeError::access_denied(root));
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
    return fail(NativeError::invalid("Filesystem watcher roots must be regular files or directories"));
  return authorize(root);
}

}  // namespace

Result<Ok, NativeError> ActiveWatch::stop() {
  // A moved-from watch has no control block, and its destructor still calls stop, which must then
  // do nothing.
  if (!control) return Ok{};
  control->cancel();
  // No longer joinable after the first stop, so the destructor can call this again after cancel
  // has.
  if (thread.joinable()) thread.join();
  // Read after the join, when the thread can no longer set it.
  if (crashed && crashed->load())
    return fail(NativeError::io_message("Stop filesystem watcher", std::nullopt, "The filesystem watcher thread panicked"));
  return Ok{};
}

Result<Ok, NativeError> WatchRegistry::start(EnvelopeSink send, const std::string& watch_id,
                                             const std::vector<std::string>& roots, bool recursive,
                                             const AuthorizeRoot& authorize) {
  if (!valid_watch_id(watch_id)) return fail(bad_watch_id());
  if (roots.empty() || roots.size() > kMaxRoots)
    return fail(NativeError::invalid("A filesystem watcher requires 1 to " + std::to_string(kMaxRoots) + " roots"));
  std::vector<std::string> canonical;
  for (const auto& root : roots) {
    VELMAR_TRY(auto path, accept_root(root, authorize));
    // Roots that resolve to the same path are watched once, but the limit of 32 counts them as
    // sent.
    if (std::find(canonical.begin(), canonical.end(), path) == canonical.end()) canonical.push_back(std::move(path));
  }

  // Held across the first scan so that the limit and id checks cannot race.
  auto started = watches_.with([&](auto& watches) -> Result<Ok, NativeError> {
    if (watches.size() >= kMaxWatchers)
      return fail(NativeError::limit_reached("at most " + std::to_string(kMaxWatchers) + " filesystem watchers"));
    if (watches.count(watch_id)) return fail(NativeError::already_exists(watch_id));
    auto control = std::make_shared<WatchControl>();
    // The stream starts before the first scan, so a change made during that scan sets
    // change_pending and is picked up by the first pass instead of being lost.
    auto source = NativeChangeSource::start(canonical, control);
    auto snapshot = scan_roots(canonical, recursive, control->cancelled);
    if (!snapshot)
      return fail(NativeError::io_message("Start filesystem watcher", std::nullopt,
                                          snapshot.error().cancelled ? "cancelled" : snapshot.error().message));
    auto crashed = std::make_shared<std::atomic<bool>>(false);
    // The stream and the snapshot move into the setup, while control is copied because the map
    // entry needs it as well.
    WatchSetup setup{std::move(send), watch_id, canonical, recursive, std::move(*snapshot), control,
                     std::move(source), clock_};
    // A refused start answers "Start filesystem watcher" with the system's
    // message; the setup, with its stream, is dropped with the body.
    VELMAR_TRY(auto thread, start_thread("filesystem watcher", [setup = std::move(setup), crashed]() mutable {
      name_this_thread("velmar-watch-" + setup.watch_id);
      try {
        watch_loop(std::move(setup));
      } catch (...) {
        // An exception that left the thread's function would end the process, so it is recorded
        // here and reported by stop. The entry stays in the map, and counts toward the limit,
        // until it is cancelled.
        crashed->store(true);
      }
    }));
    watches.emplace(watch_id, ActiveWatch{std::move(control), std::move(thread), std::move(crashed), canonical});
    return Ok{};
  });
  // The outer result tells whether the map could be used, the inner one whether the watcher
  // started.
  if (!started) return fail(poisoned());
  return std::move(*started);
}

void WatchRegistry::rearm_under(const std::string& folder) {
  const std::filesystem::path base(folder);
  (void)watches_.with([&](auto& watches) {
    for (auto& [id, watch] : watches)
      for (const auto& root : watch.roots) {
        const std::filesystem::path path(root);
        auto p = path.begin();
        bool beneath = true;
        // Compares whole path components: the folder /a/b covers the roots /a/b and /a/b/c, but
        // neither /a/bc nor the shorter /a.
        for (auto b = base.begin(); b != base.end() && beneath; ++b, ++p) beneath = p != path.end() && *p == *b;
        if (beneath) {
          watch.control->rearm();
          // One rearm restarts the stream for all roots of this watch, so a second match adds
          // nothing.
          break;
        }
      }
    return Ok{};
  });
}

Result<bool, NativeError> WatchRegistry::cancel(const std::string& watch_id) {
  if (!valid_watch_id(watch_id)) return fail(bad_watch_id());
  auto removed = watches_.with([&](auto& watches) -> std::optional<ActiveWatch> {
    const auto it = watches.find(watch_id);
    if (it == watches.end()) return std::nullopt;
    // Moved out before the erase, so the entry's destructor finds nothing to stop and does not
    // join under the lock.
    auto watch = std::move(it->second);
    watches.erase(it);
    return watch;
  });
  if (!removed) return fail(poisoned());
  if (!*removed) return false;
  VELMAR_TRY_VOID((*removed)->stop());
  return true;
}

WatchRegistry::~WatchRegistry() {
  auto all = watches_.with([](auto& watches) {
    auto taken = std::move(watches);
    watches.clear();
    return taken;
  });
  if (!all) return;
  // Signalling them all before the first join lets the threads wind down side by side, not one
  // after another.
  for (auto& [id, watch] : *all) watch.control->cancel();
  for (auto& [id, watch] : *all) (void)watch.stop();
}

}  // namespace velmar::watcher
