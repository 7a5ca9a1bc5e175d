#include "panels/quick_search_controller.hpp"

#include <cmath>

namespace velmar::panels {

void QuickSearchController::emit(const char* kind, const Json& payload) {
  if (!emit_) return;
  std::string text;
  try {
    text = payload.dump();
  } catch (const Json::exception&) {
    return;  // a text that is not UTF-8 cannot travel; the event is dropped
  }
  emit_(kind, text.c_str());
}

void QuickSearchController::configure(const Json& config) {
  QuickSearchConfig parsed = parse_quick_search_config(config);
  // An unreadable accent keeps the one set before.
  if (parsed.accent) {
    accent_ = parsed.accent;
    if (window_) window_->redraw_list();
  }
  if (!parsed.shortcuts) return;
  shortcuts_ = std::move(*parsed.shortcuts);
  if (shortcut_layer_)
    shortcut_layer_->apply(shortcuts_);  // reports its states, which sends the status
  else
    emit_status();
}

void QuickSearchController::send_query() {
  ++seq_;
  emit("query", Json{{"seq", seq_}, {"query", window_ ? window_->field_text() : std::string()}});
}

void QuickSearchController::set_results(const Json& results) {
  auto seq = results.find("seq");
  if (!window_ || seq == results.end() || !seq->is_number()) return;
  // The number's integer value, as a reader of any JSON number takes it.
  const bool current = seq->is_number_float() ? std::trunc(seq->get<double>()) == double(seq_)
                                              : seq->get<std::int64_t>() == seq_;
  if (!current) return;
  std::optional<std::string> keep;
  if (const auto* row = list_.row(list_.selected)) keep = row->id;
  list_ = quick_search_entries(results, keep);
  window_->entries_changed();
}

void QuickSearchController::toggle_option() {
  if (!list_.option) return;
  emit("option", Json{{"id", list_.option->id}, {"checked", list_.option->checked}});
  send_query();
}

void QuickSearchController::move_selection(int step) {
  if (list_.rows.empty()) return;
  select_row(panels::move_selection(list_.selected, step, list_.rows.size()));
  if (window_) window_->scroll_to_row(list_.selected);
}

void QuickSearchController::select_row(std::int64_t index) {
  list_.selected = index;
  if (window_) window_->redraw_list();
}

void QuickSearchController::activate_row(std::int64_t index) {
  const auto* row = list_.row(index);
  if (!row) return;
  const std::string id = row->id;
  if (window_) {
    window_->hide();
    window_->restore_app();
  }
  emit("activate", Json{{"id", id}});
}

void QuickSearchController::shortcut_states(std::map<std::string, std::string> states) {
  states_ = std::move(states);
  emit_status();
}

void QuickSearchController::emit_status() {
  Json shortcuts = Json::object();
  for (const auto& [text, state] : states_) shortcuts[text] = state;
  // Linux asks no permission to watch keys, so access is always granted.
  emit("status", Json{{"shortcuts", std::move(shortcuts)}, {"accessibility", true}});
}

void QuickSearchController::set_suspended(bool suspended) {
  if (shortcut_layer_) shortcut_layer_->set_suspended(suspended);
}

void QuickSearchController::request_access() {
  if (shortcut_layer_) shortcut_layer_->request_access();
}

}  // namespace velmar::panels
