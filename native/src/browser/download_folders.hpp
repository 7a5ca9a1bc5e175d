#pragma once
// Downloads: the folder last used for each site, the name a download is
// offered under, the name it is saved under (never over an existing file)
// and the notice that says how it ended.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace velmar::browser {

inline constexpr std::string_view kDownloadFoldersFile = "browser-downloads.json";
inline constexpr std::string_view kSaveDownloadTitle = "Save Download";
inline constexpr std::size_t kNoticeChars = 120;

// Site key → absolute folder, in ascending byte order of the keys.
using DownloadDirs = std::map<std::string, std::string>;

// Anything but one object whose values are all texts is empty.
DownloadDirs parse_download_dirs(std::string_view text);
// Pretty-printed, two spaces, "{}" when empty, no trailing newline.
std::string download_dirs_text(const DownloadDirs& dirs);

// The map in the file; empty when it is missing, unreadable or not a map.
DownloadDirs read_download_dirs(const std::filesystem::path& file);
// Sets the site's folder in the file, creating its folder first. Failures
// only mean the folder is not remembered.
void remember_download_dir(const std::filesystem::path& file, const std::string& site,
                           const std::filesystem::path& folder);

// The site a download belongs to: the page's, else the download's own.
std::optional<std::string> download_site(const std::optional<std::string>& page_url, std::string_view download_url);

// The site's remembered folder while it is still a directory, else the
// suggested destination's folder, else none.
std::optional<std::filesystem::path> download_start_folder(const DownloadDirs& dirs,
                                                           const std::optional<std::string>& site,
                                                           const std::filesystem::path& suggested);

// The suggested destination's name, else the URL path's last segment as
// written, else "download".
std::string download_file_name(const std::filesystem::path& suggested, std::string_view download_url);

// `chosen` when nothing is there, else the first of "name (2).ext",
// "name (3).ext"... that is free; none when no free name is found.
std::optional<std::filesystem::path> unused_download_path(const std::filesystem::path& chosen);

// The notice for a finished download, cut to 120 characters.
std::string download_notice(bool success, const std::optional<std::filesystem::path>& final_path);

}  // namespace velmar::browser
