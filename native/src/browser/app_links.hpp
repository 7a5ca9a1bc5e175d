#pragma once
// Addresses a page leads to that do not load in the page view: app links go
// to the application the desktop names for them, after the user agrees;
// pages of the user's external sites go to the outside browser.
#include <string>
#include <string_view>
#include <vector>

#include "browser/outside_apps.hpp"
#include "catalogue/command_context.hpp"

namespace velmar::browser {

inline constexpr std::string_view kOpenedOutsideNotice = "Opened outside Velmar";

// True unless the scheme is one the browser handles itself; a URL without a
// scheme counts as an app link.
bool is_app_link(std::string_view url);

// Whether an approved web address belongs to a listed external site: the
// site itself or a name below it, "www." dropped once from the host.
bool opens_outside(std::string_view url);

// What the setting commands keep of their arguments.
std::vector<std::string> kept_trusted_apps(const std::vector<std::string>& ids);
std::vector<std::string> kept_external_sites(const std::vector<std::string>& sites);

struct AppLinkPromptTexts {
  std::string title, message, open, always, cancel;
};
AppLinkPromptTexts app_link_prompt_texts(std::string_view app_name);

// Offers an app link: one offer at a time, further links are dropped until
// it ends. A trusted application opens at once, any other after the
// prompt. Returns at once; main thread.
void offer_app_link(catalogue::CommandContext& app, const std::string& url);

// What the prompt's answer does; clears the offer first. Main thread.
void answer_app_link(catalogue::CommandContext& app, const DesktopApp& handler, const std::string& url,
                     AppLinkAnswer answer);

// Hands an address to the outside browser and tells the controls strip.
// Returns at once.
void open_outside(catalogue::CommandContext& app, const std::string& url);

// Runs fn on the blocking pool from a task of its own; returns at once.
void run_blocking(catalogue::CommandContext& app, std::function<void()> fn);

}  // namespace velmar::browser
