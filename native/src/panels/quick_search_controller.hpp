#pragma once
// The one object behind the Quick Search panel, its shortcuts and their
// status. It searches nothing: each change of the field sends a query with
// a rising number, and only the page's answer to the latest one is shown.
// Main thread only; the window and the shortcut grabs are reached through
// the two interfaces below, so the logic runs without a display.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "panels/quick_search_documents.hpp"

namespace velmar::panels {

// How the panel reports a user action: the kind and its payload as JSON text.
using QuickSearchEmit = std::function<void(const char* kind, const char* payload)>;

// The panel's window as the controller drives it.
class QuickSearchWindow {
 public:
  virtual ~QuickSearchWindow() = default;
  virtual std::string field_text() const = 0;
  // New entries: lay the panel out again and scroll the list to its top.
  virtual void entries_changed() = 0;
  virtual void redraw_list() = 0;
  virtual void scroll_to_row(std::int64_t index) = 0;
  virtual void hide() = 0;
  // Brings the application's own window forward.
  virtual void restore_app() = 0;
};

// The global shortcuts. `apply` grabs the configured texts and reports
// each one's state word through `QuickSearchController::shortcut_states`.
class QuickSearchShortcutLayer {
 public:
  virtual ~QuickSearchShortcutLayer() = default;
  virtual void apply(const std::vector<std::string>& shortcuts) = 0;
  virtual void set_suspended(bool suspended) = 0;
  virtual void request_access() = 0;
};

class QuickSearchController {
 public:
  void set_emit(QuickSearchEmit emit) { emit_ = std::move(emit); }
  // Null until the panel is first shown; results are ignored until then.
  void set_window(QuickSearchWindow* window) { window_ = window; }
  void set_shortcuts(QuickSearchShortcutLayer* shortcuts) { shortcut_layer_ = shortcuts; }

  void configure(const Json& config);
  void set_results(const Json& results);
  // Raises the number and asks for the field's text.
  void send_query();
  // From the list once it flipped its box: reports the new state, asks again.
  void toggle_option();
  void move_selection(int step);
  void select_row(std::int64_t index);
  // Hides the panel, brings the application forward, reports the row's id.
  void activate_row(std::int64_t index);

  // The shortcuts' state words, replaced whole; then the status report.
  void shortcut_states(std::map<std::string, std::string> states);
  void emit_status();
  void set_suspended(bool suspended);
  void request_access();

  std::int64_t seq() const { return seq_; }
  const std::optional<Colour>& accent() const { return accent_; }
  const std::vector<std::string>& shortcuts() const { return shortcuts_; }
  const QuickSearchList& list() const { return list_; }
  QuickSearchList& list() { return list_; }

 private:
  void emit(const char* kind, const Json& payload);

  QuickSearchEmit emit_;
  QuickSearchWindow* window_ = nullptr;
  QuickSearchShortcutLayer* shortcut_layer_ = nullptr;
  std::int64_t seq_ = 0;
  std::optional<Colour> accent_;
  std::vector<std::string> shortcuts_;
  std::map<std::string, std::string> states_;
  QuickSearchList list_;
};

}  // namespace velmar::panels
