#pragma once
// How addresses cross between the desktop and the app: the desktop's
// launcher as the app registers it (web addresses leave through the
// browser's choice of outside application, never back into this app), and
// the web and file URLs a launch hands to the app as its default browser.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "browser/outside_apps.hpp"
#include "fs/launcher.hpp"

namespace velmar::app {

std::shared_ptr<Launcher> make_outside_launcher(std::shared_ptr<Launcher> desktop,
                                                std::shared_ptr<browser::OutsideApps> apps);

// The arguments of a launch (the program first) that are web URLs, or file
// URLs of no document the app opens itself (those are open paths).
std::vector<std::string> incoming_urls(const std::vector<std::string>& args, std::string_view cwd);

// Hands those URLs to the browser on the main thread. Any thread.
void forward_incoming_urls(App& app, const std::vector<std::string>& args, std::string_view cwd);

}  // namespace velmar::app
