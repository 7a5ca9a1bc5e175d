#pragma once
// Downloads the page view starts: the user picks where each one goes in the
// save dialog, which opens in the folder last used for the same site; a
// file already there is never replaced. A notice on the controls strip says
// how it ended.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "browser/browser_host.hpp"
#include "catalogue/command_context.hpp"

namespace velmar::browser {

// Where the per-site folders are kept; registered by the app, none when
// its configuration folder is unknown.
struct DownloadFoldersFile {
  std::optional<std::filesystem::path> file;
};

// The dialog runs off the main thread; `decide` gets the destination, or
// none to cancel, on the main thread. Main thread.
void request_download(catalogue::CommandContext& app, BrowserHost& host, DownloadRequest request,
                      DownloadDecision decide);
// Shows how a download ended while the browser is shown. Main thread.
void download_finished(catalogue::CommandContext& app, BrowserHost& host, bool success,
                       const std::optional<std::filesystem::path>& final_path);

}  // namespace velmar::browser
