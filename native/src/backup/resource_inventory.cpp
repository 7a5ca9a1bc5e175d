/*
 * Lists the archives of a Resources folder and, on request, its loose files, from names and
 * metadata alone. inventory scans the Archive subfolder first, then has collect_files walk the
 * rest from the folder's open descriptor, and to_json turns the result into a JSON object. Both
 * scans look entries up relative to an open directory and do not follow links.
 */
#include "backup/resource_inventory.hpp"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "fs/folder_names.hpp"
#include "support/utf8.hpp"

namespace velmar::backup {

namespace fs = std::filesystem;

namespace {

std::uint64_t modified_ms(const struct stat& st) {
  // A time before 1970 would wrap to a huge number when cast to unsigned. Otherwise 12 s and
  // 345678901 ns give 12345.
  if (st.st_mtim.tv_sec < 0) return 0;
  return static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000 + static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 1000000;
}

// Listed paths come back as arguments of the archive commands: a backslash,
// an ordinary character of a Linux name, stays as it is.
std::string as_text(const fs::path& path) { return lossy_utf8(path.native()); }

bool listed_archive(const std::string& name) {
  // The length test keeps the pointer arithmetic inside the string.
  return !name.starts_with(".") && name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".zip") == 0;
}

// Depth first, each folder's entries in byte order; true once a file past
// the limit was met.
bool collect_files(const fs::path& root, int dir, const fs::path& shown, std::vector<FolderFile>& files) {
  auto names = folder_names_at(dir);
  // An unreadable folder adds nothing and does not stop the walk.
  if (!names) return false;
  std::sort(names->begin(), names->end());
  const bool at_root = shown == root;
  for (const std::string& name : *names) {
    if (name.starts_with(".")) continue;
    // Only at the top level: a folder "img/Archive" is walked like any other.
    if (at_root && (name == "Conversations" || name == kArchiveFolder)) continue;
    struct stat st{};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const fs::path path = shown / name;
    if (S_ISDIR(st.st_mode)) {
      // O_NOFOLLOW again, because the name may have become a link since fstatat.
      const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) continue;
      UniqueFd sub(fd);
      if (collect_files(root, sub.get(), path, files)) return true;
    } else if (S_ISREG(st.st_mode)) {
      // Tested before adding, so exactly kMaxListedFiles files is not truncated; one more file is
      // what returns true and ends the whole walk.
      if (files.size() >= kMaxListedFiles) return true;
      files.push_back({as_text(path), entry_name(root, path), static_cast<std::uint64_t>(st.st_size)});
    }
  }
  return false;
}

}  // namespace

Json to_json(const FolderInventory& inv) {
  Json archives = Json::array();
  for (const ArchiveEntry& a : inv.archives)
    archives.push_back({{"path", a.path}, {"name", a.name}, {"bytes", a.bytes}, {"modifiedMs", a.modified_ms}});
  Json files = Json::array();
  for (const FolderFile& f : inv.files)
    files.push_back({{"path", f.path}, {"relativePath", f.relative_path}, {"bytes", f.bytes}});
  Json out = Json::object();
  out["documentPath"] = inv.document_path;
  out["folder"] = inv.folder;
  out["archives"] = std::move(archives);
  out["archiveBytes"] = inv.archive_bytes;
  out["files"] = std::move(files);
  out["filesTruncated"] = inv.files_truncated;
  return out;
}

// A missing Archive folder is no error and gives an empty list with a total of 0.
Result<FolderInventory, NativeError> inventory(const ResourceFolder& folder, bool include_files) {
  FolderInventory out{as_text(folder.document), as_text(folder.path), {}, 0, {}, false};
  VELMAR_TRY(auto archive, archive_directory(folder, false));
  if (archive) {
    auto names = folder_names_at(archive->fd.get());
    if (!names) return fail(NativeError::io_errno("Read Archive folder", archive->path, names.error()));
    for (const std::string& raw : *names) {
      // The lossy name is only for display and the suffix test; lookups use raw, whose bytes match
      // the disk.
      const std::string name = lossy_utf8(raw);
      if (!listed_archive(name)) continue;
      struct stat st{};
      if (::fstatat(archive->fd.get(), raw.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
      out.archives.push_back(
          {as_text(archive->path / raw), name, static_cast<std::uint64_t>(st.st_size), modified_ms(st)});
      out.archive_bytes += static_cast<std::uint64_t>(st.st_size);
    }
    // Archives with equal times keep the order in which folder_names_at gave them.
    std::stable_sort(out.archives.begin(), out.archives.end(),
                     [](const ArchiveEntry& a, const ArchiveEntry& b) { return a.modified_ms > b.modified_ms; });
  }
  if (include_files) out.files_truncated = collect_files(folder.path, folder.fd.get(), folder.path, out.files);
  return out;
}

}  // namespace velmar::backup
