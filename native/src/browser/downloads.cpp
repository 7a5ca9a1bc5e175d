/*
 * Asks the user where a download goes and reports how it ended. `request_download` moves the
 * question to the blocking pool, where `choose_destination` waits on the dialog, then posts the
 * answer back through the host to `decide`. `download_finished` later reveals the strip and sends
 * it the notice.
 */
#include "browser/downloads.hpp"

#include <boost/asio/post.hpp>

#include "browser/browser_views.hpp"
#include "browser/download_folders.hpp"
#include "browser/shared.hpp"
#include "fs/file_dialog.hpp"

namespace velmar::browser {

namespace {

// Blocking: reads the folders file and waits for the user.
std::optional<std::filesystem::path> choose_destination(catalogue::CommandContext& app,
                                                        const DownloadRequest& request) {
  auto dialogs = app.states().try_get<FileDialogs>();
  if (!dialogs) return std::nullopt;
  const auto folders = app.states().try_get<DownloadFoldersFile>();
  // Without a folders file the dialog still opens; no folder is looked up and none is remembered.
  const std::optional<std::filesystem::path> file = folders ? folders->file : std::nullopt;
  const auto site = download_site(request.page_url, request.url);
  FileDialogRequest ask;
  ask.action = FileDialogRequest::Action::SaveFile;
  ask.title = std::string(kSaveDownloadTitle);
  ask.suggested_name = download_file_name(request.suggested, request.url);
  ask.start_folder = download_start_folder(file ? read_download_dirs(*file) : DownloadDirs{}, site, request.suggested);
  const DialogChoice choice = dialogs->show(ask);
  // No choice, an empty one or one without a path all give none, which cancels the download.
  if (!choice || choice->empty() || !choice->front().path) return std::nullopt;
  const std::filesystem::path chosen = *choice->front().path;
  // The folder is remembered before a free name is sought, so it is kept even if none is found.
  if (site && file && chosen.has_parent_path()) remember_download_dir(*file, *site, chosen.parent_path());
  return unused_download_path(chosen);
}

}  // namespace

void request_download(catalogue::CommandContext& app, BrowserHost& host, DownloadRequest request,
                      DownloadDecision decide) {
  // The job owns the request and the callback, but refers to the application and host, which must
  // outlive it. It is `mutable` so that `decide` can be moved on into the posted work.
  boost::asio::post(app.runtime().blocking_pool(), [&app, &host, request = std::move(request),
                                                    decide = std::move(decide)]() mutable {
    std::optional<std::filesystem::path> destination;
    // Without this catch an exception would skip the post below, and `decide` would never be
    // called.
    try {
      destination = choose_destination(app, request);
    } catch (const std::exception&) {
      destination.reset();  // a failed choice saves nothing
    }
    host.post([decide = std::move(decide), destination] { decide(destination); });
  });
}

void download_finished(catalogue::CommandContext& app, BrowserHost& host, bool success,
                       const std::optional<std::filesystem::path>& final_path) {
  if (!SHARED().shown.load()) return;
  // Cleared so that `reveal_controls` does not return early when the strip already counts as
  // revealed.
  SHARED().controls_revealed.store(false);
  reveal_controls(host);
  app.emit("browser://notice", download_notice(success, final_path),
           catalogue::EventTarget::webview("browser-controls"));
}

}  // namespace velmar::browser
