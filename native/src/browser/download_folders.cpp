/*
 * Keeps a small JSON map from site to last used folder, and works out the names, start folder and
 * notice for a download. Reading falls back to an empty map, so a missing or damaged file only
 * means no folder is known. The naming functions look at the file system but create nothing; only
 * `remember_download_dir` writes.
 */
#include "browser/download_folders.hpp"

#include <fstream>
#include <iterator>
#include <system_error>

#include "browser/cut_text.hpp"
#include "browser/site_keys.hpp"
#include "fs/atomic_write.hpp"
#include "support/json_bounded.hpp"

namespace velmar::browser {

namespace fs = std::filesystem;

namespace {

// Larger than any folders file this browser writes; a bigger one is not ours.
constexpr std::uintmax_t kFoldersFileBytes = 16u * 1024 * 1024;
constexpr int kMaxNameTries = 10000;

// Invalid bytes are replaced because the JSON library's `dump` throws on text that is not valid
// UTF-8.
std::string path_text(const fs::path& p) { return lossy_utf8(p.string()); }

}  // namespace

DownloadDirs parse_download_dirs(std::string_view text) {
  const auto json = parse_bounded(text);
  DownloadDirs dirs;
  if (!json.is_object()) return dirs;
  for (const auto& [key, value] : json.items()) {
    // One value that is not a string empties the whole map, including the entries already read.
    if (!value.is_string()) return {};
    dirs[key] = value.get<std::string>();
  }
  return dirs;
}

std::string download_dirs_text(const DownloadDirs& dirs) {
  if (dirs.empty()) return "{}";
  std::string out = "{\n";
  bool first = true;
  for (const auto& [site, folder] : dirs) {
    if (!first) out += ",\n";
    first = false;
    // Both sides go through `dump`, which quotes and escapes them, so a backslash or quote in a
    // folder name still reads back.
    out += "  " + nlohmann::json(site).dump() + ": " + nlohmann::json(folder).dump();
  }
  return out + "\n}";
}

DownloadDirs read_download_dirs(const fs::path& file) {
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  // The size is checked before any reading, so a huge file is never loaded. A missing file ends
  // here too, through the error code.
  if (ec || size > kFoldersFileBytes) return {};
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return parse_download_dirs(text);
}

void remember_download_dir(const fs::path& file, const std::string& site, const fs::path& folder) {
  // The whole map is read back first, so the other sites' folders survive the rewrite.
  DownloadDirs dirs = read_download_dirs(file);
  dirs[site] = path_text(folder);
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  (void)atomic_write_text(file, download_dirs_text(dirs), std::nullopt);
}

std::optional<std::string> download_site(const std::optional<std::string>& page_url, std::string_view download_url) {
  // A page address that yields no key falls through to the download's own address.
  if (page_url)
    if (auto key = site_key(*page_url)) return key;
  return site_key(download_url);
}

std::optional<fs::path> download_start_folder(const DownloadDirs& dirs, const std::optional<std::string>& site,
                                              const fs::path& suggested) {
  if (site) {
    if (auto it = dirs.find(*site); it != dirs.end()) {
      std::error_code ec;
      if (fs::is_directory(it->second, ec)) return fs::path(it->second);
    }
  }
  // A root folder is its own parent, so the second test keeps it from being offered as the folder
  // of a file.
  if (suggested.has_parent_path() && suggested.parent_path() != suggested) return suggested.parent_path();
  return std::nullopt;
}

std::string download_file_name(const fs::path& suggested, std::string_view download_url) {
  std::string name = path_text(suggested.filename());
  if (!name.empty()) return name;
  // The path as written: up to the query or fragment, after the authority.
  std::string_view rest = download_url;
  if (auto scheme = rest.find("://"); scheme != std::string_view::npos) {
    rest.remove_prefix(scheme + 3);
    const auto path_at = rest.find('/');
    rest = path_at == std::string_view::npos ? std::string_view() : rest.substr(path_at);
  }
  rest = rest.substr(0, rest.find_first_of("?#"));
  const auto slash = rest.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  return last.empty() ? std::string("download") : lossy_utf8(std::string(last));
}

std::optional<fs::path> unused_download_path(const fs::path& chosen) {
  std::error_code ec;
  // `symlink_status` looks at the link itself, so a link whose target is missing still counts as
  // taken.
  if (!fs::exists(fs::symlink_status(chosen, ec))) return chosen;
  const std::string stem = chosen.stem().string();
  const std::string ext = chosen.extension().string();
  // Only the last extension is split off: "a.tar.gz" is followed by "a.tar (2).gz". The numbers
  // run from 2 to 9999 before giving up.
  for (int n = 2; n < kMaxNameTries; ++n) {
    fs::path candidate = chosen.parent_path() / (stem + " (" + std::to_string(n) + ")" + ext);
    if (!fs::exists(fs::symlink_status(candidate, ec))) return candidate;
  }
  return std::nullopt;
}

std::string download_notice(bool success, const std::optional<fs::path>& final_path) {
  if (!success) return "Download failed";
  const std::string name = final_path ? path_text(final_path->filename()) : std::string();
  // The limit covers the whole notice: "Downloaded " takes 11 of the 120 characters and leaves 109
  // for the name.
  return cut_chars(name.empty() ? std::string("Download finished") : "Downloaded " + name, kNoticeChars);
}

}  // namespace velmar::browser
