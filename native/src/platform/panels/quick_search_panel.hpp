#pragma once
// The Quick Search panel: a floating window 680 points wide, a 58-point
// strip with the search field and, below it when there are entries, a
// divider and the scrolling result list, at most 432 points of it shown.
// It opens centred on the monitor under the pointer with its top at 22 %
// of that monitor's height, takes the keyboard, grows downwards as results
// arrive, and hides on Escape, on a choice or when it loses the keyboard.
#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include "panels/monitor_source.hpp"
#include "panels/quick_search_controller.hpp"
#include "platform/panels/quick_search_list.hpp"

namespace velmar::platform {

class QuickSearchPanelWindow : public panels::QuickSearchWindow {
 public:
  QuickSearchPanelWindow(panels::QuickSearchController& controller, std::shared_ptr<panels::MonitorSource> monitors,
                         std::function<void()> restore_app);
  ~QuickSearchPanelWindow() override;
  QuickSearchPanelWindow(const QuickSearchPanelWindow&) = delete;
  QuickSearchPanelWindow& operator=(const QuickSearchPanelWindow&) = delete;

  void show();
  // Hides a panel that has the keyboard, shows it otherwise.
  void toggle();
  bool visible() const;

  // panels::QuickSearchWindow
  std::string field_text() const override;
  void entries_changed() override;
  void redraw_list() override;
  void scroll_to_row(std::int64_t index) override;
  void hide() override;
  void restore_app() override;

  GtkWidget* window() const { return window_; }
  GtkWidget* field() const { return field_; }
  const QuickSearchListView& list() const { return *list_; }
  // The y-up frame the panel was last laid out at.
  const panels::Rect& frame() const { return frame_; }

 private:
  void layout();
  static gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer self);
  static void on_changed(GtkEditable*, gpointer self);

  panels::QuickSearchController& controller_;
  std::shared_ptr<panels::MonitorSource> monitors_;
  std::function<void()> restore_app_;
  GtkWidget* window_ = nullptr;
  GtkWidget* fixed_ = nullptr;
  GtkWidget* icon_ = nullptr;
  GtkWidget* field_ = nullptr;
  GtkWidget* divider_ = nullptr;
  GtkWidget* scroll_ = nullptr;
  std::unique_ptr<QuickSearchListView> list_;
  double panel_top_ = 0;
  panels::Rect frame_;
};

}  // namespace velmar::platform
