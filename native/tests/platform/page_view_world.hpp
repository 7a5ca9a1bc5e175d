#pragma once
// The browser as the app has it, on the private display: pages served on
// 127.0.0.1 by a server script of the suite's own, a window whose overlay
// holds a stand-in for the interface's view and the page view's host, and
// the commands as the interface sends them.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "browser/browser_commands.hpp"
#include "catalogue/dispatcher.hpp"
#include "fs/file_dialog.hpp"
#include "platform/browser/overlay_browser_host.hpp"
#include "platform/gtk_pump.hpp"
#include "platform/page_script.hpp"
#include "platform/private_x_suite.hpp"
#include "support/child_server.hpp"
#include "support/json.hpp"
#include "support/result.hpp"
#include "support/temp_dir.hpp"

namespace velmar::test {

class PageViewWorld : public PrivateXSuite<1280, 800> {
 protected:
  // Where the suite's commands run and its events go.
  virtual catalogue::CommandContext& context() = 0;

  // Starts `server` (a python script printing its port, serving `pages` by
  // path until its standard input closes), shows the window with the host in
  // its overlay and registers the browser's commands.
  void start_world(const char* server, const Json& pages) {
    server_ = std::make_unique<ChildServer>(std::vector<std::string>{"/usr/bin/python3", "-c", server, pages.dump()});
    const std::string port = server_->first_line();
    ASSERT_FALSE(port.empty()) << "the page server did not start";
    base_ = "http://127.0.0.1:" + port.substr(0, port.size() - 1);

    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_default_size(window_, 1000, 700);
    overlay_ = GTK_OVERLAY(gtk_overlay_new());
    gtk_container_add(GTK_CONTAINER(overlay_), gtk_drawing_area_new());
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(overlay_));
    gtk_widget_show_all(GTK_WIDGET(window_));
    host_ = std::make_shared<platform::OverlayBrowserHost>(
        [this] { return overlay_; },
        []() -> Result<WebKitWebView*, std::string> { return WEBKIT_WEB_VIEW(webkit_web_view_new()); },
        page_setup());
    context().states().manage<browser::BrowserHost>(host_);
    browser::register_browser_handlers(table_);
  }
  platform::PageViewSetup page_setup() const {
    return {(data_.path() / "data").string(), (data_.path() / "cache").string(),
            "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.0 "
            "Safari/605.1.15"};
  }

  void TearDown() override {
    if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
    pump_for_a_moment();
  }

  // Sends a command as the interface does and keeps the main loop running
  // until it answers.
  catalogue::Answer run(const std::string& name, Json payload = Json::object()) {
    auto answer = std::make_shared<std::optional<catalogue::Answer>>();
    auto mutex = std::make_shared<std::mutex>();
    catalogue::Dispatcher d(table_, context());
    d.dispatch({name, catalogue::Payload{std::move(payload), false}, "main"}, [answer, mutex](catalogue::Answer a) {
      std::lock_guard lock(*mutex);
      answer->emplace(std::move(a));
    });
    EXPECT_TRUE(pump_until([&] {
      std::lock_guard lock(*mutex);
      return answer->has_value();
    })) << name << " did not answer";
    std::lock_guard lock(*mutex);
    return answer->has_value() ? std::move(**answer) : catalogue::Answer(Json("no answer"));
  }

  WebKitWebView* page() const { return host_->page_view(); }
  // How often the server has been asked for `path`.
  int hits(const std::string& path) {
    auto r = run_bounded({"curl", "-s", base_ + "/hits"});
    auto j = nlohmann::json::parse(r.out, nullptr, false);
    return j.is_object() && j.contains(path) ? j[path].get<int>() : 0;
  }
  static std::string evaluate(WebKitWebView* view, const std::string& script, const char* world = nullptr) {
    return evaluate_in_page(view, script, world);
  }
  // The message dialog on screen whose main text is `text`, if any.
  static GtkWidget* dialog_saying(const std::string& text) {
    GList* all = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* w = all; w && !found; w = w->next) {
      if (!GTK_IS_MESSAGE_DIALOG(w->data) || !gtk_widget_get_mapped(GTK_WIDGET(w->data))) continue;
      g_autofree char* said = nullptr;
      g_object_get(w->data, "text", &said, nullptr);
      if (said && text == said) found = GTK_WIDGET(w->data);
    }
    g_list_free(all);
    return found;
  }

  TempDir data_;
  std::unique_ptr<ChildServer> server_;
  std::string base_;
  GtkWindow* window_ = nullptr;
  GtkOverlay* overlay_ = nullptr;
  std::shared_ptr<platform::OverlayBrowserHost> host_;
  catalogue::HandlerTable table_;
};

// Answers every save dialog with one folder and the name it offers.
class SaveInto final : public FileDialogs {
 public:
  explicit SaveInto(std::filesystem::path folder) : folder_(std::move(folder)) {}
  DialogChoice show(const FileDialogRequest& request) override {
    asked.fetch_add(1);
    return std::vector<DialogSelection>{{folder_ / request.suggested_name, ""}};
  }
  std::atomic<int> asked{0};

 private:
  std::filesystem::path folder_;
};

}  // namespace velmar::test
