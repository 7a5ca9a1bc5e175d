/*
 * Turns the difference between two snapshots into an ordered list of events, and that list into
 * JSON envelopes. compare_snapshots() collects the paths that went and came, pairs them by
 * identity into renames, leaves out renames already explained by a folder's, and reports the rest
 * as removals, creations and writes. Paths keep their raw bytes until batch_envelopes() converts
 * them for the page. No state is kept between calls.
 */
#include "watcher/change_events.hpp"

#include <algorithm>
#include <set>
#include <unordered_map>

#include "support/utf8.hpp"

namespace velmar::watcher {

namespace {

using Kind = NativeWatchEvent::Kind;

struct Candidate {
  std::string from;
  std::string to;
};

// The slash test keeps "/a/bc" from counting as under "/a/b", and the size test keeps its index in
// range. A path does not lie under itself.
bool lies_under(const std::string& path, const std::string& dir) {
  return path.size() > dir.size() && path.starts_with(dir) && path[dir.size()] == '/';
}

Json kind_object(Kind kind) {
  // Without a default case, the compiler can warn about a Kind that is not handled here.
  switch (kind) {
    case Kind::CreateFile: return {{"create", {{"kind", "file"}}}};
    case Kind::CreateFolder: return {{"create", {{"kind", "folder"}}}};
    case Kind::RemoveFile: return {{"remove", {{"kind", "file"}}}};
    case Kind::RemoveFolder: return {{"remove", {{"kind", "folder"}}}};
    case Kind::ModifyData: return {{"modify", {{"kind", "data"}, {"mode", "any"}}}};
    case Kind::ModifyRename: return {{"modify", {{"kind", "rename"}, {"mode", "both"}}}};
  }
  return {};
}

}  // namespace

NativeWatchEvent create_event(std::string path, bool is_folder) {
  return {is_folder ? Kind::CreateFolder : Kind::CreateFile, {std::move(path)}};
}

NativeWatchEvent remove_event(std::string path, bool is_folder) {
  return {is_folder ? Kind::RemoveFolder : Kind::RemoveFile, {std::move(path)}};
}

std::vector<NativeWatchEvent> compare_snapshots(const Snapshot& old_snapshot, const Snapshot& new_snapshot) {
  std::vector<std::string> removed, created;
  for (const auto& [path, entry] : old_snapshot)
    if (!new_snapshot.count(path)) removed.push_back(path);
  for (const auto& [path, entry] : new_snapshot)
    if (!old_snapshot.count(path)) created.push_back(path);

  // An identity that left exactly one path and arrived at exactly one is a
  // rename; anything more ambiguous stays removals and creations.
  std::unordered_map<std::string, std::vector<const std::string*>> gone, came;
  // The groups point into `removed` and `created`, so neither vector may change until the
  // candidates have been copied out.
  for (const auto& p : removed) gone[old_snapshot.at(p).identity].push_back(&p);
  for (const auto& p : created) came[new_snapshot.at(p).identity].push_back(&p);
  std::vector<Candidate> candidates;
  for (const auto& [identity, from] : gone) {
    const auto to = came.find(identity);
    // Hard links share an identity. If it left "/a" and arrived at both "/b" and "/c", there is no
    // telling which is the rename, so one removal and two creations are sent.
    if (from.size() != 1 || to == came.end() || to->second.size() != 1) continue;
    // A file system may give a freed inode number to a new entry; a different kind shows that it
    // is not the same one.
    if (old_snapshot.at(*from[0]).is_folder != new_snapshot.at(*to->second[0]).is_folder) continue;
    candidates.push_back({*from[0], *to->second[0]});
  }
  // `gone` has no fixed order. Sorting by depth puts a folder before its contents, which the test
  // for implied renames below depends on.
  std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    return component_count(a.from) < component_count(b.from);
  });

  std::vector<NativeWatchEvent> events;
  std::vector<Candidate> folder_renames;
  std::set<std::string, ComponentLess> paired_from, paired_to;
  // A file that was renamed (or moved with its folder) and written in the same pass: the rename alone would hide the write.
  std::set<std::string, ComponentLess> changed_after_rename;
  for (const auto& c : candidates) {
    // With "/a" to "/b" already recorded, "/a/x" to "/b/x" is implied, because "/b" plus "/x" is
    // its new path. "/a/x" to "/b/y" is not, and gets its own event.
    const bool implied = std::any_of(folder_renames.begin(), folder_renames.end(), [&](const Candidate& r) {
      return lies_under(c.from, r.from) && r.to + c.from.substr(r.from.size()) == c.to;
    });
    // Implied renames are marked as well; otherwise they would come out below as a removal and a
    // creation.
    paired_from.insert(c.from);
    paired_to.insert(c.to);
    // Done before implied renames are skipped, so a file written while its folder moved still
    // reports the write.
    if (!old_snapshot.at(c.from).is_folder && !(old_snapshot.at(c.from) == new_snapshot.at(c.to))) changed_after_rename.insert(c.to);
    if (implied) continue;
    // An implied folder need not be recorded: the outer rename explains its contents too.
    if (old_snapshot.at(c.from).is_folder) folder_renames.push_back(c);
    events.push_back({Kind::ModifyRename, {c.from, c.to}});
  }

  std::erase_if(removed, [&](const std::string& p) { return paired_from.count(p) > 0; });
  std::erase_if(created, [&](const std::string& p) { return paired_to.count(p) > 0; });
  // A folder is removed after its contents and, in the next sort, created before them. Both sorts
  // are stable, so paths of equal depth keep their order.
  std::stable_sort(removed.begin(), removed.end(),
                   [](const auto& a, const auto& b) { return component_count(a) > component_count(b); });
  std::stable_sort(created.begin(), created.end(),
                   [](const auto& a, const auto& b) { return component_count(a) < component_count(b); });
  for (const auto& p : removed) events.push_back(remove_event(p, old_snapshot.at(p).is_folder));
  for (const auto& p : created) events.push_back(create_event(p, new_snapshot.at(p).is_folder));

  // Only paths present in both snapshots get past the lookup, so nothing here repeats a removal or
  // creation from above.
  for (const auto& [path, before] : old_snapshot) {
    const auto after = new_snapshot.find(path);
    if (after == new_snapshot.end()) continue;
    // No single Kind says that a file became a folder, so the change is sent as a removal and a
    // creation. A folder that stays a folder sends nothing, even when its own fields changed.
    if (before.is_folder != after->second.is_folder) {
      events.push_back(remove_event(path, before.is_folder));
      events.push_back(create_event(path, after->second.is_folder));
    } else if (!before.is_folder && !(before == after->second)) {
      events.push_back({Kind::ModifyData, {path}});
    }
  }
  for (const auto& path : changed_after_rename) events.push_back({Kind::ModifyData, {path}});
  return events;
}

