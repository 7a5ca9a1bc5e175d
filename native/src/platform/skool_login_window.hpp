#pragma once
// The community site's sign-in window on GTK: a WebKit view of the site
// with nothing of the app's (no bridge script, no permissions, none of the
// app's schemes) over website data of its own that persists between runs.
#include <webkit2/webkit2.h>

#include <atomic>
#include <filesystem>
#include <memory>

#include "skool/login_window.hpp"

namespace velmar {

class GtkSkoolLoginWindow final : public skool::LoginWindow,
                                  public std::enable_shared_from_this<GtkSkoolLoginWindow> {
 public:
  // The website data lives under `data_dir` and `cache_dir`.
  static std::shared_ptr<GtkSkoolLoginWindow> create(std::filesystem::path data_dir, std::filesystem::path cache_dir);
  // Under the user's data and cache folders, apart from the interface's.
  static std::shared_ptr<GtkSkoolLoginWindow> create_for_user();
  ~GtkSkoolLoginWindow() override;

  bool exists() const override { return open_.load(); }
  Result<Ok, std::string> open(const std::string& url) override;
  void focus() override;
  void close() override;
  void list_cookies(std::function<void(skool::CookieListing)> done) override;

  // The window's website data; main thread.
  WebKitWebsiteDataManager* data_manager();

 private:
  GtkSkoolLoginWindow(std::filesystem::path data_dir, std::filesystem::path cache_dir)
      : data_dir_(std::move(data_dir)), cache_dir_(std::move(cache_dir)) {}
  void show(const std::string& url);
  static void on_destroyed(GtkWidget*, gpointer self);

  std::filesystem::path data_dir_, cache_dir_;
  // Main thread only.
  WebKitWebsiteDataManager* data_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  GtkWidget* window_ = nullptr;
  std::atomic<bool> open_{false};
};

}  // namespace velmar
