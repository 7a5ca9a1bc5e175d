/*
 * Translates the paths in a move's journal to where the entries stand after recovery. The
 * placement flags decide which paths are rebased from source to destination, and the result lists
 * document writes and folder records under their present paths. It reads no file contents and
 * changes nothing on disk.
 */
#include "layout_relocation/recovered_placement.hpp"

#include <algorithm>

#include "fs/path_syntax.hpp"
#include "fs/resource_folder.hpp"
#include "project_layout/layout_root.hpp"

namespace velmar::layout_relocation {

namespace fs = std::filesystem;
using Kind = LayoutTransactionKind;

bool RecoveredPlacement::restores(const fs::path& folder) const {
  return std::none_of(unrestored.begin(), unrestored.end(), [&](const fs::path& f) { return same_path(f, folder); });
}

fs::path rebased_path(const fs::path& path, const fs::path& from, const fs::path& to) {
  fs::path out = to;
  const auto all = path_components(path.native());
  // Works by component count, so the path must lie at or beneath `from`: /r/a/x rebased from /r/a
  // to /r/b gives /r/b/x, and /r/a itself gives /r/b.
  for (std::size_t i = path_components(from.native()).size(); i < all.size(); ++i) out /= std::string(all[i]);
  return out;
}

Result<RollbackPlaces, NativeError> rollback_places(const LayoutTransactionJournal& j, const RecoveredPlacement& p) {
  VELMAR_TRY(fs::path source, project_layout::exact_input_path(j.source_path));
  VELMAR_TRY(fs::path destination, project_layout::exact_input_path(j.destination_path));
  std::optional<std::pair<fs::path, fs::path>> resources;
  if (j.kind == Kind::File && p.resources_at_destination) {
    VELMAR_TRY(fs::path from, resource_files::folder(source));
    VELMAR_TRY(fs::path to, resource_files::folder(destination));
    resources.emplace(from, to);
  }
  // A document and its resource folder are placed independently, so one may be at the destination
  // while the other is not. For a Project or Group, everything at or beneath the source moves
  // together. Paths that match no case stay as journalled.
  const auto now_at = [&](const fs::path& path) {
    const auto at_or_beneath = [&](const fs::path& folder) { return path_starts_with(path.native(), folder.native()); };
    if (j.kind == Kind::File) {
      if (p.kept_at_destination && same_path(path, source)) return destination;
      if (resources && at_or_beneath(resources->first)) return rebased_path(path, resources->first, resources->second);
    } else if ((j.kind == Kind::Project || j.kind == Kind::Group) && p.kept_at_destination && at_or_beneath(source)) {
      return rebased_path(path, source, destination);
    }
    return path;
  };
  RollbackPlaces out;
  for (const auto& w : j.document_writes) {
    VELMAR_TRY(fs::path path, project_layout::exact_input_path(w.path));
    out.writes.push_back({display_path(now_at(path)), w.expected_revision, w.new_revision});
  }
  for (const auto& m : j.directory_metadata) {
    VELMAR_TRY(fs::path path, project_layout::exact_input_path(m.path));
    const fs::path at = now_at(path);
    // Tested with the rebased path, because `unrestored` is matched against the folder's present
    // place and not the journalled one.
    if (!p.restores(at)) continue;
    auto record = m;
    record.path = display_path(at);
    out.folders.push_back(std::move(record));
  }
  return out;
}

}  // namespace velmar::layout_relocation
