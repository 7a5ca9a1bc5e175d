/*
 * Sorts addresses by scheme in both directions: a wrapper around the desktop's launcher diverts
 * outgoing web addresses, and a filter over launch arguments picks the incoming ones for the
 * browser.
 */
#include "app/outside_opening.hpp"

#include "app/open_paths.hpp"
#include "browser/page_rules.hpp"
#include "browser/url_opening.hpp"
#include "platform/main_loop.hpp"

namespace velmar::app {

namespace {

class OutsideLauncher final : public Launcher {
 public:
  OutsideLauncher(std::shared_ptr<Launcher> desktop, std::shared_ptr<browser::OutsideApps> apps)
      : desktop_(std::move(desktop)), apps_(std::move(apps)) {}

  bool runs_as_program(const std::filesystem::path& path, std::string_view head) const override {
    return desktop_->runs_as_program(path, head);
  }

  Result<Ok, std::string> open(const std::string& target, bool background,
                               const std::optional<std::string>& app_id) override {
    const std::string scheme = browser::url_scheme(target);
    // A caller that names an application bypasses the browser's choice, even for a web address;
    // `background` has no effect on this route.
    if (!app_id && (scheme == "http" || scheme == "https")) return browser::open_elsewhere(*apps_, target);
    return desktop_->open(target, background, app_id);
  }

 private:
  std::shared_ptr<Launcher> desktop_;
  std::shared_ptr<browser::OutsideApps> apps_;
};

}  // namespace

std::shared_ptr<Launcher> make_outside_launcher(std::shared_ptr<Launcher> desktop,
                                                std::shared_ptr<browser::OutsideApps> apps) {
  return std::make_shared<OutsideLauncher>(std::move(desktop), std::move(apps));
}

std::vector<std::string> incoming_urls(const std::vector<std::string>& args, std::string_view cwd) {
  std::vector<std::string> urls;
  // Index 0 is the program, so a launch without arguments yields nothing.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string scheme = browser::url_scheme(args[i]);
    const bool web = scheme == "http" || scheme == "https";
    if (web || (scheme == "file" && !open_argument_path(args[i], cwd))) urls.push_back(args[i]);
  }
  return urls;
}

void forward_incoming_urls(App& app, const std::vector<std::string>& args, std::string_view cwd) {
  auto urls = incoming_urls(args, cwd);
  if (urls.empty()) return;
  // The task owns its list because `args` may be gone when it runs; `app` is held by reference and
  // must outlive it.
  post_main([&app, urls = std::move(urls)] {
    browser::receive(app, urls, [&app] {
      if (auto* shell = app.shell()) shell->focus_main_window();
    });
  });
}

}  // namespace velmar::app
