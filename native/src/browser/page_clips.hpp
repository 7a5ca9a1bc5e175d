#pragma once
// What the page menu sends to the interface of `main`: clips of the
// selected text, the link under the pointer or the page for the document's
// resources, and pages pinned as quick links or connected to a project.
// What it needs of the page is read back from scripts evaluated in the
// page's own script world. Main thread.
#include <optional>
#include <string>

#include "browser/browser_host.hpp"
#include "catalogue/command_context.hpp"

namespace velmar::browser {

inline constexpr std::size_t kMaxClipChars = 20000;
inline constexpr std::size_t kMaxToggleTitleChars = 200;
inline constexpr std::size_t kMaxIconBytes = 2048;
inline constexpr const char* kUnreadableLink = "Couldn't read that link";

// The selection script's result as the clip's text: decoded as a JSON
// string when it is one, else as it came; trimmed and cut.
std::string clip_text(const std::string& result);
// The icon script's result as an approved address; none when it does not
// decode, is longer than 2048 bytes or is not a web address.
std::optional<std::string> icon_from_result(const std::string& result);
// The scripts, each evaluated in the page's world.
std::string selection_script();
std::string icon_script();
std::string context_link_script();

// `target` is "task", "note" or "document".
void clip_selection(catalogue::CommandContext& app, BrowserHost& host, const std::string& target);
void add_link_from_menu(catalogue::CommandContext& app, BrowserHost& host);
// Refreshes the state and sends the page to the resources; the refusal of
// its address or a failed emission is the error.
Result<Ok, std::string> request_add_page(catalogue::CommandContext& app, BrowserHost* host);
void toggle_quick_link_from_menu(catalogue::CommandContext& app, BrowserHost& host, const std::string& url,
                                 const std::string& title, bool keep);
void toggle_project_page_from_menu(catalogue::CommandContext& app, const std::string& project_id,
                                   const std::string& url, const std::string& title, bool keep);

}  // namespace velmar::browser
