#pragma once
// The two panels beside each display's bubble: the toolbar row and the
// tray card with its capture area, its list of the Inbox and Next files and
// its resize frame. They show and hide with the bubble, the open lists, an
// open capture and the pointer's hover, and are laid out by the y-up rules
// of panels/tray_layout. Main thread only.
#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "panels/tray_list.hpp"

namespace velmar::platform {

class GtkBubble;

struct Attachment;

class TrayPanels {
 public:
  explicit TrayPanels(GtkBubble& owner);
  ~TrayPanels();
  TrayPanels(const TrayPanels&) = delete;
  TrayPanels& operator=(const TrayPanels&) = delete;

  // Decides for every display which attachments show, and places them.
  void update();
  void layout(const std::string& key);
  // Rebuilds every list and redraws every toolbar, then `update`.
  void reload();
  // The pointer entered or left a display's bubble or toolbar.
  void pointer_inside(const std::string& key, bool inside);
  // Ends the panels of displays that are gone.
  void keep_only(const std::set<std::string>& keys);

  // The display whose capture area is open (the tray reserves its height),
  // and the one showing a capture confirmation (the toolbar stays up).
  void set_capture_key(std::optional<std::string> key);
  void set_confirm_key(std::optional<std::string> key);
  const std::optional<std::string>& capture_key() const { return capture_key_; }
  const std::optional<std::string>& confirm_key() const { return confirm_key_; }
  // Closes the capture area without laying anything out yet.
  void clear_capture_key() { capture_key_.reset(); }
  // Hides the display's tray at once, without a fade.
  void hide_tray_now(const std::string& key);
  // Hides every toolbar and tray at once and forgets the pointer's hover.
  void hide_all_now();
  // The capture fields: placeholders after a new destination, emptied,
  // focused with the tray coming forward.
  void refresh_placeholders();
  void clear_field(const std::string& key);
  void focus_field(const std::string& key);
  bool tray_is_active(const std::string& key) const;
  GtkWidget* capture_field(const std::string& key) const;
  // Escape in a tray; none ends no capture.
  void on_end_capture(std::function<void()> fn) { end_capture_ = std::move(fn); }

  GtkWidget* toolbar_window(const std::string& key) const;
  GtkWidget* tray_window(const std::string& key) const;
  // The tray's list items, for its drawing and its tests.
  const std::vector<panels::TrayItem>* tray_items(const std::string& key) const;
  // The tray edges highlighted: those dragged, else those under the pointer.
  int resize_highlight(const std::string& key) const;
  // The tray card's capture area, above the list (y-down window
  // coordinates); empty while no capture is open there.
  GdkRectangle capture_area(const std::string& key) const;

  // Called by the panels' windows.
  GtkBubble& owner() { return owner_; }
  void hover_timer_fired(const std::string& key);
  void end_capture() {
    if (end_capture_) end_capture_();
  }
  bool capturing(const Attachment& a) const { return capture_key_ && *capture_key_ == a_key(a); }
  void rebuild(Attachment& tray);

 private:
  static const std::string& a_key(const Attachment& a);
  Attachment& toolbar_for(const std::string& key);
  Attachment& tray_for(const std::string& key);
  double content_height(const std::string& key);
  void set_visible(Attachment* a, bool visible);

  GtkBubble& owner_;
  std::map<std::string, std::unique_ptr<Attachment>> toolbars_;
  std::map<std::string, std::unique_ptr<Attachment>> trays_;
  std::optional<std::string> hover_key_;
  guint hover_timer_ = 0;
  std::string hover_timer_key_;
  std::optional<std::string> capture_key_, confirm_key_;
  std::function<void()> end_capture_;
};

}  // namespace velmar::platform
