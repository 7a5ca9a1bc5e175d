#pragma once
// The two browser views inside the window `main`, as the browser's core
// drives them. Every call but `post` runs on the main thread; the window
// system's side is in platform/ and app/.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "browser/bounds.hpp"
#include "browser/page_menu.hpp"
#include "browser/page_rules.hpp"
#include "support/result.hpp"

namespace velmar::browser {

// What the page view tells about itself, read on the main thread.
struct PageReading {
  std::string title;
  bool can_go_back = false;
  bool can_go_forward = false;
  bool loading = false;
};

// A download the page asked for: the page it came from (none when the view
// has no address), the download's own address and the destination the
// view suggests.
struct DownloadRequest {
  std::optional<std::string> page_url;
  std::string url;
  std::filesystem::path suggested;
};
// The chosen destination, or none to cancel the download.
using DownloadDecision = std::function<void(std::optional<std::filesystem::path> destination)>;

struct PageHooks;

// A window a page opened, as it is to be made: its label, its title (empty:
// none), whether it is shown, and the hooks of its view.
struct OpenedWindow {
  std::string label;
  std::string title;
  bool shown = false;
  std::shared_ptr<PageHooks> hooks;
};

// The page view's hooks. Each runs on the main thread and returns at once.
struct PageHooks {
  // Whether the view may go there.
  std::function<bool(const NavigationRequest&)> navigation;
  // Whether the page was given a window of its own.
  std::function<bool(const NewWindowRequest&)> new_window;
  // The page opened a window and the engine told its size: the window it
  // becomes, or none to drop it.
  std::function<std::optional<OpenedWindow>(const NewWindowRequest&)> window_opened;
  std::function<void(PageLoad load, const std::string& url)> load_changed;
  std::function<void()> title_changed;
  // A message from the page's own scripts (never from the site's).
  std::function<void(const std::string& message)> page_message;
  // A download asks where it goes; `decide` may be called later.
  std::function<void(DownloadRequest request, DownloadDecision decide)> download_requested;
  std::function<void(bool success, std::optional<std::filesystem::path> final_path)> download_finished;
  // The items of the app's own for a right-click menu about to open.
  std::function<std::vector<PageMenuItem>(const MenuContext& context)> context_menu;
  // One of them chosen, by tag, with its check mark as it was shown.
  std::function<void(int tag, bool was_on)> menu_chosen;
};

// A page evaluation's text, or none when it failed or gave no text.
using PageAnswer = std::function<void(std::optional<std::string> text)>;
// A still image of the page as JPEG bytes, or none when there was none.
using SnapshotAnswer = std::function<void(std::optional<std::string> jpeg)>;

enum class PageAction { GoBack, GoForward, StopLoading };

// The page view's colours: the system's, or dark or light whatever the
// system says. The numbers are the stored values.
enum class Appearance : std::uint8_t { System = 0, Dark = 1, Light = 2 };

struct Point {
  double x = 0, y = 0;
};

class BrowserHost {
 public:
  virtual ~BrowserHost() = default;
  // Runs fn on the main thread after the caller returns; any thread.
  virtual void post(std::function<void()> fn) = 0;

  virtual bool has_main_window() const = 0;
  virtual bool has_page() const = 0;
  virtual bool has_controls() const = 0;
  // Errors are the window system's own texts.
  virtual Result<Ok, std::string> create_page(const Rect& at, const std::string& url, PageHooks hooks) = 0;
  virtual Result<Ok, std::string> create_controls(const Rect& at) = 0;
  virtual void place_page(const Rect& at) = 0;
  virtual void place_controls(const Rect& at) = 0;
  virtual void set_page_visible(bool visible) = 0;
  virtual void set_controls_visible(bool visible) = 0;
  virtual Result<Ok, std::string> navigate_page(const std::string& url) = 0;
  virtual Result<Ok, std::string> reload_page() = 0;
  virtual void run_page_action(PageAction action) = 0;
  virtual void focus_page() = 0;
  virtual void focus_main_view() = 0;
  virtual void focus_controls() = 0;
  // Evaluates `script` in the page's script world; `answered` (may be
  // empty) gets its text later, on the main thread. Errors: the request
  // could not be made.
  virtual Result<Ok, std::string> evaluate_in_page(const std::string& script, PageAnswer answered) = 0;
  // The page's address as the view reports it; none when it has none.
  virtual std::optional<std::string> page_url() const = 0;
  virtual PageReading read_page() const = 0;
  // The pointer in the main window's logical points, relative to its
  // content; none when it cannot be read.
  virtual std::optional<Point> pointer_position() const = 0;
  // Whether the main window has the focus (false when it cannot be told).
  virtual bool main_window_focused() const = 0;

  // Runs `script` in the site's own world; what it answers is never read.
  virtual void evaluate_in_site(const std::string& script) = 0;
  // Runs `script` in the controls view; what it answers is never read.
  virtual void evaluate_in_controls(const std::string& script) = 0;
  // Silences the page view's sound, or gives it back.
  virtual void set_page_muted(bool muted) = 0;
  virtual void set_page_appearance(Appearance appearance) = 0;
  // The controls strip's opacity, 0 to 1; nothing without the strip.
  virtual void fade_controls(double alpha) = 0;
  // Whether an element of the page is shown in full screen.
  virtual bool page_fullscreen() const = 0;
  // Has the page view and the window about it drawn afresh.
  virtual void redraw_page() = 0;
  // Takes a still image of the page view's visible area; `taken` gets it
  // later, on the main thread (at once, with none, without a page view).
  virtual void snapshot_page(SnapshotAnswer taken) = 0;
  // Closes the window a page opened under that label; nothing when it is gone.
  virtual void close_window(const std::string& label) = 0;
};

}  // namespace velmar::browser