std::vector<Json> batch_envelopes(const std::string& watch_id, const std::vector<NativeWatchEvent>& events) {
  std::vector<Json> envelopes;
  // 2,500 events give envelopes of 1,000, 1,000 and 500.
  for (std::size_t start = 0; start < events.size(); start += kEventsPerBatch) {
    Json batch = Json::array();
    for (std::size_t i = start; i < std::min(events.size(), start + kEventsPerBatch); ++i) {
      Json paths = Json::array();
      // A rename carries two paths, and their order tells them apart: the old one first.
      for (const auto& p : events[i].paths) paths.push_back(lossy_utf8(p));
      Json body = Json::object();
      body["type"] = kind_object(events[i].kind);
      body["paths"] = std::move(paths);
      body["attrs"] = Json::object();
      batch.push_back(std::move(body));
    }
    Json envelope = Json::object();
    envelope["watchId"] = watch_id;
    envelope["events"] = std::move(batch);
    envelopes.push_back(std::move(envelope));
  }
  return envelopes;
}

// The message is stored as given, without the conversion that event paths get.
Json error_envelope(const std::string& watch_id, const std::string& message) {
  Json envelope = Json::object();
  envelope["watchId"] = watch_id;
  // Only the code and the pass's text: the page reads nothing else, and an
  // absent member is left out rather than sent as null.
  Json error = Json::object();
  error["code"] = "io_error";
  error["message"] = message;
  envelope["error"] = std::move(error);
  return envelope;
}

}  // namespace velmar::watcher
